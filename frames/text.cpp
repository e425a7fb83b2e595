/*
 * Builds the controls for printing a text line and keeps them in step with the chosen line kind.
 * Picking a kind runs ComboBox1Change, which switches between the wide-font tick and the line
 * number; toggling the tick runs CheckBox1Click, which passes it to the driver. Prepare refills
 * both lists and the line number's caption.
 */
#include "text.h"

#include "controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "driver/commands/text.h"

namespace {

constexpr int textLength = 24;
constexpr int lineCount = 24;
// From this line kind on, the line number applies instead of wide font.
constexpr int firstNumberedKind = 6;

// The order matters: ComboBox1Change compares the list index with firstNumberedKind, so each entry
// must stand at the index its text begins with. The list is built once, on the first call.
const QStringList& lineKinds() {
    static const QStringList kinds{QStringLiteral("0 - чек"),
                                   QStringLiteral("1 - отчет"),
                                   QStringLiteral("2 - последняя строка"),
                                   QStringLiteral("3 - строка с серией"),
                                   QStringLiteral("4 - строка с ИТОГО"),
                                   QStringLiteral("5 - широкий шрифт по центру (до 9 символов)"),
                                   QStringLiteral("6 - маркировка товара 2D-barcod")};
    return kinds;
}

QStringList lineNumbers() {
    QStringList numbers;
    for (int line = 1; line <= lineCount; ++line)
        numbers << QString::number(line);
    return numbers;
}

} // namespace

TTextFrame::TTextFrame(driver::CommandHost& host, QWidget* parent) : CommandFrame(host, "Text", parent) {
    using namespace frames;
    Label6 = addLabel(this, "Label6", 16, 8, QStringLiteral("Внимание!"), {.maroon = true, .bold = true});
    Label7 = addLabel(this, "Label7", 16, 20, QStringLiteral("Наименование не более 24 символов."),
                      {.maroon = true});
    Label1 = addLabel(this, "Label1", 16, 40, QStringLiteral("Текст:"));
    Edit1 = addEdit(this, "Edit1", QRect(16, 56, 201, 21), initialText("Edit1"), textLength);
    CheckBox1 = addCheckBox(this, "CheckBox1", QRect(223, 60, 121, 17), QStringLiteral("Широким шрифтом"));
    Label2 = addLabel(this, "Label2", 16, 83, QStringLiteral("Признак текста для отчета:"));
    ComboBox1 = addPickList(this, "ComboBox1", QRect(16, 99, 145, 22), lineKinds());
    Label3 = addLabel(this, "Label3", 223, 83, QStringLiteral("Номер строки:"));
    ComboBox2 = addPickList(this, "ComboBox2", QRect(223, 99, 130, 22), lineNumbers());
    setItemHeight(ComboBox1, 16);
    setItemHeight(ComboBox2, 16);
    frames::setTabOrder({Edit1, Button1, CheckBox1, ComboBox2, ComboBox1});

    // toggled also fires when code changes the tick, while activated fires only on the operator's
    // own choice.
    connect(CheckBox1, &QCheckBox::toggled, this, &TTextFrame::CheckBox1Click);
    connect(ComboBox1, &QComboBox::activated, this, &TTextFrame::ComboBox1Change);
}

// Refilling from code does not raise activated, so ComboBox1Change does not run from here.
void TTextFrame::Prepare() {
    frames::refill(ComboBox1, lineKinds());
    Label3->setText(QStringLiteral("Номер строки:"));
    ComboBox2->setEditable(false);
    frames::refill(ComboBox2, lineNumbers());
    ComboBox2->setEnabled(true);
}

void TTextFrame::ComboBox1Change() {
    // Index 5 leaves wide font available; index 6 greys it out and enables the line number. No
    // selection, index -1, counts as not numbered.
    const bool numbered = ComboBox1->currentIndex() >= firstNumberedKind;
    frames::setTextColor(CheckBox1, numbered ? frames::grey : frames::black);
    CheckBox1->setEnabled(!numbered);
    frames::setTextColor(Label3, numbered ? frames::black : frames::grey);
    frames::setTextColor(ComboBox2, numbered ? frames::black : frames::grey);
    ComboBox2->setEnabled(numbered);
}

void TTextFrame::CheckBox1Click() {
    // The line number list follows the tick only if putWideFont returns true; otherwise it stays
    // as it was.
    if (driver::commands::putWideFont(host, CheckBox1->isChecked()))
        ComboBox2->setEnabled(CheckBox1->isChecked());
}
