#include "emulator_component.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace emulator {
namespace {

using automation::Variant;
using namespace std::chrono_literals;

class ComponentTest : public ::testing::Test {
protected:
    TempFolder folder;
    std::vector<std::chrono::milliseconds> sleeps;
    std::unique_ptr<EmulatorComponent> component = std::make_unique<EmulatorComponent>(
        EmulatorComponent::Files{folder / "emulator.ini", folder / "state.txt", folder / "tape.txt"},
        std::make_unique<ManualClock>(fromCalendar({2024, 3, 5, 9, 30, 0})),
        ComponentHooks{[] { return 0; }, [] { return std::u16string(u"/x/drvtest_emulator.so"); },
                       [this](std::chrono::milliseconds d) { sleeps.push_back(d); }});
    std::map<std::string, MemberEntry> members = byName(component->members());

    static std::map<std::string, MemberEntry> byName(std::vector<MemberEntry> list) {
        std::map<std::string, MemberEntry> map;
        for (auto& m : list) {
            map.emplace(m.name, std::move(m));
        }
        return map;
    }
    std::int32_t call(const std::string& name) { return automation::toInt32(members.at(name).call()); }
};

TEST_F(ComponentTest, ServesEveryMemberTheBenchUses) {
    const struct {
        const char* name;
        bool get, put, call;
    } expected[] = {
        {"NamePort", true, true, false},
        {"SpeedPort", true, true, false},
        {"TimeOut", true, true, false},
        {"NumKKM", true, true, false},
        {"ShowPropPage", false, false, true},
        {"NameFileServer", true, false, false},
        {"VersionFileServer", true, false, false},
        {"GetDescriptionError", false, false, true},
        {"DescriptionError", true, false, false},
        {"GetLastErr", false, false, true},
        {"NameGoods", true, true, false},
        {"KolGoods", true, true, false},
        {"PriceGoods", true, true, false},
        {"Section", true, true, false},
        {"TaxGroup", true, true, false},
        {"IsMark", true, true, false},
        {"AttrRaschet", true, true, false},
        {"TypeRaschet", true, true, false},
        {"Sale", false, false, true},
        {"CashBack", false, false, true},
        {"CodeDiscount", true, true, false},
        {"StavkaDiscount", true, true, false},
        {"AttrDiscount", true, true, false},
        {"Discount", false, false, true},
        {"CodePay", true, true, false},
        {"SumPay", true, true, false},
        {"CloseCheckExt", false, false, true},
        {"OpenCheck", false, false, true},
        {"CancelCheck", false, false, true},
        {"AttrFont", true, true, false},
        {"NumStr_V2019Y", true, true, false},
        {"FlagTextReport", true, true, false},
        {"Text", true, true, false},
        {"PrintText", false, false, true},
        {"Sum", true, true, false},
        {"Deposit", false, false, true},
        {"Payment", false, false, true},
        {"TypeTelEmail", true, true, false},
        {"InputTelEmail", false, false, true},
        {"IsInn", true, true, false},
        {"Inn_V2019Y", true, true, false},
        {"InputInnClient", false, false, true},
        {"PrintEan", false, false, true},
        {"GetStateVx", false, false, true},
        {"ModeVx", true, false, false},
        {"ErrFpVx", true, false, false},
        {"ErrEklz", true, false, false},
        {"StateBatVx", true, false, false},
        {"CurDocVx", true, false, false},
        {"StateDocVx", true, false, false},
        {"DayKKM", true, false, false},
        {"MonKKM", true, false, false},
        {"YearKKM", true, false, false},
        {"HourKKM", true, false, false},
        {"MinKKM", true, false, false},
        {"LastSmen", true, false, false},
        {"InnVx", true, false, false},
        {"OpenSmen", false, false, true},
        {"PasswordOper", true, true, false},
        {"TypeReport", true, true, false},
        {"Reports", false, false, true},
        {"NumOper", true, false, false},
    };
    for (const auto& e : expected) {
        ASSERT_TRUE(members.count(e.name)) << e.name;
        const MemberEntry& m = members.at(e.name);
        EXPECT_EQ(static_cast<bool>(m.get), e.get) << e.name;
        EXPECT_EQ(static_cast<bool>(m.put), e.put) << e.name;
        EXPECT_EQ(static_cast<bool>(m.call), e.call) << e.name;
    }
    EXPECT_EQ(members.size(), std::size(expected));
}

TEST_F(ComponentTest, TheLineDelayFollowsTheSpeedAndIsOffByDefault) {
    EXPECT_EQ(lineDelay(19200), 150ms);
    EXPECT_EQ(lineDelay(115200), 133ms);
    EXPECT_EQ(lineDelay(1200), 463ms);

    members.at("Text").put(Variant(u"ОДНА СТРОКА"));
    ASSERT_EQ(call("PrintText"), 0);
    EXPECT_TRUE(sleeps.empty());

    Settings delayed = component->settings();
    delayed.lineDelay = true;
    ASSERT_TRUE(component->changeSettings(delayed));
    members.at("Text").put(Variant(std::u16string(40, u'X'))); // two lines
    ASSERT_EQ(call("PrintText"), 0);
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(sleeps[0], 300ms);
    members.at("OpenCheck").call(); // refused: no shift, nothing printed
    EXPECT_EQ(sleeps.size(), 1u);
}

TEST_F(ComponentTest, ChangedSettingsApplyAndPersist) {
    Settings changed = component->settings();
    changed.port = "COM5";
    changed.operatorPassword = 2468;
    ASSERT_TRUE(component->changeSettings(changed));
    EXPECT_EQ(automation::toText(members.at("NamePort").get()), u"COM5");
    EXPECT_EQ(loadSettings(folder / "emulator.ini"), changed);
}

TEST_F(ComponentTest, ShowPropPageAnswersWhatThePageReturns) {
    EXPECT_EQ(call("ShowPropPage"), 0);
    EXPECT_EQ(automation::toText(members.at("NameFileServer").get()), u"/x/drvtest_emulator.so");
}

TEST(ClockFromEnvironment, FixedTimeOrTheSystemClock) {
    ::setenv("DRVTEST_EMULATOR_CLOCK", "2031-12-31 23:59:58", 1);
    EXPECT_EQ(clockFromEnvironment()->now(), fromCalendar({2031, 12, 31, 23, 59, 58}));
    ::setenv("DRVTEST_EMULATOR_CLOCK", "tomorrow", 1);
    EXPECT_NE(dynamic_cast<SystemClock*>(clockFromEnvironment().get()), nullptr);
    ::unsetenv("DRVTEST_EMULATOR_CLOCK");
    EXPECT_NE(dynamic_cast<SystemClock*>(clockFromEnvironment().get()), nullptr);
}

} // namespace
} // namespace emulator
