// A discount or a surcharge on the sale or on the total of the open receipt.
#include "entries.h"

#include "driver/input_conversion.h"

namespace driver::commands {

namespace {

using automation::Variant;

// Position of the total in the ComboBox2 choices; the form starts on it, so an untouched entry
// applies to the whole receipt and not to the last sale.
constexpr int total = 1; // "Итог"

Outcome runDiscount(CommandHost& host, const FrameEntries& entries) {
    // Filled by the check and handed over by address, so it has to live until runCommand returns.
    std::int32_t rate = 0;
    Command command("Discount", ErrorReport::Full);
    // The check doubles as the conversion: ParseAmount writes into rate, and without this step the
    // driver would be given the initial 0.
    command.checks.push_back(checkField(
        host, "Edit2", [&] { return ParseAmount(entries.text("Edit2"), rate); },
        u"Неккоректное значение ставки!"));
    command.putParameters = [&](DriverObject& driver) {
        // Both list positions go out unshifted: a surcharge on the total puts CodeDiscount 1 and
        // AttrDiscount 1.
        driver.put("CodeDiscount", Variant(std::int32_t{entries.index("ComboBox1")}));
        // The variant carries the address of rate, not a copy.
        driver.put("StavkaDiscount", Variant::byRef(&rate));
        driver.put("AttrDiscount", Variant(std::int32_t{entries.index("ComboBox2")}));
    };
    return runCommand(host, command);
}

} // namespace

CatalogueEntry discount() {
    return {.unit = "Discont",
            .alias = "discount",
            .method = "Discount",
            .fields = {{"ComboBox1",
                        FieldKind::Index,
                        u"тип: 0 скидка, 1 надбавка (discount or surcharge)",
                        "kind",
                        {u"Скидка", u"Надбавка"}},
                       {"ComboBox2",
                        FieldKind::Index,
                        u"аттрибут: 0 продажа, 1 итог (the sale or the total)",
                        "applies_to",
                        {u"Продажа", u"Итог"}},
                       {"Edit2", FieldKind::Text, u"ставка (%) или сумма (the rate or the amount)", "value"}},
            .initialEntries =
                [] {
                    FrameEntries entries;
                    entries.set("ComboBox1", 0);
                    entries.set("ComboBox2", total);
                    entries.set("Edit2", u"5.00");
                    return entries;
                },
            .run = runDiscount};
}

} // namespace driver::commands
