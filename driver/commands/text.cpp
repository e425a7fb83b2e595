// One line of free text; the line kind decides whether wide font or the
// line number applies.
#include "text.h"

#include "entries.h"

#include <exception>

namespace driver::commands {

namespace {

using automation::Variant;

std::int32_t tick(bool ticked) {
    return ticked ? 1 : 0;
}

Outcome runText(CommandHost& host, const FrameEntries& entries) {
    Command command("PrintText", ErrorReport::Short);
    command.putParameters = [&](DriverObject& driver) {
        driver.put("AttrFont", Variant(tick(entries.tick("CheckBox1"))));
        driver.put("NumStr_V2019Y", Variant(std::int32_t{entries.index("ComboBox2") + 1}));
        driver.put("FlagTextReport", Variant(std::int32_t{entries.index("ComboBox1")}));
        driver.put("Text", Variant(entries.text("Edit1")));
    };
    return runCommand(host, command);
}

} // namespace

bool putWideFont(CommandHost& host, bool wide) {
    try {
        host.driver().put("AttrFont", Variant(tick(wide)));
        return true;
    } catch (const std::exception& error) {
        host.showMessage(BoxKind::Error, automation::fromUtf8(error.what()));
        return false;
    }
}

CatalogueEntry text() {
    return {.unit = "Text",
            .alias = "text",
            .method = "PrintText",
            .fields = {{"Edit1", FieldKind::Text, u"текст (the line, up to 24 characters)"},
                       {"CheckBox1", FieldKind::Tick, u"широким шрифтом (wide font)"},
                       {"ComboBox1", FieldKind::Index, u"признак текста для отчета (the line kind)"},
                       {"ComboBox2", FieldKind::Index, u"номер строки, 0 = строка 1 (the line number)"}},
            .initialEntries =
                [] {
                    FrameEntries entries;
                    entries.set("Edit1", u"ТЕКСТ НА ПЕЧАТЬ");
                    entries.set("CheckBox1", false);
                    entries.set("ComboBox1", 0);
                    entries.set("ComboBox2", 0);
                    return entries;
                },
            .run = runText};
}

} // namespace driver::commands
