#pragma once

#include "command_column.h"
#include "memo_log.h"

#include <QFrame>

#include <cstdint>
#include <map>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The command panel: the column of command buttons, the header caption, the
// frame host in which one command frame is visible at a time, and the
// operation log. It tells which command the operator chose (commandChosen);
// the main window owns the frames and shows them.
class TDrvFrame : public QFrame {
    Q_OBJECT
public:
    explicit TDrvFrame(QWidget* parent);

    // The height the panel needs for its whole column of command buttons.
    static int neededHeight();

    // Shows the command buttons in their column; once, before the panel is
    // first shown.
    void arrangeButtons();

    // What the main window uses: the widget the frames sit in, the operation
    // log, the header caption, the column's part of the busy lock, and the
    // blink of the component menu item.
    QWidget* frameHost() const;
    driver::OperationLog& log() { return log_; }
    void setHeader(const QString& caption);
    void setCommandButtonsEnabled(bool enabled);
    void blink();

    // The command buttons, by designer number; Button9 is the hidden
    // dispatcher of the extra buttons. Null for a number no button has.
    QPushButton* button(int number) const;

    // The panel's parts; their object names are the designer names.
    QFrame* buttonColumn;    // Panel1
    QFrame* frameHostPanel;  // Panel2
    QFrame* logoPanel;       // Panel3, holding the logo Image1
    QFrame* logPanel;        // Panel4, holding the operation log Memo1
    QLabel* header;          // Panel5, the header caption
    QLabel* logo;            // Image1
    QLabel* brand;           // Label1, the brand caption
    QPlainTextEdit* logMemo; // Memo1

    // Shows the frame that the operation code selects; nothing for an
    // unknown code. The extra buttons set their code and dispatch through it.
    void dispatchByCode();

    // For tests: the dispatcher's code as an extra button would set it.
    void setOperationCode(std::uint8_t code) { operationCode_ = code; }

signals:
    void commandChosen(const shell::CommandRow& row);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::map<int, QPushButton*> buttons_; // by designer number
    shell::MemoLog log_;
    std::uint8_t operationCode_ = 0;
};
