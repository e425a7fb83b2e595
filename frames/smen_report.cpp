#include "smen_report.h"

#include "controls.h"

#include "driver/bench_settings.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr qsizetype passwordMaxLength = 10;
}

TSmenReportFrame::TSmenReportFrame(driver::CommandHost& host, QWidget* parent)
    : CommandFrame(host, "SmenReport", parent) {
    using namespace frames;
    Label1 = addLabel(this, "Label1", 16, 16, QStringLiteral("Признак операции:"));
    ComboBox1 = addPickList(this, "ComboBox1", QRect(16, 35, 116, 22),
                            {QStringLiteral("Без гашения"), QStringLiteral("С гашением")});
    Label2 = addLabel(this, "Label2", 152, 17, QStringLiteral("Пароль оператора:"));
    // A configured password the field cannot hold is not cut to a shorter
    // one that would be sent instead: the field starts empty and the window
    // tells why when it starts.
    const QString configured = initialText("Edit1");
    if (configured.size() > passwordMaxLength)
        passwordTooLong_ = configured.size();
    Edit1 = addEdit(this, "Edit1", QRect(152, 36, 137, 21), passwordTooLong_ ? QString() : configured,
                    passwordMaxLength);
    // The password is a secret: masked on screen, never written to the log.
    Edit1->setEchoMode(QLineEdit::Password);
    Label6 = addLabel(this, "Label6", 152, 62, QStringLiteral("Внимание!"), {.maroon = true, .bold = true});
    Label7 = addLabel(this, "Label7", 152, 74, QStringLiteral("Пароль оператора- ТОЛЬКО ЦИФРЫ!"),
                      {.maroon = true});
    frames::setTabOrder({ComboBox1, Edit1, Button1});
}

std::optional<frames::CommandFrame::SettingProblem> TSmenReportFrame::settingProblem() const {
    if (!passwordTooLong_)
        return std::nullopt;
    const auto origin = driver::bench_settings::configuredOperatorPassword().origin;
    return SettingProblem{
        QStringLiteral("Пароль оператора в настройках длиннее %1 символов и не помещается в поле. "
                       "Поле пароля оставлено пустым.")
            .arg(passwordMaxLength),
        "the operator password set in " + origin + " has " + std::to_string(*passwordTooLong_) +
            " characters; the shift report's password field holds " + std::to_string(passwordMaxLength) +
            ", so the field starts empty"};
}
