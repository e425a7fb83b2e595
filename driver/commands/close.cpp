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
    return {.unit = "Close",
            .alias = "close",
            .method = "CloseCheckExt",
            .fields = {{.control = "ComboBox1",
                        .kind = FieldKind::Index,
                        .meaning = u"тип оплаты, 0 = наличные (the payment type)",
                        .name = "payment_type",
                        .caption = u"Тип оплаты:",
                        .items = {u"Наличные", u"Безналичные", u"Пред.оплата(аванс)",
                                  u"Послед.оплата(кредит)", u"Иная форма оплаты"},
                        .initial = 0,
                        .member = "CodePay"},
                       {.control = "Edit3",
                        .kind = FieldKind::Text,
                        .meaning = u"сумма (the amount paid)",
                        .name = "amount",
                        .caption = u"Сумма:",
                        .initial = u"100.00",
                        .member = "SumPay"}},
            .button = {.number = 5,
                       .row = 10,
                       .caption = u"Закрыть чек",
                       .header = u"ЗАКРЫТЬ ЧЕК",
                       .locksExecute = true},
            .run = runClose};
}

} // namespace driver::commands
