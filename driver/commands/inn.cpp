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
            .fields = {{"ComboBox1",
                        FieldKind::Index,
                        u"наименование: 0 нет, 1 есть (whether a name is given)",
                        "has_name",
                        {u"Нет", u"Есть"}},
                       {"Edit1", FieldKind::Text, u"наименование (the customer's name)", "name", {}, 24},
                       {"Edit2", FieldKind::Text, u"ИНН (the taxpayer number)", "inn", {}, 12}},
            .initialEntries =
                [] {
                    FrameEntries entries;
                    entries.set("ComboBox1", 0);
                    entries.set("Edit1", u"ИП Иванов И.И.");
                    entries.set("Edit2", u"123456789012");
                    return entries;
                },
            .run = runInn};
}

} // namespace driver::commands
