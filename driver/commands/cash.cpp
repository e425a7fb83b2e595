// Deposit and payout: cash into or out of the drawer, one amount put as Sum
// in hundredths.
#include "entries.h"

#include "driver/input_conversion.h"

namespace driver::commands {

namespace {

Outcome runCash(CommandHost& host, const FrameEntries& entries, const char* method) {
    std::int32_t hundredths = 0;
    Command command(method, ErrorReport::Short);
    command.checks.push_back(checkField(
        host, "SumEdit", [&] { return ParseAmount(entries.text("SumEdit"), hundredths); },
        u"Неккоректное значение суммы!"));
    command.putParameters = [&](DriverObject& driver) {
        // Passed by reference, so the variable must live through the driver call.
        driver.put("Sum", automation::Variant::byRef(&hundredths));
    };
    return runCommand(host, command);
}

// Both commands differ only in names, method and meaning. The method pointer is kept in the run
// closure and the views in the entry, so the arguments must outlive it; string literals do.
CatalogueEntry cashEntry(std::string_view unit, std::string_view alias, const char* method,
                         std::u16string_view meaning) {
    return {.unit = unit,
            .alias = alias,
            .method = method,
            .fields = {{"SumEdit", FieldKind::Text, meaning, "amount", {}, 13}},
            .initialEntries =
                [] {
                    FrameEntries entries;
                    entries.set("SumEdit", u"0.00");
                    return entries;
                },
            .run = [method](CommandHost& host,
                            const FrameEntries& entries) { return runCash(host, entries, method); }};
}

} // namespace

CatalogueEntry deposit() {
    return cashEntry("Wnesenie", "deposit", "Deposit", u"сумма внесения (the amount)");
}

CatalogueEntry payout() {
    return cashEntry("Wyplata", "payout", "Payment", u"сумма выплаты (the amount)");
}

} // namespace driver::commands
