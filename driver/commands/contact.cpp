// The customer's phone number or e-mail address for the receipt.
#include "entries.h"

namespace driver::commands {

namespace {

using automation::Variant;

Outcome runContact(CommandHost& host, const FrameEntries& entries) {
    Command command("InputTelEmail", ErrorReport::Short);
    command.putParameters = [&](DriverObject& driver) {
        driver.put("TypeTelEmail", Variant(std::int32_t{entries.index("ComboBox1")}));
        // Sent unchecked: the driver decides whether it is a number or an address.
        driver.put("Text", Variant(entries.text("Edit1")));
    };
    return runCommand(host, command);
}

} // namespace

CatalogueEntry contact() {
    return {.unit = "TelEmail",
            .alias = "contact",
            .method = "InputTelEmail",
            .fields = {{"ComboBox1",
                        FieldKind::Index,
                        u"признак: 0 телефон, 1 e-mail (phone or e-mail)",
                        "kind",
                        {u"Ном. телефона", u"E-mail"}},
                       {"Edit1", FieldKind::Text, u"текст (the number or the address)", "value", {}, 33}},
            .initialEntries =
                [] {
                    FrameEntries entries;
                    entries.set("ComboBox1", 0);
                    entries.set("Edit1", u"ТЕКСТ");
                    return entries;
                },
            .run = runContact};
}

} // namespace driver::commands
