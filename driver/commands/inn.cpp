// The customer's taxpayer number and, optionally, name for the receipt.
#include "entries.h"

#include "driver/input_conversion.h"

namespace driver::commands {

namespace {

using automation::Variant;

Outcome runInn(CommandHost& host, const FrameEntries& entries) {
    std::int64_t inn = 0;
    // The flag travels as given; it is not matched against the name.
    auto hasName = static_cast<std::uint8_t>(entries.index("ComboBox1"));
    Command command("InputInnClient", ErrorReport::Short);
    // Only convertibility is checked: no length and no check digits. The
    // focus stays where the operator left it.
    command.checksBeforeLock.push_back({.passes = [&] { return ParseInt64(entries.text("Edit2"), inn); },
                                        .message = u"Неккоректное значение ИНН!",
                                        .focus = {}});
    command.putParameters = [&](DriverObject& driver) {
        driver.put("IsInn", Variant::byRef(&hasName));
        driver.put("Text", Variant(entries.text("Edit1")));
        driver.put("Inn_V2019Y", Variant::byRef(&inn));
    };
    return runCommand(host, command);
}

} // namespace

CatalogueEntry inn() {
    return {.unit = "Inn",
            .alias = "inn",
            .method = "InputInnClient",
            .fields = {{.control = "ComboBox1",
                        .kind = FieldKind::Index,
                        .meaning = u"наименование: 0 нет, 1 есть (whether a name is given)",
                        .name = "has_name",
                        .caption = u"Признак наличия наименования:",
                        .items = {u"Нет", u"Есть"},
                        .initial = 0,
                        .member = "IsInn"},
                       {.control = "Edit1",
                        .kind = FieldKind::Text,
                        .meaning = u"наименование (the customer's name)",
                        .name = "name",
                        .caption = u"Наименование:",
                        .initial = u"ИП Иванов И.И.",
                        .maxLength = 24,
                        .member = "Text"},
                       {.control = "Edit2",
                        .kind = FieldKind::Text,
                        .meaning = u"ИНН (the taxpayer number)",
                        .name = "inn",
                        .caption = u"ИНН:",
                        .initial = u"123456789012",
                        .maxLength = 12,
                        .member = "Inn_V2019Y"}},
            .button = {.number = 14,
                       .row = 6,
                       .caption = u"ИНН клиента",
                       .header = u"ИНН клиента",
                       .extraCode = 16},
            .run = runInn};
}

} // namespace driver::commands
