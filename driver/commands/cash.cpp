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

struct CashKind {
    std::string_view unit;
    std::string_view alias;
    const char* method;
    std::u16string_view meaning;
    std::u16string_view caption;
    ColumnButton button;
};

CatalogueEntry cashEntry(const CashKind& kind) {
    const char* method = kind.method;
    return {.unit = kind.unit,
            .alias = kind.alias,
            .method = method,
            .fields = {{.control = "SumEdit",
                        .kind = FieldKind::Text,
                        .meaning = kind.meaning,
                        .name = "amount",
                        .caption = kind.caption,
                        .initial = u"0.00",
                        .maxLength = 13,
                        .member = "Sum"}},
            .button = kind.button,
            .run = [method](CommandHost& host, const FrameEntries& entries) {
                return runCash(host, entries, method);
            }};
}

// What sets the two commands apart; the rest is cashEntry's.
constexpr CashKind depositKind{
    .unit = "Wnesenie",
    .alias = "deposit",
    .method = "Deposit",
    .meaning = u"сумма внесения (the amount)",
    .caption = u"Сумма внесения:",
    .button = {.number = 10, .row = 3, .caption = u"Внесение", .header = u"ВНЕСЕНИЕ", .extraCode = 7}};
constexpr CashKind payoutKind{
    .unit = "Wyplata",
    .alias = "payout",
    .method = "Payment",
    .meaning = u"сумма выплаты (the amount)",
    .caption = u"Сумма выплаты:",
    .button = {.number = 11, .row = 4, .caption = u"Выплата", .header = u"ВЫПЛАТА", .extraCode = 8}};

} // namespace

CatalogueEntry deposit() {
    return cashEntry(depositKind);
}

CatalogueEntry payout() {
    return cashEntry(payoutKind);
}

} // namespace driver::commands
