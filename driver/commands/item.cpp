// The sale and the return: one item line of the open receipt. The twins
// differ in the alias, the driver method and the error report.
#include "entries.h"

#include "driver/input_conversion.h"

#include <cstdint>

namespace driver::commands {

namespace {

using automation::Variant;

// Sale and return share this list, so a change here reaches both. The control names are the keys
// that initialItem sets and runItem reads; a renamed control has to be renamed in all three
// places.
std::vector<FieldSpec> itemFields() {
    return {
        {"Edit1", FieldKind::Text, u"наименование (the goods name)", "name", {}, 24, true},
        {"CheckBox2", FieldKind::Tick, u"маркировка товара (marked goods)", "marked"},
        {"CheckBox1", FieldKind::Tick, u"приход, снят: расход (income, unticked: expense)", "income"},
        {"Edit2", FieldKind::Text, u"кол-во (the quantity)", "quantity"},
        {"Edit3", FieldKind::Text, u"цена (the price)", "price"},
        {"ComboBox1",
         FieldKind::Index,
         u"секция, 0 = секция 1 (the section)",
         "section",
         {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8"}},
        {"ComboBox3",
         FieldKind::Index,
         u"способ расчета, 0 = предоплата 100% (the payment method)",
         "payment_method",
         {u"Предоплата 100%", u"Предоплата", u"Аванс", u"Полный расчет", u"Част.расчет и кредит",
          u"Передача в кредит", u"Оплата кредита"}},
        {"ComboBox2",
         FieldKind::Index,
         u"нал. группа, скрыта (the tax group, hidden)",
         "tax_group",
         {u"Группа 0", u"Группа 1", u"Группа 2", u"Группа 3"}},
    };
}

// Gives a value to each control in itemFields, the hidden tax group included, since runItem reads
// that one too.
FrameEntries initialItem() {
    constexpr int fullPayment = 3; // "Полный расчет"
    FrameEntries entries;
    entries.set("Edit1", u"КОЛБАСА \"ДОКТОРСКАЯ\"");
    entries.set("CheckBox2", false);
    entries.set("CheckBox1", true);
    entries.set("Edit2", u"1.000");
    entries.set("Edit3", u"100.00");
    entries.set("ComboBox1", 0);
    // A list position, not the driver's number: runItem adds one, so 3 is sent as 4.
    entries.set("ComboBox3", fullPayment);
    entries.set("ComboBox2", 0);
    return entries;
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
    return {.unit = "Sale",
            .alias = "sale",
            .method = "Sale",
            .fields = itemFields(),
            .initialEntries = initialItem,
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
            .initialEntries = initialItem,
            .run = [](CommandHost& host, const FrameEntries& entries) {
                return runItem(host, entries, "CashBack", ErrorReport::Full);
            }};
}

} // namespace driver::commands
