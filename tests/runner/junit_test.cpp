/*
 * Checks the text of the JUnit XML that the runner writes. The tests build a RunResult by hand
 * from step(), pass it to writeJUnit with a string stream, and compare or search the resulting
 * text. Escaping and cutting are checked alone through xmlEscaped and cutText, and again as they
 * appear inside a report. The last test also hands its report to the external xmllint through a
 * temporary file, and is skipped where that tool does not run.
 */
#include "runner/junit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace {

TEST(JUnitTest, XmlEscapedKeepsTextAndEscapesMarkup) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Each byte of a broken sequence becomes a U+FFFD of its own, so C0 AF gives two marks and the
    // surrogate ED A0 80 gives three. EF BF BF is well-formed UTF-8 for U+FFFF, but XML does not
    // allow that character, and it too gives one mark per byte. The literal with \x01 is split
    // because the escape would otherwise take the following b as another hex digit. "nul\0x" needs
    // its length because a plain C string would end at the NUL.
    const Case cases[] = {
        {"plain", "plain"},
        {"Ошибка: (3) нет <бумаги> & \"всё\" 'тут'",
         "Ошибка: (3) нет &lt;бумаги&gt; &amp; &quot;всё&quot; &apos;тут&apos;"},
        {"a\nb\tc\rd", "a&#10;b&#9;c&#13;d"},
        // XML 1.0 cannot carry these at all, escaped or not.
        {std::string("a\x01"
                     "b\x1f"
                     "c",
                     5),
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"
         "c"},
        {std::string("nul\0x", 5), "nul\xEF\xBF\xBDx"},
        // Broken UTF-8: a lone continuation byte, a cut sequence, an overlong form, a surrogate.
        {"a\x80z", "a\xEF\xBF\xBDz"},
        {"\xD0", "\xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xEF\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runner::xmlEscaped(c.in), c.out) << c.in;
}

runner::StepResult step(std::size_t number, std::string command, bool ran, std::string unmet,
                        std::vector<std::u16string> log = {}) {
    runner::StepResult result;
    result.number = number;
    result.command = std::move(command);
    result.ran = ran;
    result.unmet = std::move(unmet);
    result.record.log = std::move(log);
    // The extra 400 microseconds show that totals are summed before rounding: one step prints
    // 1.500, but three make 4.5012 seconds and print 4.501, where adding the rounded values would
    // give 4.500.
    result.time = std::chrono::microseconds(1'500'400);
    return result;
}

TEST(JUnitTest, OneTestCasePerStepWithFailuresErrorsAndSkips) {
    runner::RunResult run;
    run.steps.push_back(step(1, "OpenSmen", true, ""));
    run.steps.push_back(step(2, "Sale", true, "expected success, but the driver reported error 3",
                             {u"Выполняем... Ждите...", u"Ошибка: (3) <нет> & всё"}));
    run.steps.push_back(step(3, "Close", true, "the automation failed (Close: 0x80020009)"));
    run.steps.back().endedRun = true;
    run.steps.push_back(step(4, "State", false, "not run: the run ended at step 3"));
    // step() puts the same time into each result, so the step that did not run has to be cleared
    // by hand; otherwise the total would be 6.0016 seconds instead of 4.5012.
    run.steps.back().time = {};
    std::ostringstream out;
    // This overload takes the suite name as an argument. The run has no file and no properties, so
    // no place stands before the failure text, no properties element is written, and the error of
    // step 3, which has no log either, closes without a body.
    runner::writeJUnit(out, "shift & co", run);
    EXPECT_EQ(out.str(), R"xml(<?xml version="1.0" encoding="UTF-8"?>
<testsuites tests="4" failures="1" errors="1" time="4.501">
  <testsuite name="shift &amp; co" tests="4" failures="1" errors="1" skipped="1" time="4.501">
    <testcase classname="shift &amp; co" name="step 1: OpenSmen" time="1.500"/>
    <testcase classname="shift &amp; co" name="step 2: Sale" time="1.500">
      <failure message="expected success, but the driver reported error 3">expected success, but the driver reported error 3&#10;Выполняем... Ждите...&#10;Ошибка: (3) &lt;нет&gt; &amp; всё&#10;</failure>
      <system-out>Выполняем... Ждите...&#10;Ошибка: (3) &lt;нет&gt; &amp; всё&#10;</system-out>
    </testcase>
    <testcase classname="shift &amp; co" name="step 3: Close" time="1.500">
      <error message="the automation failed (Close: 0x80020009)"/>
    </testcase>
    <testcase classname="shift &amp; co" name="step 4: State" time="0.000">
      <skipped message="not run: the run ended at step 3"/>
    </testcase>
  </testsuite>
</testsuites>
)xml");
}

// A failure tells where its step is written and what the driver said; the
// suite names its file and the device; control characters of outside text
// show escaped rather than as a replacement character.
TEST(JUnitTest, AFailureCarriesItsPlaceItsReasonAndItsLogAndTheSuiteItsProperties) {
    runner::RunResult run;
    run.suite = "kassa-2: shop/shift";
    run.file = "shop/shift.json";
    run.properties = {
        {"file", "shop/shift.json"}, {"label", "kassa-2"}, {"connection", "{\"port\": \"COM3\"}"}};
    run.steps.push_back(step(1, "Sale", true,
                             "expected success, but the driver reported error 3 \"Нет бумаги\"",
                             {u"Выполняем... Ждите...", u"Ошибка: (3) Нет бумаги"}));
    run.steps.back().line = 12;
    run.steps.back().name = "bell\x07 and \x1b[31mred";
    // There is no log here, but the run has a file, so the error element gets a body with the
    // place shop/shift.json:14, unlike the empty one in the test above.
    run.steps.push_back(step(2, "Close", true, "the automation failed (Close: 0x80020009)"));
    run.steps.back().endedRun = true;
    run.steps.back().line = 14;
    std::ostringstream out;
    runner::writeJUnit(out, std::vector<runner::RunResult>{run});
    EXPECT_EQ(out.str(), R"xml(<?xml version="1.0" encoding="UTF-8"?>
<testsuites tests="2" failures="1" errors="1" time="3.001">
  <testsuite name="kassa-2: shop/shift" tests="2" failures="1" errors="1" skipped="0" time="3.001">
    <properties>
      <property name="file" value="shop/shift.json"/>
      <property name="label" value="kassa-2"/>
      <property name="connection" value="{&quot;port&quot;: &quot;COM3&quot;}"/>
    </properties>
    <testcase classname="kassa-2: shop/shift" name="step 1: bell\x07 and \x1B[31mred" time="1.500">
      <failure message="expected success, but the driver reported error 3 &quot;Нет бумаги&quot;">shop/shift.json:12: expected success, but the driver reported error 3 &quot;Нет бумаги&quot;&#10;Выполняем... Ждите...&#10;Ошибка: (3) Нет бумаги&#10;</failure>
      <system-out>Выполняем... Ждите...&#10;Ошибка: (3) Нет бумаги&#10;</system-out>
    </testcase>
    <testcase classname="kassa-2: shop/shift" name="step 2: Close" time="1.500">
      <error message="the automation failed (Close: 0x80020009)">shop/shift.json:14: the automation failed (Close: 0x80020009)&#10;</error>
    </testcase>
  </testsuite>
</testsuites>
)xml");
}

TEST(JUnitTest, CaseNamesSortInTheOrderTheStepsRan) {
    runner::RunResult run;
    run.suite = "day";
    // Twelve steps force two-digit numbers: without the padding, "step 10" would sort before "step
    // 2".
    for (std::size_t number = 1; number <= 12; ++number)
        run.steps.push_back(step(number, "Sale", true, ""));
    run.steps[9].name = "sale of bread";
    auto cleanup = step(1, "Cancel", true, "");
    // The cleanup carries the number 1 of its own, yet its case is named step 13: the count goes
    // on after the 12 ordinary steps, which keeps it last when the names are sorted.
    cleanup.finallyStep = true;
    run.steps.push_back(cleanup);
    std::ostringstream out;
    runner::writeJUnit(out, std::vector<runner::RunResult>{run, run});
    std::vector<std::string> names;
    const std::string text = out.str();
    for (auto at = text.find("<testcase "); at != std::string::npos; at = text.find("<testcase ", at + 1)) {
        // The leading space keeps the search from matching the end of classname=", and 7 is the
        // length of the searched text, so start lands on the first character of the name.
        const auto start = text.find(" name=\"", at) + 7;
        names.push_back(text.substr(start, text.find('"', start) - start));
    }
    ASSERT_EQ(names.size(), 2 * 13u);
    EXPECT_EQ(names[1], "step 02: Sale");
    EXPECT_EQ(names[9], "step 10: sale of bread");
    EXPECT_EQ(names[12], "step 13: finally: Cancel");
    EXPECT_TRUE(std::is_sorted(names.begin(), names.begin() + 13));
    EXPECT_NE(text.find("<testsuites tests=\"26\" failures=\"0\" errors=\"0\""), std::string::npos) << text;
}

TEST(JUnitTest, CutTextKeepsWholeCharactersAndSaysWhatWasCut) {
    const std::string mark = " not shown; a trace (--trace) keeps the whole text]";
    struct Case {
        std::string in;
        std::size_t limit;
        std::string out;
    };
    // The limit counts the bytes of kept text, and the mark comes on top, so a cut result can be
    // longer than the limit. For "жжж" with limit 3, the second letter would end at byte 4, so 2
    // of the 6 bytes stay and 4 are reported as cut. A first character that does not fit leaves
    // just the mark.
    const Case cases[] = {
        {"abc", 3, "abc"},
        {"abcd", 3, "abc\xE2\x80\xA6 [1 more byte" + mark},
        {"", 0, ""},
        // Two bytes a letter: a limit inside one keeps the letter before it.
        {"жжж", 3, "ж\xE2\x80\xA6 [4 more bytes" + mark},
        {"жжж", 4, "жж\xE2\x80\xA6 [2 more bytes" + mark},
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 7, "\xF0\x9F\x98\x80\xE2\x80\xA6 [4 more bytes" + mark},
        {"\xF0\x9F\x98\x80", 2, "\xE2\x80\xA6 [4 more bytes" + mark},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runner::cutText(c.in, c.limit), c.out) << c.in << " at " << c.limit;
}

