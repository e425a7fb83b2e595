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

CatalogueEntry shiftReport() {
    return {.unit = "SmenReport",
            .alias = "shift-report",
            .method = "Reports",
            .fields = {{"ComboBox1",
                        FieldKind::Index,
                        u"признак операции: 0 без гашения, 1 с гашением (clearing)",
                        "clearing",
                        {u"Без гашения", u"С гашением"}},
                       {"Edit1",
                        FieldKind::Text,
                        u"пароль оператора, только цифры (the operator password)",
                        "password",
                        {},
                        10}},
            .initialEntries =
                [] {
                    FrameEntries entries;
                    entries.set("ComboBox1", 0);
                    // The password comes prefilled from the bench settings; the operator can
                    // overtype it.
                    entries.set("Edit1", bench_settings::operatorPassword());
                    return entries;
                },
            .run = runShiftReport};
}

} // namespace driver::commands
