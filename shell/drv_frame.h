#pragma once

#include <QFrame>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TForm1;

namespace frames {
class CommandFrame;
}

// The command panel: the column of command buttons, the header caption, the
// frame host in which one command frame is visible at a time, and the
// operation log.
class TDrvFrame : public QFrame {
    Q_OBJECT
public:
    TDrvFrame(TForm1& form, QWidget* parent);

    // Places the command buttons in their final column; once, before the
    // panel is first shown.
    void ArrangeButtons();

    // The command buttons, by designer name; Button9 is the hidden dispatcher
    // of the extra buttons 10 to 15.
    QPushButton* button(int number) const { return buttons_[number - 1]; }

    QFrame* Panel1; // button column
    QFrame* Panel2; // frame host
    QFrame* Panel3; // logo
    QFrame* Panel4; // operation log
    QLabel* Panel5; // header caption
    QLabel* Image1;
    QLabel* Label1;
    QPlainTextEdit* Memo1;

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button16Click();
    void OnExtButtonClick(QPushButton* sender);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showFrame(const QString& caption, frames::CommandFrame* frame);

    TForm1& form_;
    QPushButton* buttons_[16];
};
