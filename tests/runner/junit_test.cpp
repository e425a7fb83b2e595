#include "runner/junit.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(JUnitTest, XmlEscapedKeepsTextAndEscapesMarkup) {
    struct Case {
        std::string in;
        std::string out;
    };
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
    result.time = std::chrono::milliseconds(1500);
    return result;
}

TEST(JUnitTest, OneTestCasePerStepWithFailuresAndSkips) {
    runner::RunResult run;
    run.steps.push_back(step(1, "OpenSmen", true, ""));
    run.steps.push_back(step(2, "Sale", true, "expected success, but the driver reported error 3",
                             {u"Выполняем... Ждите...", u"Ошибка: (3) <нет> & всё"}));
    run.steps.push_back(step(3, "Close", true, "the automation failed"));
    run.steps.push_back(step(4, "State", false, "not run: an earlier automation failure ended the run"));
    std::ostringstream out;
    runner::writeJUnit(out, "shift & co", run);
    EXPECT_EQ(out.str(), R"(<?xml version="1.0" encoding="UTF-8"?>
<testsuites tests="4" failures="2" skipped="1" time="6.000000">
  <testsuite name="shift &amp; co" tests="4" failures="2" errors="0" skipped="1" time="6.000000">
    <testcase classname="shift &amp; co" name="step 1: OpenSmen" time="1.500000"/>
    <testcase classname="shift &amp; co" name="step 2: Sale" time="1.500000">
      <failure message="expected success, but the driver reported error 3"/>
      <system-out>Выполняем... Ждите...&#10;Ошибка: (3) &lt;нет&gt; &amp; всё&#10;</system-out>
    </testcase>
    <testcase classname="shift &amp; co" name="step 3: Close" time="1.500000">
      <failure message="the automation failed"/>
    </testcase>
    <testcase classname="shift &amp; co" name="step 4: State" time="1.500000">
      <skipped message="not run: an earlier automation failure ended the run"/>
    </testcase>
  </testsuite>
</testsuites>
)");
}

} // namespace
