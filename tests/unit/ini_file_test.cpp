/*
 * Checks an ini parser that keeps the text it read: parse() builds the object, set() and
 * removeIf() edit its lines, and text() gives the whole file back. The editing tests compare
 * complete output strings, so a lost comment, blank line or line ending shows. The last test reads
 * damaged input, where problems() lists the bad lines while value() still serves the good ones.
 */
#include "platform/files/ini_file.h"

#include <gtest/gtest.h>

namespace {

using files::IniFile;

TEST(IniFile, UntouchedTextIsWrittenBackAsRead) {
    const std::string text =
        "# the user's notes\n\n[components]\n; kept\nB.Id = /b.so\nA.Id=/a.so\n\n[other]\nx = 1\n";
    EXPECT_EQ(IniFile::parse(text).text(), text);
    const std::string crlf = "# notes\r\n[s]\r\nk = v\r\n";
    EXPECT_EQ(IniFile::parse(crlf).text(), crlf);
    // The three leading bytes are a UTF-8 byte order mark; if it were kept as text, the first line
    // would not begin with '[' and section s would not be found.
    EXPECT_EQ(IniFile::parse("\xEF\xBB\xBF[s]\r\nk = v\r\n").value("s", "k"), "v");
}

TEST(IniFile, SetChangesInPlaceOrAddsAtTheEndOfTheSection) {
    IniFile ini = IniFile::parse("# top\n[a]\n# about one\none = 1\n\n[b]\ntwo = 2\n");
    // Section and key match without regard to case, and the entry's line takes the new spelling
    // ONE.
    ini.set("A", "ONE", "uno");
    ini.set("a", "three", "3");
    ini.set("c", "four", "4");
    EXPECT_EQ(ini.text(), "# top\n[a]\n# about one\nONE = uno\nthree = 3\n\n[b]\ntwo = 2\n\n[c]\nfour = 4\n");
    EXPECT_EQ(ini.value("a", "one"), "uno");
    EXPECT_EQ(ini.value("b", "one"), std::nullopt);
    IniFile empty;
    empty.set("s", "k", "v");
    EXPECT_EQ(empty.text(), "[s]\nk = v\n");
}

TEST(IniFile, RemoveIfTouchesOnlyItsSection) {
    IniFile ini = IniFile::parse("[a]\n# keep me\nx = 1\ny = 2\n[b]\nx = 1\n");
    EXPECT_EQ(ini.removeIf("a", [](const IniFile::Entry& e) { return e.value == "1"; }), 1u);
    EXPECT_EQ(ini.text(), "[a]\n# keep me\ny = 2\n[b]\nx = 1\n");
}

TEST(IniFile, LinesThatDoNotReadAreNotedWithTheirNumbers) {
    // The NUL is added as a char, because a string built from a literal would end at it.
    const std::string text =
        std::string("[s]\nok = 1\n[open\nno equals\n= nokey\nOK = twice\nnul = a") + '\0' + "b\nlast = 9\n";
    const IniFile ini = IniFile::parse(text, {"ProgID", "module path"});
    const std::vector<std::pair<int, std::string>> expected = {
        {3, "section header without a closing ']'"},
        {4, "expected \"ProgID = module path\""},
        {5, "entry without a ProgID"},
        {6, "\"OK\" listed twice (first on line 2)"},
        {7, "NUL character in the line"},
    };
    ASSERT_EQ(ini.problems().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(ini.problems()[i].line, expected[i].first);
        EXPECT_EQ(ini.problems()[i].what, expected[i].second);
    }
    // What reads is still there, for a lenient reader.
    EXPECT_EQ(ini.value("s", "ok"), "1");
    EXPECT_EQ(ini.value("s", "last"), "9");
}

} // namespace
