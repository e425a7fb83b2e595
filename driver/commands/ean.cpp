// Prints an EAN barcode from the code the operator types.
#include "entries.h"

#include "driver/input_conversion.h"

namespace driver::commands {

namespace {

// A valid EAN-13 with its check digit, so the first run can succeed as it stands.
constexpr std::u16string_view sampleCode = u"4601234567893";

// The code lengths of EAN-8 and EAN-13. Every character counts, blanks and
// signs included.
bool hasEanLength(const std::u16string& code) {
    return code.size() == 8 || code.size() == 13;
}

// A rejected code gets an information box only: no log line, and the focus
// stays where the operator left it.
InputCheck informOnly(std::function<bool()> passes, std::u16string message) {
    return {.passes = std::move(passes),
            .message = std::move(message),
            .box = BoxKind::Information,
            .logLine = false,
            .focus = {}};
}

Outcome runEan(CommandHost& host, const FrameEntries& entries) {
    const auto& code = entries.text("Edit1");
    Command command("PrintEan", ErrorReport::Full);
    // Any non-zero value is a failure here, 256 included.
    command.resultTest = ResultTest::WholeValue;
    command.checks.push_back(informOnly([&] { return hasEanLength(code); },
                                        u"Длина введеной строки не соответствует длине кода EAN!"));
    // The number itself is not used: the driver gets the text as typed.
    command.checks.push_back(informOnly(
        [&] {
            std::int64_t unused = 0;
            return ParseInt64(code, unused);
        },
        u"Неккоректное значение EAN!"));
    command.putParameters = [&](DriverObject& driver) { driver.put("Text", automation::Variant(code)); };
    return runCommand(host, command);
}

} // namespace

CatalogueEntry ean() {
    return {.unit = "Ean",
            .alias = "ean",
            .method = "PrintEan",
            .fields = {{.control = "Edit1",
                        .kind = FieldKind::Text,
                        .meaning = u"текст: код EAN-8 или EAN-13 (the code)",
                        .name = "code",
                        .caption = u"Текст:",
                        .initial = std::u16string(sampleCode),
                        .maxLength = 33,
                        .member = "Text"}},
            .button =
                {.number = 15, .row = 7, .caption = u"Печать EAN", .header = u"Печать EAN", .extraCode = 17},
            .run = runEan};
}

} // namespace driver::commands
