// One line of free text; the line kind decides whether wide font or the
// line number applies.
#include "text.h"

#include "entries.h"

#include <exception>

namespace driver::commands {

namespace {

using automation::Variant;

// Gives the driver a 32-bit 1 or 0 in place of a bool; the command run and putWideFont share it,
// so both send the font flag in the same form.
std::int32_t tick(bool ticked) {
    return ticked ? 1 : 0;
}

// Puts all four parameters whatever the line kind, without matching them against each other. The
// font flag is put again here, so the run does not depend on an earlier putWideFont.
Outcome runText(CommandHost& host, const FrameEntries& entries) {
    Command command("PrintText", ErrorReport::Short);
    command.putParameters = [&](DriverObject& driver) {
        driver.put("AttrFont", Variant(tick(entries.tick("CheckBox1"))));
        // The list counts from 0 and the lines from 1: position 0 is sent as 1, position 23 as 24.
        driver.put("NumStr_V2019Y", Variant(std::int32_t{entries.index("ComboBox2") + 1}));
        // Sent unshifted, since the choices are numbered from 0 in their own labels.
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
        host.output().showFailure(operatorText(error), error.what());
        return false;
    }
}

CatalogueEntry text() {
    return {.unit = "Text",
            .alias = "text",
            .method = "PrintText",
            .fields = {{.control = "Edit1",
                        .kind = FieldKind::Text,
                        .meaning = u"текст (the line, up to 24 characters)",
                        .name = "line",
                        .caption = u"Текст:",
                        .initial = u"ТЕКСТ НА ПЕЧАТЬ",
                        .maxLength = 24,
                        .member = "Text"},
                       {.control = "CheckBox1",
                        .kind = FieldKind::Tick,
                        .meaning = u"широким шрифтом (wide font)",
                        .name = "wide",
                        .caption = u"Широким шрифтом",
                        .initial = false,
                        .member = "AttrFont"},
                       {.control = "ComboBox1",
                        .kind = FieldKind::Index,
                        .meaning = u"признак текста для отчета (the line kind)",
                        .name = "line_kind",
                        .caption = u"Признак текста для отчета:",
                        .items = {u"0 - чек", u"1 - отчет", u"2 - последняя строка", u"3 - строка с серией",
                                  u"4 - строка с ИТОГО", u"5 - широкий шрифт по центру (до 9 символов)",
                                  u"6 - маркировка товара 2D-barcod"},
                        .initial = 0,
                        .member = "FlagTextReport"},
                       {.control = "ComboBox2",
                        .kind = FieldKind::Index,
                        .meaning = u"номер строки, 0 = строка 1 (the line number)",
                        .name = "line_number",
                        .caption = u"Номер строки:",
                        .items = {u"1",  u"2",  u"3",  u"4",  u"5",  u"6",  u"7",  u"8",
                                  u"9",  u"10", u"11", u"12", u"13", u"14", u"15", u"16",
                                  u"17", u"18", u"19", u"20", u"21", u"22", u"23", u"24"},
                        .initial = 0,
                        .member = "NumStr_V2019Y"}},
            .button = {.number = 2, .row = 8, .caption = u"Текст", .header = u"ТЕКСТ", .locksExecute = true},
            .run = runText};
}

} // namespace driver::commands
