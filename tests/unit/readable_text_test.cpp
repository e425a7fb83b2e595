/*
 * Checks how a long text is shortened for the screen while its whole goes to a second stream.
 * readableText returns what is shown and writes to the stream it is given, here a string stream,
 * so both halves of the result can be compared. Lengths are counted in UTF-16 units, and the tests
 * sit on the limit, far above it and across a surrogate pair.
 */
#include "driver/readable_text.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using driver::readableLength;
using driver::readableText;

TEST(ReadableText, ShortTextsAreShownWholeAndNothingGoesAside) {
    // The third text is exactly readableLength units long: the limit itself still counts as short.
    for (const std::u16string& text :
         {std::u16string(), std::u16string(u"Ошибка 5"), std::u16string(readableLength, u'ж')}) {
        std::ostringstream aside;
        EXPECT_EQ(readableText(text, aside), text);
        EXPECT_TRUE(aside.str().empty());
    }
}

TEST(ReadableText, ALongTextIsCutAndGoesWholeAside) {
    const std::u16string text = std::u16string(readableLength, u'x') + std::u16string(999'000, u'я');
    std::ostringstream aside;
    const std::u16string shown = readableText(text, aside);
    EXPECT_EQ(shown.substr(0, readableLength), text.substr(0, readableLength));
    EXPECT_EQ(shown.substr(readableLength), u"… [999000 more characters on standard error]");
    // The whole text, as UTF-8 ('я' takes two bytes), on a line of its own.
    EXPECT_NE(aside.str().find(std::string(readableLength, 'x') + "яяя"), std::string::npos);
    EXPECT_EQ(aside.str().size(),
              std::string("drvtest: the whole text of a message cut for the screen:\n").size() +
                  readableLength + 2 * 999'000 + 1);
}

TEST(ReadableText, TheCutNeverSplitsASurrogatePair) {
    // A character outside the BMP straddles the cut.
    const std::u16string text = std::u16string(readableLength - 1, u'a') + u"😀" + std::u16string(10, u'b');
    std::ostringstream aside;
    const std::u16string shown = readableText(text, aside);
    // The pair fills units readableLength and readableLength + 1, so the cut moves back by one
    // unit. The rest is then 2 units of the pair plus 10 letters, the 12 that the note reports.
    EXPECT_EQ(shown.substr(0, readableLength), std::u16string(readableLength - 1, u'a') + u"…");
    EXPECT_NE(shown.find(u"[12 more characters"), std::u16string::npos) << shown.size();
}

} // namespace
