#include "smen_report.h"

#include "bench_settings.h"
#include "controls.h"

#include "driver/input_conversion.h"
#include "driver/narrowing.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr int passwordMaxLength = 10;
}

TSmenReportFrame::TSmenReportFrame(driver::CommandHost& host, QWidget* parent)
    : CommandFrame(host, "SmenReportFrame", parent) {
    using namespace frames;
    Label1 = addLabel(this, "Label1", 16, 16, QStringLiteral("Признак операции:"));
    ComboBox1 = addPickList(this, "ComboBox1", QRect(16, 35, 116, 22),
                            {QStringLiteral("Без гашения"), QStringLiteral("С гашением")});
    Label2 = addLabel(this, "Label2", 152, 17, QStringLiteral("Пароль оператора:"));
    Edit1 = addEdit(this, "Edit1", QRect(152, 36, 137, 21), bench_settings::operatorPassword(),
                    passwordMaxLength);
    // The password is a secret: masked on screen, never written to the log.
    Edit1->setEchoMode(QLineEdit::Password);
    Label6 = addLabel(this, "Label6", 152, 62, QStringLiteral("Внимание!"), {.maroon = true, .bold = true});
    Label7 = addLabel(this, "Label7", 152, 74, QStringLiteral("Пароль оператора- ТОЛЬКО ЦИФРЫ!"),
                      {.maroon = true});
    frames::setTabOrder({ComboBox1, Edit1, Button1});
}

void TSmenReportFrame::Button1Click() {
    std::int32_t password = 0;
    driver::Command command("Reports", driver::ErrorReport::Full);
    command.checksBeforeLock.push_back({
        .passes = [&] { return driver::ParseInteger(frames::textOf(Edit1), password); },
        .message = u"Неккоректное значение поля \"Пароль\"!",
        .focus = frames::focusOn(Edit1),
    });
    const std::int32_t reportType = ComboBox1->currentIndex();
    command.putParameters = [&](driver::DriverObject& driver) {
        driver.put("PasswordOper", password);
        driver.put("TypeReport", reportType);
    };
    command.afterFailure = [](driver::DriverObject& driver, driver::OperationLog& log) {
        const auto operatorNumber = driver::lowByte(driver.readInt32("NumOper"));
        log.append(u"Номер оператора: " + frames::textOf(QString::number(operatorNumber)));
    };
    driver::runCommand(host, command);
}
