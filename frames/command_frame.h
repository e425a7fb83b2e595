#pragma once

#include "driver/command_run.h"

#include <QFrame>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace frames {

// A command frame: a 361 x 161 panel shown in the command panel's frame
// host, ending in the same strip ("Нажмите "Выполнить"", "для выполнения
// операции." and the execute button Button1). Subclasses add their controls
// and describe their command; the run itself is driver::runCommand.
class CommandFrame : public QFrame {
    Q_OBJECT
public:
    static constexpr int width = 361;
    static constexpr int height = 161;

    // Called by the command panel before every showing. Frames that reset
    // their lists on showing override it.
    virtual void Prepare() {}

    QLabel* Label8;
    QLabel* Label9;
    QPushButton* Button1;

protected:
    CommandFrame(driver::CommandHost& host, const char* objectName, QWidget* parent, int executeTop = 134);

    // The execute handler.
    virtual void Button1Click() = 0;

    void keyPressEvent(QKeyEvent* event) override;

    driver::CommandHost& host;
};

// The text of an edit box as the driver takes it.
std::u16string textOf(const QLineEdit* edit);
std::u16string textOf(const QString& text);

// Focus on a field, for an input check that failed.
std::function<void()> focusOn(QWidget* field);

} // namespace frames
