// The shift report, without or with clearing, under the operator's password.
#include "entries.h"

#include "driver/bench_settings.h"
#include "driver/input_conversion.h"
#include "driver/narrowing.h"
#include "driver/state_report.h"

namespace driver::commands {

namespace {

using automation::Variant;

Outcome runShiftReport(CommandHost& host, const FrameEntries& entries) {
    // Written by the check and read when the parameters are put; both lambdas capture it by
    // reference, so it must outlive the run.
    std::int32_t password = 0;
    Command command("Reports", ErrorReport::Full);
    // The password is converted in the stage before the lock, unlike the rate of a discount, which
    // is checked in the ordinary stage.
    command.checksBeforeLock.push_back(checkField(
        host, "Edit1", [&] { return ParseInteger(entries.text("Edit1"), password); },
        u"Неккоректное значение поля \"Пароль\"!"));
    // Taken unshifted: 0 is the report without clearing, 1 the one with clearing.
    const std::int32_t reportType = entries.index("ComboBox1");
    command.putParameters = [&](DriverObject& driver) {
        // Passed by value, which works because the variant is built when this lambda runs, after
        // the check has filled password. Built any earlier, it would hold 0.
        driver.put("PasswordOper", Variant(password));
        driver.put("TypeReport", Variant(reportType));
    };
    // On failure the log also gets the operator number, read back from the driver and cut to one
    // byte. This is one more driver access, and it can throw like any other.
    command.afterFailure = [](DriverObject& driver, OperationLog& log) {
        const auto operatorNumber = lowByte(driver.readInt32("NumOper"));
        log.append(u"Номер оператора: " + state_report::decimal(operatorNumber));
    };
    return runCommand(host, command);
}

} // namespace

// Where the password field's initial entry comes from, for docs and help
// (bench_settings::operatorPassword).
constexpr std::string_view passwordOrigin =
    "the bench's operator password: DRVTEST_OPERATOR_PASSWORD when set and "
    "not empty, else \"password\" in the [operator] section of the bench "
    "settings (drvtest.ini), else 1111";

CatalogueEntry shiftReport() {
    return {.unit = "SmenReport",
            .alias = "shift-report",
            .method = "Reports",
            .fields = {{.control = "ComboBox1",
                        .kind = FieldKind::Index,
                        .meaning = u"признак операции: 0 без гашения, 1 с гашением (clearing)",
                        .name = "clearing",
                        .caption = u"Признак операции:",
                        .items = {u"Без гашения", u"С гашением"},
                        .initial = 0,
                        .member = "TypeReport"},
                       {.control = "Edit1",
                        .kind = FieldKind::Text,
                        .meaning = u"пароль оператора, только цифры (the operator password)",
                        .name = "password",
                        .caption = u"Пароль оператора:",
                        .configuredInitial = bench_settings::operatorPassword,
                        .configuredFrom = passwordOrigin,
                        .maxLength = 10,
                        .secret = true,
                        .member = "PasswordOper"}},
            .button = {.number = 7, .row = 13, .caption = u"Сменный отчет", .header = u"СМЕННЫЙ ОТЧЕТ"},
            .run = runShiftReport};
}

} // namespace driver::commands
