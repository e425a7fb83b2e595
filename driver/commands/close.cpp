// Closes the open receipt with one payment.
#include "entries.h"

#include "driver/input_conversion.h"

namespace driver::commands {

namespace {

using automation::Variant;

// The check on Edit3 writes the parsed amount into sum and putParameters sends it, so the check
// must have passed first. With 100.00 entered, SumPay receives 10000.
Outcome runClose(CommandHost& host, const FrameEntries& entries) {
    std::int32_t sum = 0;
    Command command("CloseCheckExt", ErrorReport::Full);
    command.checks.push_back(checkField(
        host, "Edit3", [&] { return ParseAmount(entries.text("Edit3"), sum); },
        u"Неккоректное значение суммы!"));
    command.putParameters = [&](DriverObject& driver) {
        // The list position itself is the payment code: 0 is cash. A missing ComboBox1 entry
        // throws here, inside the guarded part of the run, and so ends as Aborted.
        driver.put("CodePay", Variant(std::int32_t{entries.index("ComboBox1")}));
        driver.put("SumPay", Variant::byRef(&sum));
    };
    return runCommand(host, command);
}

} // namespace

CatalogueEntry closeReceipt() {
    // The order of the pick list items decides which code is sent, so inserting or moving one
    // changes the meaning of those after it.
    return {.unit = "Close",
            .alias = "close",
            .method = "CloseCheckExt",
            .fields = {{"ComboBox1",
                        FieldKind::Index,
                        u"тип оплаты, 0 = наличные (the payment type)",
                        "payment_type",
                        {u"Наличные", u"Безналичные", u"Пред.оплата(аванс)", u"Послед.оплата(кредит)",
                         u"Иная форма оплаты"}},
                       {"Edit3", FieldKind::Text, u"сумма (the amount paid)", "amount"}},
            .initialEntries =
                [] {
                    FrameEntries entries;
                    entries.set("ComboBox1", 0);
                    entries.set("Edit3", u"100.00");
                    return entries;
                },
            .run = runClose};
}

} // namespace driver::commands
