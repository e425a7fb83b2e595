/*
 * Runs an emulator component the way a bench does: values are put into named members, commands are
 * called by name, and answers are read back through the same table. The fixture gives the
 * component its own files in a temporary folder, a clock that stands still, and hooks that answer
 * fixed values or note the requested sleep. The tests then compare what the members answer with
 * the tape and settings files on disk. The rules for the settings folder and for the clock taken
 * from the environment are tested without the fixture.
 */
#include "emulator_component.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <unistd.h>

namespace emulator {
namespace {

using automation::Variant;
using namespace std::chrono_literals;

// The order of the fields matters: the folder must exist before the component gets its paths, the
// list of sleeps before the hook that fills it, and the component before the table taken from it.
// They are destroyed in reverse, so the table goes before the component it came from.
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

    // Takes the list by value so that the entries can be moved out. The key is copied from the
    // name before the entry itself is moved, because a pair builds its first half first.
    static std::map<std::string, MemberEntry> byName(std::vector<MemberEntry> list) {
        std::map<std::string, MemberEntry> map;
        for (auto& m : list) {
            map.emplace(m.name, std::move(m));
        }
        return map;
    }
    // An unknown name makes at() throw, which fails the test instead of passing for an error
    // number.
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
        {"LastDocumentLines", true, false, false},
    };
    for (const auto& e : expected) {
        // Checked with ASSERT first, since at() below would throw for a missing name and the
        // message would not say which one.
        ASSERT_TRUE(members.count(e.name)) << e.name;
        const MemberEntry& m = members.at(e.name);
        EXPECT_EQ(static_cast<bool>(m.get), e.get) << e.name;
        EXPECT_EQ(static_cast<bool>(m.put), e.put) << e.name;
        EXPECT_EQ(static_cast<bool>(m.call), e.call) << e.name;
    }
    // The loop has found each expected name, so equal counts mean that the table serves nothing
    // beyond this list. A new member has to be added above, with its access.
    EXPECT_EQ(members.size(), std::size(expected));
}

