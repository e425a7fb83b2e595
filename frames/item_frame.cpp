/*
 * Builds the item-line form from a subclass's Kind, which supplies the command unit and the
 * keyboard order. The constructor creates the controls but leaves some hidden and two pick lists
 * empty; Prepare() fills those lists and settles what is visible, so it has to run before the
 * frame is shown. The toggled signals of CheckBox1 and CheckBox3 keep the two opposite, including
 * when Prepare() ticks one. Name, quantity and price are left alone by Prepare() and carry over
 * between showings.
 */
#include "item_frame.h"

#include "controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace frames {

namespace {

constexpr int nameLength = 24;
constexpr int sectionCount = 8;
// Zero-based row in paymentMethods(); moving that entry in the list means changing this number.
constexpr int fullPayment = 3; // "Полный расчет"

const QStringList& paymentMethods() {
    static const QStringList methods{QStringLiteral("Предоплата 100%"),
                                     QStringLiteral("Предоплата"),
                                     QStringLiteral("Аванс"),
                                     QStringLiteral("Полный расчет"),
                                     QStringLiteral("Част.расчет и кредит"),
                                     QStringLiteral("Передача в кредит"),
                                     QStringLiteral("Оплата кредита")};
    return methods;
}

// Gives "1" to "8", so row 0 of the list stands for section 1.
QStringList sections() {
    QStringList numbers;
    for (int section = 1; section <= sectionCount; ++section)
        numbers << QString::number(section);
    return numbers;
}

} // namespace

ItemFrame::ItemFrame(driver::CommandHost& host, const Kind& kind, QWidget* parent)
    : CommandFrame(host, kind.unit, parent) {
    Label6 = addLabel(this, "Label6", 16, 8, QStringLiteral("Внимание!"), {.maroon = true, .bold = true});
    Label7 = addLabel(this, "Label7", 16, 20, QStringLiteral("Количество и цена вводятся через точку."),
                      {.maroon = true});
    Label10 = addLabel(this, "Label10", 309, 3, QStringLiteral("v2019y"), {.bold = true, .family = "Tahoma"});
    Label10->hide();
    Label1 = addLabel(this, "Label1", 16, 40, QStringLiteral("Наименование:"));
    Edit1 = addEdit(this, "Edit1", QRect(16, 56, 201, 21), initialText("Edit1"), nameLength, true);
    CheckBox2 = addCheckBox(this, "CheckBox2", QRect(223, 39, 127, 17), QStringLiteral("Маркировка товара"));
    CheckBox2->hide();
    CheckBox1 = addCheckBox(this, "CheckBox1", QRect(224, 60, 57, 17), QStringLiteral("Приход"));
    CheckBox3 = addCheckBox(this, "CheckBox3", QRect(288, 60, 57, 17), QStringLiteral("Расход"));
    CheckBox3->hide();
    Label2 = addLabel(this, "Label2", 16, 80, QStringLiteral("Кол-во:"));
    Edit2 = addEdit(this, "Edit2", QRect(16, 96, 49, 21), initialText("Edit2"));
    Label3 = addLabel(this, "Label3", 72, 80, QStringLiteral("Цена:"));
    Edit3 = addEdit(this, "Edit3", QRect(72, 96, 60, 21), initialText("Edit3"));
    Label4 = addLabel(this, "Label4", 138, 80, QStringLiteral("Секция:"));
    // Created without items, so its current index is -1 until Prepare() fills it.
    ComboBox1 = addPickList(this, "ComboBox1", QRect(138, 96, 57, 21));
    Label11 = addLabel(this, "Label11", 207, 80, QStringLiteral("Способ расчета:"));
    Label11->hide();
    ComboBox3 = addPickList(this, "ComboBox3", QRect(207, 96, 144, 21));
    setItemHeight(ComboBox1, 15);
    setItemHeight(ComboBox3, 15);
    // This label and ComboBox2 lie on almost the same spot as Label11 and ComboBox3; Prepare()
    // hides this pair and shows the other, so they do not overlap on screen.
    Label5 = addLabel(this, "Label5", 207, 81, QStringLiteral("Нал. группа:"));
    ComboBox2 = addPickList(this, "ComboBox2", QRect(207, 97, 73, 21),
                            {QStringLiteral("Группа 0"), QStringLiteral("Группа 1"),
                             QStringLiteral("Группа 2"), QStringLiteral("Группа 3")});

    // The pair answers every change of state, the operator's and the code's,
    // so that a change made here reaches the other box as well.
    for (QCheckBox* box : {CheckBox1, CheckBox3})
        connect(box, &QCheckBox::toggled, this, [this, box] { OnCheckBoxClick(box); });

    // widgetOf() reads the member pointers, so this has to come after the last control is created.
    std::array<QWidget*, 10> order{};
    std::transform(kind.tabOrder.begin(), kind.tabOrder.end(), order.begin(),
                   [this](Control control) { return widgetOf(control); });
    // Links neighbours pairwise: ten controls take nine calls, starting with order[0] and
    // order[1].
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

QWidget* ItemFrame::widgetOf(Control control) const {
    switch (control) {
    case Control::Edit1:
        return Edit1;
    case Control::Edit2:
        return Edit2;
    case Control::Edit3:
        return Edit3;
    case Control::ComboBox1:
        return ComboBox1;
    case Control::ComboBox2:
        return ComboBox2;
    case Control::ComboBox3:
        return ComboBox3;
    case Control::CheckBox1:
        return CheckBox1;
    case Control::CheckBox2:
        return CheckBox2;
    case Control::CheckBox3:
        return CheckBox3;
    case Control::Button1:
        return Button1;
    }
    // Reached only by a value outside the enumeration; leaving out a default case lets compilers
    // warn when a new enumerator has no case.
    return nullptr;
}

void ItemFrame::Prepare() {
    CheckBox2->show();
    Label10->show();
    // Refilling selects the first row again, so the section chosen at the last showing is dropped.
    refill(ComboBox1, sections());
    ComboBox2->hide();
    Label5->hide();
    Label11->show();
    ComboBox3->show();
    refill(ComboBox3, paymentMethods(), fullPayment);
    CheckBox1->show();
    CheckBox1->setText(QStringLiteral("Приход"));
    CheckBox1->resize(57, CheckBox1->height());
    // If "Расход" was ticked, this raises toggled and the handler clears CheckBox3. If CheckBox1
    // is already ticked, no signal comes and the pair is already opposite.
    CheckBox1->setChecked(true);
    CheckBox3->show();
}

// The two boxes set each other without looping, because toggled fires only on a real change.
// Ticking CheckBox3 clears CheckBox1, whose own signal then asks for CheckBox3 to be ticked; it
// already is, so the chain ends.
void ItemFrame::OnCheckBoxClick(QCheckBox* Sender) {
    if (Sender == CheckBox1)
        CheckBox3->setChecked(!CheckBox1->isChecked());
    if (Sender == CheckBox3)
        CheckBox1->setChecked(!CheckBox3->isChecked());
}

} // namespace frames
