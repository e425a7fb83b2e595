#include "inn.h"

#include "controls.h"
#include "driver/input_conversion.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TInnFrame::TInnFrame(driver::CommandHost& host, QWidget* parent) : CommandFrame(host, "InnFrame", parent) {
    using namespace frames;
    Label1 = addLabel(this, "Label1", 16, 10, QStringLiteral("Признак наличия наименования:"));
    ComboBox1 = addPickList(this, "ComboBox1", QRect(16, 27, 116, 22),
                            {QStringLiteral("Нет"), QStringLiteral("Есть")});
    setItemHeight(ComboBox1, 16);
    Label2 = addLabel(this, "Label2", 16, 53, QStringLiteral("Наименование:"));
    Edit1 = addEdit(this, "Edit1", QRect(16, 69, 337, 21), QStringLiteral("ИП Иванов И.И."), 24);
    Label3 = addLabel(this, "Label3", 16, 92, QStringLiteral("ИНН:"));
    Edit2 = addEdit(this, "Edit2", QRect(16, 107, 116, 21), QStringLiteral("123456789012"), 12);
    frames::setTabOrder({Button1, ComboBox1, Edit1, Edit2});
}

void TInnFrame::Button1Click() {
    std::int64_t inn = 0;
    // The flag travels as given; it is not matched against the name.
    std::uint8_t hasName = static_cast<std::uint8_t>(ComboBox1->currentIndex());
    driver::Command command("InputInnClient", driver::ErrorReport::Short);
    // Only convertibility is checked: no length and no check digits.
    command.checksBeforeLock.push_back(
        {.passes = [&] { return driver::ParseInt64(frames::textOf(Edit2), inn); },
         .message = u"Неккоректное значение ИНН!",
         .focus = {}}); // the focus stays where the operator left it
    command.putParameters = [&](driver::DriverObject& driver) {
        driver.put("IsInn", automation::Variant::byRef(&hasName));
        driver.put("Text", automation::Variant(frames::textOf(Edit1)));
        driver.put("Inn_V2019Y", automation::Variant::byRef(&inn));
    };
    driver::runCommand(host, command);
}
