#include "ean.h"

#include "controls.h"
#include "driver/input_conversion.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// A valid EAN-13 with its check digit, so the first run can succeed as it stands.
const char16_t sampleCode[] = u"4601234567893";

// The code lengths of EAN-8 and EAN-13. Every character counts, blanks and
// signs included.
bool hasEanLength(const std::u16string& code) {
    return code.size() == 8 || code.size() == 13;
}

// A rejected code gets an information box only: no log line, and the focus
// stays where the operator left it.
driver::InputCheck informOnly(std::function<bool()> passes, std::u16string message) {
    return {.passes = std::move(passes),
            .message = std::move(message),
            .box = driver::BoxKind::Information,
            .logLine = false,
            .focus = {}};
}

} // namespace

TEanFrame::TEanFrame(driver::CommandHost& host, QWidget* parent) : CommandFrame(host, "EanFrame", parent) {
    using namespace frames;
    Label2 = addLabel(this, "Label2", 16, 23, QStringLiteral("Текст:"));
    Edit1 = addEdit(this, "Edit1", QRect(16, 42, 169, 21), QString::fromUtf16(sampleCode), 33);
    frames::setTabOrder({Button1, Edit1});
}

void TEanFrame::Button1Click() {
    const auto code = frames::textOf(Edit1);
    driver::Command command("PrintEan", driver::ErrorReport::Full);
    // Any non-zero value is a failure here, 256 included.
    command.resultTest = driver::ResultTest::WholeValue;
    command.checks.push_back(informOnly([&] { return hasEanLength(code); },
                                        u"Длина введеной строки не соответствует длине кода EAN!"));
    // The number itself is not used: the driver gets the text as typed.
    command.checks.push_back(informOnly(
        [&] {
            std::int64_t unused = 0;
            return driver::ParseInt64(code, unused);
        },
        u"Неккоректное значение EAN!"));
    command.putParameters = [&](driver::DriverObject& driver) {
        driver.put("Text", automation::Variant(code));
    };
    driver::runCommand(host, command);
}