// The tape file's text from byte `from` on, its lines joined by "\n".
std::u16string tapeFrom(const std::filesystem::path& tape, std::size_t from) {
    // Binary mode keeps the bytes as they are on disk, so an offset from tapeSize() cuts at the
    // same place here.
    std::ifstream in(tape, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The start is held to the text's size because substr() throws when it lies beyond the end.
    std::string part = all.substr(std::min(from, all.size()));
    // Just the last line's end is dropped; those between lines stay, which is the form
    // LastDocumentLines answers in.
    if (!part.empty() && part.back() == '\n') {
        part.pop_back();
    }
    return automation::fromUtf8(part);
}

std::size_t tapeSize(const std::filesystem::path& tape) {
    std::error_code error;
    const auto size = std::filesystem::file_size(tape, error);
    // A tape that does not exist yet counts as empty, so a mark can be taken before anything is
    // printed.
    return error ? 0 : static_cast<std::size_t>(size);
}

TEST_F(ComponentTest, LastDocumentLinesAnswersWhatTheTapeGotForTheLastDocument) {
    const auto lastDocument = [this] { return automation::toText(members.at("LastDocumentLines").get()); };
    const auto tape = folder / "tape.txt";
    EXPECT_EQ(lastDocument(), u"") << "before any document";

    ASSERT_EQ(call("OpenSmen"), 0);
    // A receipt with a sale and a payment.
    std::size_t mark = tapeSize(tape);
    // The mark was taken after the shift's opening report, so that report must not appear in the
    // receipt's text.
    ASSERT_EQ(call("OpenCheck"), 0);
    members.at("NameGoods").put(Variant(u"ХЛЕБ"));
    // The quantity is in thousandths and the price in kopecks: 1000 and 4550 make one piece at
    // 45.50. The 50.00 paid in cash below covers it and leaves 4.50 of change.
    members.at("KolGoods").put(Variant(std::int32_t{1000}));
    members.at("PriceGoods").put(Variant(std::int32_t{4550}));
    members.at("TypeRaschet").put(Variant(std::int32_t{4}));
    ASSERT_EQ(call("Sale"), 0);
    members.at("CodePay").put(Variant(std::int32_t{0}));
    members.at("SumPay").put(Variant(std::int32_t{5000}));
    ASSERT_EQ(call("CloseCheckExt"), 0);
    const auto receipt = lastDocument();
    EXPECT_EQ(receipt, tapeFrom(tape, mark));
    EXPECT_NE(receipt.find(u"ХЛЕБ"), std::u16string::npos);
    EXPECT_NE(receipt.find(u"\n"), std::u16string::npos) << "one text, a line a line";
    EXPECT_NE(receipt.back(), u'\n');

    // A text document in the wide font, as printed.
    mark = tapeSize(tape);
    members.at("AttrFont").put(Variant(std::int32_t{1}));
    members.at("Text").put(Variant(u"ИТОГО"));
    ASSERT_EQ(call("PrintText"), 0);
    EXPECT_EQ(lastDocument(), tapeFrom(tape, mark));
    // The wide font puts a space after each character, so five letters take ten columns before the
    // line is padded to its full width.
    EXPECT_EQ(lastDocument(), automation::fromUtf8(padLine("И Т О Г О ")));

    // A report: every line of it, and a state query after it changes nothing.
    mark = tapeSize(tape);
    members.at("PasswordOper").put(Variant(std::int32_t{defaultOperatorPassword}));
    members.at("TypeReport").put(Variant(std::int32_t{0}));
    ASSERT_EQ(call("Reports"), 0);
    ASSERT_EQ(call("GetStateVx"), 0);
    const auto report = lastDocument();
    EXPECT_EQ(report, tapeFrom(tape, mark));
    EXPECT_NE(report.find(u"ОТЧЕТ БЕЗ ГАШЕНИЯ"), std::u16string::npos);
}

TEST_F(ComponentTest, TheLineDelayFollowsTheSpeedAndIsOffByDefault) {
    // A slower port waits longer, but not in proportion: 1200 is sixteen times slower than 19200,
    // yet a line takes about three times as long, 463 ms against 150.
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
    // The wait is asked for once per command, for its lines together: two lines at 150 ms each,
    // the figure for speed 19200, make one sleep of 300 ms. The hook only notes it, so the test
    // itself does not wait.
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
    // The file is read afresh and compared whole, so the fields that were not edited must have
    // been kept as well.
    EXPECT_EQ(loadSettings(folder / "emulator.ini"), changed);
}

TEST_F(ComponentTest, ShowPropPageAnswersWhatThePageReturns) {
    // The 0 comes from the fixture's page hook, and the file name below from its module path hook;
    // no page is shown.
    EXPECT_EQ(call("ShowPropPage"), 0);
    EXPECT_EQ(automation::toText(members.at("NameFileServer").get()), u"/x/drvtest_emulator.so");
}

// The settings folder follows the data folder's rule: a folder another
// user owns or others can write to (anyone could have put the settings
// there) is not used, and every command, the state query included, fails
// with error 5 naming it, until the folder is the owner's alone again.
TEST(ComponentSettingsFolder, OthersHandsInItFailEveryCommandUntilItIsTheOwnersAgain) {
    namespace fs = std::filesystem;
    TempFolder folder;
    const fs::path config = folder / "config";
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::function<void()> mend;
        const char* says;
    };
    // The permissions are captured by value because the returned function outlives this call; the
    // folder's path is captured by reference and is declared before the table that uses it.
    const auto chmod = [&](fs::perms perms) { return [&config, perms] { fs::permissions(config, perms); }; };
    std::vector<Case> cases = {
        {"others can write to it", chmod(fs::perms::owner_all | fs::perms::others_write),
         chmod(fs::perms::owner_all), "могут писать другие пользователи"},
        {"its group can write to it", chmod(fs::perms::owner_all | fs::perms::group_write),
         chmod(fs::perms::owner_all), "могут писать другие пользователи"},
        {"a file in its place",
         [&] {
             // The folder is moved aside and not deleted, so its emulator.ini is still there when
             // the mend step puts it back.
             fs::rename(config, folder / "config.kept");
             std::ofstream(config) << "not a folder";
         },
         [&] {
             fs::remove(config);
             fs::rename(folder / "config.kept", config);
         },
         "недоступна"},
    };
    if (::geteuid() == 0) {
        // Giving a folder to another user takes root, so this case joins the table only then. The
        // mend step returns it to user 0, the one the test runs as.
        cases.push_back({"another user owns it", [&] { ASSERT_EQ(::chown(config.c_str(), 65534, 65534), 0); },
                         [&] { ASSERT_EQ(::chown(config.c_str(), 0, 0), 0); },
                         "принадлежит другому пользователю"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(config);
        fs::permissions(config, fs::perms::owner_all);
        // The paper-out fault shows whether this file was read: OpenSmen answers 2 with it and
        // would succeed on the default settings. As OpenSmen succeeds in no case, none leaves an
        // open shift in the state file they share.
        std::ofstream(config / "emulator.ini", std::ios::trunc) << "[device]\nfault=paper-out\n";
        c.spoil();
        // Built after the folder is spoiled, so the component meets the bad folder from its start.
        EmulatorComponent component(
            EmulatorComponent::Files{config / "emulator.ini", folder / "state.txt", folder / "tape.txt"},
            std::make_unique<ManualClock>(fromCalendar({2024, 3, 5, 9, 30, 0})), ComponentHooks{});
        std::map<std::string, MemberEntry> members;
        for (auto& m : component.members()) {
            members.emplace(m.name, std::move(m));
        }
        const auto call = [&](const char* name) { return automation::toInt32(members.at(name).call()); };
        const auto description = [&] {
            return automation::toUtf8(automation::toText(members.at("DescriptionError").get()));
        };

        EXPECT_EQ(call("GetStateVx"), 5);
        EXPECT_NE(description().find(config.string()), std::string::npos) << description();
        EXPECT_NE(description().find(c.says), std::string::npos) << description();
        EXPECT_EQ(call("OpenSmen"), 5) << "not silently run on the default settings";
        EXPECT_EQ(ComponentPageModel(component).health(), SettingsPageModel::Health::Unavailable);

        c.mend();
        // The same component object is used on purpose of the check: it must look at the folder
        // again on a later command, without being built anew.
        EXPECT_EQ(call("OpenSmen"), 2) << "the settings are read once the folder is the owner's: paper out";
        // Paper out stops printing commands but not the state query, so 0 here goes together with
        // the 2 above.
        EXPECT_EQ(call("GetStateVx"), 0);
        EXPECT_EQ(ComponentPageModel(component).health(), SettingsPageModel::Health::Sound);
        fs::remove_all(config);
    }
}

TEST(ClockFromEnvironment, FixedTimeOrTheSystemClock) {
    ::setenv("DRVTEST_EMULATOR_CLOCK", "2031-12-31 23:59:58", 1);
    // The text is read as a local calendar time, and the clock stands at exactly that second.
    EXPECT_EQ(clockFromEnvironment()->now(), fromCalendar({2031, 12, 31, 23, 59, 58}));
    ::setenv("DRVTEST_EMULATOR_CLOCK", "tomorrow", 1);
    // A value that is not a time falls back to the system clock, as does the unset variable below;
    // neither is an error.
    EXPECT_NE(dynamic_cast<SystemClock*>(clockFromEnvironment().get()), nullptr);
    ::unsetenv("DRVTEST_EMULATOR_CLOCK");
    EXPECT_NE(dynamic_cast<SystemClock*>(clockFromEnvironment().get()), nullptr);
}

} // namespace
} // namespace emulator
