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

// The extra buttons' header captions are in the mixed case of their button
// captions, unlike the others: the texts the operator knows.
CatalogueEntry contact() {
    return {.unit = "TelEmail",
            .alias = "contact",
            .method = "InputTelEmail",
            .fields = {{.control = "ComboBox1",
                        .kind = FieldKind::Index,
                        .meaning = u"признак: 0 телефон, 1 e-mail (phone or e-mail)",
                        .name = "kind",
                        .caption = u"Признак:",
                        .items = {u"Ном. телефона", u"E-mail"},
                        .initial = 0,
                        .member = "TypeTelEmail"},
                       {.control = "Edit1",
                        .kind = FieldKind::Text,
                        .meaning = u"текст (the number or the address)",
                        .name = "value",
                        .caption = u"Текст:",
                        .initial = u"ТЕКСТ",
                        .maxLength = 33,
                        .member = "Text"}},
            .button = {.number = 13,
                       .row = 5,
                       .caption = u"Тел. или E-mail",
                       .header = u"Тел. или E-mail",
                       .extraCode = 15},
            .run = runContact};
}

} // namespace driver::commands
