// The sale and the return: one item line of the open receipt. The twins
// differ in the alias, the driver method and the error report.
#include "entries.h"

#include "driver/input_conversion.h"

#include <cstdint>

namespace driver::commands {

namespace {

using automation::Variant;

constexpr int fullPayment = 3; // "Полный расчет"

std::vector<FieldSpec> itemFields() {
    return {
        {.control = "Edit1",
         .kind = FieldKind::Text,
         .meaning = u"наименование (the goods name)",
         .name = "name",
         .caption = u"Наименование:",
         .initial = u"КОЛБАСА \"ДОКТОРСКАЯ\"",
         .maxLength = 24,
         .upperCase = true,
         .member = "NameGoods"},
        {.control = "CheckBox2",
         .kind = FieldKind::Tick,
         .meaning = u"маркировка товара (marked goods)",
         .name = "marked",
         .caption = u"Маркировка товара",
         .initial = false,
         .member = "IsMark"},
        {.control = "CheckBox1",
         .kind = FieldKind::Tick,
         .meaning = u"приход, снят: расход (income, unticked: expense)",
         .name = "income",
         .caption = u"Приход",
         .initial = true,
         .member = "AttrRaschet"},
        {.control = "Edit2",
         .kind = FieldKind::Text,
         .meaning = u"кол-во (the quantity)",
         .name = "quantity",
         .caption = u"Кол-во:",
         .initial = u"1.000",
         .member = "KolGoods"},
        {.control = "Edit3",
         .kind = FieldKind::Text,
         .meaning = u"цена (the price)",
         .name = "price",
         .caption = u"Цена:",
         .initial = u"100.00",
         .member = "PriceGoods"},
        {.control = "ComboBox1",
         .kind = FieldKind::Index,
         .meaning = u"секция, 0 = секция 1 (the section)",
         .name = "section",
         .caption = u"Секция:",
         .items = {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8"},
         .initial = 0,
         .member = "Section"},
        {.control = "ComboBox3",
         .kind = FieldKind::Index,
         .meaning = u"способ расчета, 0 = предоплата 100% (the payment method)",
         .name = "payment_method",
         .caption = u"Способ расчета:",
         .items = {u"Предоплата 100%", u"Предоплата", u"Аванс", u"Полный расчет", u"Част.расчет и кредит",
                   u"Передача в кредит", u"Оплата кредита"},
         .initial = fullPayment,
         .member = "TypeRaschet"},
        {.control = "ComboBox2",
         .kind = FieldKind::Index,
         .meaning = u"нал. группа, скрыта (the tax group, hidden)",
         .name = "tax_group",
         .caption = u"Нал. группа:",
         .items = {u"Группа 0", u"Группа 1", u"Группа 2", u"Группа 3"},
         .initial = 0,
         .member = "TaxGroup"},
    };
}

// Converts the two numeric texts through the checks, then puts eight parameters and runs the given
// method. The method name and the report kind are the only things the two callers vary.
Outcome runItem(CommandHost& host, const FrameEntries& entries, const char* method, ErrorReport report) {
    // The checks write both numbers here and putParameters passes their addresses, so they must
    // outlive the whole run.
    std::int32_t quantity = 0;
    std::int32_t price = 0;
    Command command(method, report);
    // Each check parses its text into the local it captured, so dropping one would leave that
    // number at 0 for the driver.
    command.checks = {
        checkField(
            host, "Edit3", [&] { return ParseAmount(entries.text("Edit3"), price); },
            u"Неккоректное значение цены!"),
        checkField(
            host, "Edit2", [&] { return ParseQuantity(entries.text("Edit2"), quantity); },
            u"Неккоректное значение количества!"),
    };
    command.putParameters = [&](DriverObject& driver) {
        driver.put("NameGoods", Variant(entries.text("Edit1")));
        driver.put("KolGoods", Variant::byRef(&quantity));
        driver.put("PriceGoods", Variant::byRef(&price));
        // The list counts from 0 and the sections from 1: the first choice is sent as 1, the last,
        // position 7, as 8.
        driver.put("Section", Variant(std::int32_t{entries.index("ComboBox1") + 1}));
        // No shift here, because the group names themselves start at 0.
        driver.put("TaxGroup", Variant(std::int32_t{entries.index("ComboBox2")}));
        driver.put("IsMark", Variant(static_cast<std::uint8_t>(entries.tick("CheckBox2"))));
        // The sense is inverted: a ticked box, income, is sent as 0 and an unticked one, expense,
        // as 1.
        driver.put("AttrRaschet", Variant(std::int32_t{entries.tick("CheckBox1") ? 0 : 1}));
        driver.put("TypeRaschet", Variant(std::int32_t{entries.index("ComboBox3") + 1}));
    };
    // An opt-in for the sale and the return; commands such as the discount leave it at its
    // default.
    command.unlockAfterException = true;
    return runCommand(host, command);
}

} // namespace

CatalogueEntry sale() {
    return {
        .unit = "Sale",
        .alias = "sale",
        .method = "Sale",
        .fields = itemFields(),
        .button = {.number = 1, .row = 1, .caption = u"Продажа", .header = u"ПРОДАЖА", .locksExecute = true},
        .run = [](CommandHost& host, const FrameEntries& entries) {
            return runItem(host, entries, "Sale", ErrorReport::Short);
        }};
}

// The return shows the driver's own error number and description on failure.
CatalogueEntry itemReturn() {
    return {.unit = "Wozwrat",
            .alias = "return",
            .method = "CashBack",
            .fields = itemFields(),
            .button = {.number = 12, .row = 2, .caption = u"Возврат", .header = u"ВОЗВРАТ", .extraCode = 10},
            .run = [](CommandHost& host, const FrameEntries& entries) {
                return runItem(host, entries, "CashBack", ErrorReport::Full);
            }};
}

} // namespace driver::commands
