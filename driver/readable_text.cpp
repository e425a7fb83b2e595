/*
 * Shortens text too long for the screen, writing the complete text to the stream before returning
 * the cut version.
 */
#include "readable_text.h"

#include "automation/variant.h"

namespace driver {

std::u16string readableText(std::u16string_view text, std::ostream& whole) {
    if (text.size() <= readableLength) {
        return std::u16string(text);
    }
    // Never end the shown part inside a surrogate pair.
    std::size_t shown = readableLength;
    // With 2500 code units the note says 500 more; if unit 1999 is a high surrogate, 1999 are
    // shown and 501 counted.
    if (text[shown - 1] >= 0xD800 && text[shown - 1] <= 0xDBFF) {
        --shown;
    }
    whole << "drvtest: the whole text of a message cut for the screen:\n" << automation::toUtf8(text) << '\n';
    const auto more = std::to_string(text.size() - shown);
    return std::u16string(text.substr(0, shown)) + u"… [" + std::u16string(more.begin(), more.end()) +
           u" more characters on standard error]";
}

} // namespace driver
