#pragma once

#include "command_frame.h"

#include <array>

class QCheckBox;
class QComboBox;

namespace frames {

// One item line of the open receipt: goods name, quantity, price, section,
// payment method and the "Приход"/"Расход" pair. The sale and the return are
// the same frame; they differ in the command and the keyboard order, which
// the subclass names.
class ItemFrame : public CommandFrame {
    Q_OBJECT
public:
    // The focusable controls of the frame, named for the keyboard order.
    enum class Control {
        Edit1,
        Edit2,
        Edit3,
        ComboBox1,
        ComboBox2,
        ComboBox3,
        CheckBox1,
        CheckBox2,
        CheckBox3,
        Button1
    };
    using TabOrder = std::array<Control, 10>;

    struct Kind {
        std::string_view unit;
        TabOrder tabOrder;
    };

    void Prepare() override;

    // Keeps "Приход" and "Расход" opposite: whichever box changed, the other
    // takes the other state. Runs also when a box is set from code.
    void OnCheckBoxClick(QCheckBox* Sender);

    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label10;
    QLabel* Label1;
    QLineEdit* Edit1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox3;
    QLabel* Label2;
    QLineEdit* Edit2;
    QLabel* Label3;
    QLineEdit* Edit3;
    QLabel* Label4;
    QComboBox* ComboBox1;
    QLabel* Label11;
    QComboBox* ComboBox3;
    QLabel* Label5;
    QComboBox* ComboBox2;

protected:
    ItemFrame(driver::CommandHost& host, const Kind& kind, QWidget* parent);

private:
    QWidget* widgetOf(Control control) const;
};

} // namespace frames
