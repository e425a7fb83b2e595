/*
 * Checks that tape layout measures text in characters, so Cyrillic lines fill the paper width
 * exactly, and that printed documents accumulate in one file.
 */
#include "tape.h"

#include "temp_folder.h"

#include <fstream>
#include <gtest/gtest.h>

namespace emulator {
namespace {

TEST(TapeText, CountsCharactersNotBytes) {
    // Each Cyrillic letter takes two bytes in UTF-8, so a byte count would give 8 here.
    EXPECT_EQ(textWidth("ИТОГ"), 4u);
    EXPECT_EQ(textWidth("A=Б"), 3u);
    EXPECT_EQ(leftChars("СДАЧА", 3), "СДА");
    EXPECT_EQ(leftChars("AB", 5), "AB");
}

TEST(TapeText, EveryLayoutIsExactlyOneLineWide) {
    for (const std::string& line :
         {padLine("ЧЕК"), padLine(std::string(40, 'x')), centerLine("ЧЕК"), centerLine(std::string(40, 'x')),
          splitLine("ИТОГ", "=100.00"), splitLine(std::string(40, 'x'), "=1.00"), splitLine("", "")}) {
        EXPECT_EQ(textWidth(line), tapeWidth) << line;
    }
}

TEST(TapeText, SplitLineKeepsTheAmountWhole) {
    const std::string line = splitLine("ОЧЕНЬ ДЛИННОЕ НАИМЕНОВАНИЕ ТОВАРА", "=12345.67");
    // The 33-character name gives way: the amount's 9 characters and a separating space leave it
    // at most 22 of 32.
    EXPECT_TRUE(line.ends_with(" =12345.67")) << line;
    EXPECT_EQ(splitLine("ИТОГ", "=5.00"), "ИТОГ" + std::string(tapeWidth - 4 - 5, ' ') + "=5.00");
}

TEST(TapeText, CenterAndWiden) {
    EXPECT_EQ(centerLine("AB"), std::string(15, ' ') + "AB" + std::string(15, ' '));
    EXPECT_EQ(widen("ЯX"), "Я X ");
}

TEST(TapeFileSink, AppendsLinesAcrossDocuments) {
    TempFolder folder;
    // The folder "sub" does not exist yet, so the tape has to create it.
    TapeFile tape(folder / "sub/tape.txt");
    tape.print({"первая", "вторая"});
    tape.print({"третья"});
    // The tape object is still alive here, so print must have handed its lines to the file before
    // returning.
    std::ifstream in(folder / "sub/tape.txt");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "первая\nвторая\nтретья\n");
}

} // namespace
} // namespace emulator