// A driver's description of fifty megabytes and a by-reference text of
// twenty million characters: the report stays small, and an XML reader
// takes it without being told to allow huge texts.
TEST(JUnitTest, HugeTextsAreCutSoThatEveryXmlReaderTakesTheReport) {
    if (std::system("xmllint --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xmllint is not installed (libxml2-utils)";
    std::string description;
    description.reserve(50u << 20);
    while (description.size() < (50u << 20))
        description += "Ошибка <&> \"бумага\" ";
    runner::RunResult run;
    run.suite = "huge";
    run.steps.push_back(step(1, "Sale", true, "expected success, but: " + description));
    run.steps.push_back(step(2, "Close", true, "the automation failed: " + description,
                             {u"Text → " + std::u16string(20'000'000, u'Ж')}));
    run.steps.back().endedRun = true;
    description = {};
    std::ostringstream out;
    runner::writeJUnit(out, std::vector<runner::RunResult>{run});
    const std::string report = out.str();
    EXPECT_LT(report.size(), 1u << 20);
    EXPECT_NE(report.find(" more bytes not shown; a trace (--trace) keeps the whole text]\"/>"),
              std::string::npos);
    // The output is cut at the limit or up to three bytes before it (not in
    // a letter), and the cut counts what is left out.
    const std::size_t outputBytes = std::string("Text → ").size() + 2 * 20'000'000 + 1;
    const auto start = report.find("<system-out>") + std::string("<system-out>").size();
    const auto cut = report.find("\xE2\x80\xA6 [", start);
    ASSERT_NE(cut, std::string::npos);
    // Bytes of the report can be compared with bytes of the log here because nothing in the kept
    // part needs escaping.
    const std::size_t kept = cut - start;
    EXPECT_LE(kept, runner::maxJUnitTextBytes);
    EXPECT_GE(kept + 3, runner::maxJUnitTextBytes);
    EXPECT_EQ(report.substr(cut - 2, 2), "Ж");
    // The ellipsis takes 3 bytes and " [" takes 2, so the number begins 5 bytes after the cut.
    EXPECT_EQ(report.substr(cut + 5, report.find(' ', cut + 5) - cut - 5),
              std::to_string(outputBytes - kept));

    const auto file = std::filesystem::temp_directory_path() /
                      ("drvtest-huge-junit-" + std::to_string(::getpid()) + ".xml");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before xmllint opens it.
    std::ofstream(file, std::ios::binary) << report;
    const int checked = std::system(("xmllint --noout '" + file.string() + "'").c_str());
    std::filesystem::remove(file);
    EXPECT_EQ(checked, 0);
}

} // namespace
