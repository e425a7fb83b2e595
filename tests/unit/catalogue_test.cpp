/*
 * Runs the driver's command catalogue against a scripted component and checks what reaches that
 * component and what the user would see. RecordingHost stands in for the window: a test builds
 * one, scripts answers or failures, runs a catalogue entry with the entries of its frame, and then
 * compares the recorded calls, locks, boxes, log and report lines. Two parameterized tables cover
 * successful commands and rejected inputs, and separate tests cover the state report, failures and
 * the catalogue's own consistency. The script is shared state that each new host resets, so the
 * scripting has to come after the host. The bench settings tests change the process environment
 * and put it back.
 */
#include "scripted_client.h"

#include "automation/object_factory.h"
#include "driver/bench_settings.h"
#include "driver/catalogue.h"
#include "driver/commands/text.h"
#include "driver/messages.h"
#include "driver/state_report.h"
#include "driver/trace_secrets.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

using automation::Variant;
using driver::BoxKind;
using driver::FieldKind;
using driver::FieldValue;
using driver::FrameEntries;
using driver::Outcome;

namespace {

// The kind numbers as the component receives them, written as plain literals. byRef is added with
// a bitwise or, so vtI4 | byRef is 0x4003.
constexpr std::uint16_t vtI4 = 3;
constexpr std::uint16_t vtBstr = 8;
constexpr std::uint16_t vtUi1 = 17;
constexpr std::uint16_t vtI8 = 20;
constexpr std::uint16_t byRef = 0x4000;

// A headless window stand-in that records what a command does to it.
class RecordingHost : public driver::CommandHost,
                      public driver::CommandOutput,
                      public driver::CommandScreen,
                      public driver::OperationLog {
public:
    // The script is shared by all hosts, so it is reset before the new driver object is created.
    // Tests therefore build the host first and only then set results or failures, and they read
    // the recorded calls before building another one.
    RecordingHost() {
        scripted::control().reset();
        factory_ = automation::makeDefaultObjectFactory();
        driver_ = std::make_unique<driver::DriverObject>(factory_->create("DrvTest.Scripted"));
    }

    driver::DriverObject& driver() override { return *driver_; }
    driver::TCOM& connection() override { return settings; }
    // One object plays output, screen and log, so whatever a command does through any of these
    // interfaces ends up in the members below.
    driver::CommandOutput& output() override { return *this; }
    driver::CommandScreen& screen() override { return *this; }
    driver::OperationLog& log() override { return *this; }
    // Keeps the whole sequence and not just the last state: {false, true} is a lock that was
    // released, {false} one that was left in place.
    void SetCommandsEnabled(bool enabled) override { locks.push_back(enabled); }
    void commandStarted() override {}
    void commandFinished() override {}
    void showMessage(BoxKind kind, std::u16string_view text) override {
        // A string_view owns nothing, so the text is copied to stay valid after the command has
        // returned.
        boxes.push_back({kind, std::u16string(text)});
    }
    void closeMainWindow() override { closed = true; }
    void focusField(std::string_view control) override { focused.emplace_back(control); }
    // Leaves a marker instead of an empty list. A report that was cleared thus differs from one
    // never touched, and the real lines start at index 1.
    void clearReport() override { report = {u"cleared"}; }
    void appendReportLine(std::u16string_view line) override { report.emplace_back(line); }
    // Empties the log together with its seeded line, so a test that still finds that line knows
    // the command never cleared the log.
    void clear() override { lines.clear(); }
    void append(std::u16string_view line) override { lines.emplace_back(line); }

    struct Box {
        BoxKind kind;
        std::u16string text;
    };
    driver::TCOM settings;
    std::vector<bool> locks;
    std::vector<Box> boxes;
    std::vector<std::string> focused;
    // Seeded so that a test can tell an untouched report from a cleared one; the log below is
    // seeded for the same reason.
    std::vector<std::u16string> report{u"earlier state"};
    std::vector<std::u16string> lines{u"earlier report"};
    bool closed = false;

private:
    // Declared before driver_: members are destroyed in reverse order, so the factory outlives the
    // object made through it.
    std::unique_ptr<automation::ObjectFactory> factory_;
    std::unique_ptr<driver::DriverObject> driver_;
};

// Throws for an unknown name, so a typing error in a table fails its test with the name in the
// message instead of dereferencing null.
const driver::CatalogueEntry& entry(std::string_view name) {
    const auto* found = driver::findCommand(name);
    if (!found)
        throw std::runtime_error("no catalogue entry " + std::string(name));
    return *found;
}

// Starts from what a fresh frame holds and replaces only the listed controls, so a case without
// changes runs on the defaults.
FrameEntries entriesOf(const driver::CatalogueEntry& command,
                       const std::vector<std::pair<std::string, FieldValue>>& changes) {
    auto entries = command.initialEntries();
    for (const auto& [control, value] : changes)
        entries.set(control, value);
    return entries;
}

// The commands in the table put these four members before their own, in this order. The tables
// leave them out, and the put test adds them in front and uses their count as an offset.
const std::vector<std::string> connectionPuts{"NamePort", "SpeedPort", "TimeOut", "NumKKM"};

} // namespace

// Fixes the order and shows that the unit name and the alias both lead to the very same entry,
// compared by address. The lookup needs the exact name: "SALE" in capitals and the longer "Sales"
// find nothing.
TEST(Catalogue, HoldsTheFifteenCommandsInTheirFixedOrder) {
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Sale", "sale"},
        {"Wozwrat", "return"},
        {"Discont", "discount"},
        {"Close", "close"},
        {"OpenCheck", "open-receipt"},
        {"Cancel", "cancel"},
        {"Text", "text"},
        {"Wnesenie", "deposit"},
        {"Wyplata", "payout"},
        {"TelEmail", "contact"},
        {"Inn", "inn"},
        {"Ean", "ean"},
        {"State", "state"},
        {"OpenSmen", "open-shift"},
        {"SmenReport", "shift-report"},
    };
    const auto entries = driver::catalogue();
    // Has to stop the test on a mismatch, because the loop uses the expected size to index the
    // entries.
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].unit, expected[i].first);
        EXPECT_EQ(entries[i].alias, expected[i].second);
        EXPECT_EQ(driver::findCommand(expected[i].first), &entries[i]);
        EXPECT_EQ(driver::findCommand(expected[i].second), &entries[i]);
        EXPECT_EQ(entries[i].kind,
                  expected[i].first == "State" ? driver::EntryKind::StateQuery : driver::EntryKind::Command);
    }
    EXPECT_EQ(driver::findCommand("Sales"), nullptr);
    EXPECT_EQ(driver::findCommand("SALE"), nullptr);
    EXPECT_EQ(driver::findCommand(""), nullptr);
}

// Every field the command reads starts with a value of its kind, and nothing else does.
TEST(Catalogue, InitialEntriesCoverExactlyTheFieldsWithTheirKinds) {
    for (const auto& command : driver::catalogue()) {
        const auto entries = command.initialEntries();
        // Filled only from the declared fields, each read by its declared kind. A field that is
        // absent or of another kind throws while being read; a control that no field declares is
        // missing here and breaks the comparison at the end.
        FrameEntries rebuilt;
        for (const auto& field : command.fields) {
            SCOPED_TRACE(std::string(command.unit) + "." + std::string(field.control));
            EXPECT_FALSE(field.meaning.empty());
            switch (field.kind) {
            case FieldKind::Text:
                EXPECT_NO_THROW(rebuilt.set(field.control, entries.text(field.control)));
                break;
            case FieldKind::Index:
                EXPECT_NO_THROW(rebuilt.set(field.control, entries.index(field.control)));
                break;
            case FieldKind::Tick:
                EXPECT_NO_THROW(rebuilt.set(field.control, entries.tick(field.control)));
                break;
            }
        }
        EXPECT_EQ(rebuilt, entries) << command.unit;
    }
}

// The kind is fixed by the type of the value set, and a read must ask for the same kind: a number
// is not a tick, and text is not an index.
TEST(FrameEntries, AnAbsentControlOrAnotherKindIsAnErrorNamingTheControl) {
    FrameEntries entries;
    entries.set("Edit3", u"100.00");
    entries.set("ComboBox1", 2);
    entries.set("CheckBox1", true);
    EXPECT_EQ(entries.text("Edit3"), u"100.00");
    EXPECT_EQ(entries.index("ComboBox1"), 2);
    EXPECT_TRUE(entries.tick("CheckBox1"));
    EXPECT_TRUE(entries.has("Edit3"));
    EXPECT_FALSE(entries.has("Edit4"));
    // Setting a control again replaces its value. entriesOf depends on this when it overrides
    // defaults.
    entries.set("Edit3", u"7");
    EXPECT_EQ(entries.text("Edit3"), u"7");

    // The access has to throw std::out_of_range, and its message has to hold the control's name in
    // quotes. Searching with the quotes keeps a longer name, such as Edit30, from passing for
    // Edit3.
    const auto failsNaming = [](const auto& access, const std::string& control) {
        try {
            access();
            ADD_FAILURE() << "no error for " << control;
        } catch (const std::out_of_range& error) {
            EXPECT_NE(std::string(error.what()).find('"' + control + '"'), std::string::npos) << error.what();
        }
    };
    // Edit4 was never set; the three controls after it exist but hold another kind.
    failsNaming([&] { (void)entries.text("Edit4"); }, "Edit4");
    failsNaming([&] { (void)entries.index("Edit3"); }, "Edit3");
    failsNaming([&] { (void)entries.tick("ComboBox1"); }, "ComboBox1");
    failsNaming([&] { (void)entries.text("CheckBox1"); }, "CheckBox1");
}

// What a command puts after the connection settings, and the method it ends in.
struct Put {
    std::string member;
    // Compared separately from the value. For a member passed by reference it carries the byRef
    // flag, while value is the plain value the reference leads to.
    std::uint16_t vt;
    Variant value;
};

struct PutCase {
    std::string command;
    // Differences from the fresh frame; empty means the command runs on its defaults.
    std::vector<std::pair<std::string, FieldValue>> changes;
    // Only the command's own puts, in call order, without the four for the connection.
    std::vector<Put> puts;
    std::string method;
};

// ctest lists each case by this instead of its bytes.
void PrintTo(const PutCase& value, std::ostream* out) {
    *out << value.command << " with " << value.changes.size() << " changes";
}

class CataloguePuts : public testing::TestWithParam<PutCase> {};

// The recorded calls have to be the four connection puts, then the row's puts, then the method,
// with nothing in between or after. For "sale" that makes 4 + 8 + 1 = 13 calls. The names are
// compared as a whole first, and then each put's kind and value.
TEST_P(CataloguePuts, PutEachMemberInOrderWithItsKindThenCallTheMethod) {
    const auto& c = GetParam();
    RecordingHost host;
    const auto& command = entry(c.command);
    EXPECT_EQ(command.method, c.method);

    EXPECT_EQ(command.run(host, entriesOf(command, c.changes)), Outcome::Succeeded);

    auto expectedMembers = connectionPuts;
    for (const auto& put : c.puts)
        expectedMembers.push_back(put.member);
    expectedMembers.push_back(c.method);
    EXPECT_EQ(scripted::memberSequence(), expectedMembers);
    const auto calls = scripted::control().calls();
    // Guards the indexing below, which would run past the end if a call were missing.
    ASSERT_EQ(calls.size(), expectedMembers.size());
    // The command's own puts start behind the connection settings, so its first one is calls[4].
    for (std::size_t i = 0; i < c.puts.size(); ++i) {
        const auto& call = calls[connectionPuts.size() + i];
        SCOPED_TRACE(call.member);
        EXPECT_TRUE(call.isPut);
        ASSERT_EQ(call.args.size(), 1u);
        EXPECT_EQ(call.args[0].vt, c.puts[i].vt);
        EXPECT_EQ(call.args[0].value, c.puts[i].value);
    }
    // The last call is the method itself and must not be a property put.
    EXPECT_FALSE(calls.back().isPut);
    // The seeded line is gone, so the command cleared the log before writing the working line and
    // the final one.
    EXPECT_EQ(host.lines, (std::vector<std::u16string>{std::u16string(driver::messages::working),
                                                       std::u16string(driver::messages::ok)}));
    // Locked once and released once, with no message box on success.
    EXPECT_EQ(host.locks, (std::vector<bool>{false, true}));
    EXPECT_TRUE(host.boxes.empty());
}

// Builds a text Variant for the expected values of the table.
Variant text(std::u16string value) {
    return Variant(std::move(value));
}
// Builds a 32-bit Variant; the value of a by-reference put is written the same way, because only
// its vt differs.
Variant i4(std::int32_t value) {
    return Variant(value);
}

// The name expected from "sale" when nothing in its frame is changed.
const std::u16string sausage = u"КОЛБАСА \"ДОКТОРСКАЯ\"";

INSTANTIATE_TEST_SUITE_P(
    Table, CataloguePuts,
    testing::Values(PutCase{"sale",
                            {},
                            {{"NameGoods", vtBstr, text(sausage)},
                             {"KolGoods", vtI4 | byRef, i4(1000)},
                             {"PriceGoods", vtI4 | byRef, i4(10000)},
                             {"Section", vtI4, i4(1)},
                             {"TaxGroup", vtI4, i4(0)},
                             {"IsMark", vtUi1, Variant(std::uint8_t{0})},
                             {"AttrRaschet", vtI4, i4(0)},
                             {"TypeRaschet", vtI4, i4(4)}},
                            "Sale"},
                    PutCase{"return",
                            {{"Edit1", u"ХЛЕБ"},
                             {"Edit2", u"0,25"},
                             {"Edit3", u"12.5"},
                             {"ComboBox1", 7},
                             {"ComboBox2", 3},
                             {"ComboBox3", 0},
                             {"CheckBox1", false},
                             {"CheckBox2", true}},
                            {{"NameGoods", vtBstr, text(u"ХЛЕБ")},
                             {"KolGoods", vtI4 | byRef, i4(250)},
                             {"PriceGoods", vtI4 | byRef, i4(1250)},
                             {"Section", vtI4, i4(8)},
                             {"TaxGroup", vtI4, i4(3)},
                             {"IsMark", vtUi1, Variant(std::uint8_t{1})},
                             {"AttrRaschet", vtI4, i4(1)},
                             {"TypeRaschet", vtI4, i4(1)}},
                            "CashBack"},
                    PutCase{"discount",
                            {{"ComboBox1", 1}},
                            {{"CodeDiscount", vtI4, i4(1)},
                             {"StavkaDiscount", vtI4 | byRef, i4(500)},
                             {"AttrDiscount", vtI4, i4(1)}},
                            "Discount"},
                    PutCase{"close",
                            {{"ComboBox1", 4}, {"Edit3", u"7"}},
                            {{"CodePay", vtI4, i4(4)}, {"SumPay", vtI4 | byRef, i4(700)}},
                            "CloseCheckExt"},
                    PutCase{"open-receipt", {}, {}, "OpenCheck"}, PutCase{"cancel", {}, {}, "CancelCheck"},
                    PutCase{"open-shift", {}, {}, "OpenSmen"},
                    PutCase{"text",
                            {{"CheckBox1", true}, {"ComboBox1", 6}, {"ComboBox2", 23}},
                            {{"AttrFont", vtI4, i4(1)},
                             {"NumStr_V2019Y", vtI4, i4(24)},
                             {"FlagTextReport", vtI4, i4(6)},
                             {"Text", vtBstr, text(u"ТЕКСТ НА ПЕЧАТЬ")}},
                            "PrintText"},
                    PutCase{"deposit", {{"SumEdit", u"15.5"}}, {{"Sum", vtI4 | byRef, i4(1550)}}, "Deposit"},
                    PutCase{"payout", {}, {{"Sum", vtI4 | byRef, i4(0)}}, "Payment"},
                    PutCase{"contact",
                            {{"ComboBox1", 1}, {"Edit1", u"a@b.c"}},
                            {{"TypeTelEmail", vtI4, i4(1)}, {"Text", vtBstr, text(u"a@b.c")}},
                            "InputTelEmail"},
                    PutCase{"inn",
                            {{"ComboBox1", 1}},
                            {{"IsInn", vtUi1 | byRef, Variant(std::uint8_t{1})},
                             {"Text", vtBstr, text(u"ИП Иванов И.И.")},
                             {"Inn_V2019Y", vtI8 | byRef, Variant(std::int64_t{123456789012})}},
                            "InputInnClient"},
                    PutCase{"ean", {}, {{"Text", vtBstr, text(u"4601234567893")}}, "PrintEan"},
                    PutCase{"shift-report",
                            {{"ComboBox1", 1}, {"Edit1", u"$1F"}},
                            {{"PasswordOper", vtI4, i4(31)}, {"TypeReport", vtI4, i4(1)}},
                            "Reports"}),
    [](const testing::TestParamInfo<PutCase>& info) {
        // GoogleTest allows only letters, digits and underscores in the name of a case, so
        // "open-receipt" becomes open_receipt. The names must also differ, which holds as long as
        // a command has a single row.
        std::string name;
        for (const char c : info.param.command)
            name += c == '-' ? '_' : c;
        return name;
    });

// An input that does not convert stops the command before anything reaches
// the driver, with the message, box, log line and focus of its check.
struct CheckCase {
    // The remaining controls keep their defaults, so the one named here is the only input that can
    // be refused.
    std::string command;
    std::string control;
    std::u16string input;
    std::u16string message;
    BoxKind box;
    bool logged;             // the message also goes into the log
    std::string focus;       // empty: the focus stays
    bool beforeLock = false; // the lock and the log stay untouched
};

// ctest lists each case by this instead of its bytes.
void PrintTo(const CheckCase& value, std::ostream* out) {
    *out << value.command << " " << value.control;
}

class CatalogueChecks : public testing::TestWithParam<CheckCase> {};

// Changes one control to an input that does not convert and expects Rejected, exactly one box and
// the effects described by the row.
TEST_P(CatalogueChecks, RejectTheInputWithTheCheckMessage) {
    const auto& c = GetParam();
    RecordingHost host;
    const auto& command = entry(c.command);

    EXPECT_EQ(command.run(host, entriesOf(command, {{c.control, c.input}})), Outcome::Rejected);

    // Not even the connection settings are put: the check comes before the first call to the
    // component.
    EXPECT_TRUE(scripted::control().calls().empty());
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].kind, c.box);
    EXPECT_EQ(host.boxes[0].text, c.message);
    EXPECT_EQ(host.focused, c.focus.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.focus});
    // Two kinds of check exist. One runs before the command touches anything, so no lock is
    // recorded and the seeded log line is still there; logged is not consulted for it. The other
    // runs under the lock, which has to be released again after the refusal.
    if (c.beforeLock) {
        EXPECT_TRUE(host.locks.empty());
        EXPECT_EQ(host.lines, std::vector<std::u16string>{u"earlier report"});
    } else {
        EXPECT_EQ(host.locks, (std::vector<bool>{false, true}));
        // The log has been cleared, and no working line appears, since the command never got as
        // far as the driver. It holds the message alone, or nothing when the row says it is not
        // logged.
        EXPECT_EQ(host.lines,
                  c.logged ? std::vector<std::u16string>{c.message} : std::vector<std::u16string>{});
    }
}

// The two "ean" rows fail at different checks. The first has 12 digits, which is not a valid code
// length; the second has 8 characters, passes the length check and fails on its last one, which is
// not a digit. In the first "sale" row the middle character is the letter O and not a zero.
INSTANTIATE_TEST_SUITE_P(
    Table, CatalogueChecks,
    testing::Values(
        CheckCase{"sale", "Edit3", u"1O0", u"Неккоректное значение цены!", BoxKind::Error, true, "Edit3"},
        CheckCase{"sale", "Edit2", u"", u"Неккоректное значение количества!", BoxKind::Error, true, "Edit2"},
        CheckCase{"return", "Edit3", u"abc", u"Неккоректное значение цены!", BoxKind::Error, true, "Edit3"},
        CheckCase{"return", "Edit2", u"1..0", u"Неккоректное значение количества!", BoxKind::Error, true,
                  "Edit2"},
        CheckCase{"discount", "Edit2", u"5%", u"Неккоректное значение ставки!", BoxKind::Error, true,
                  "Edit2"},
        CheckCase{"close", "Edit3", u"сто", u"Неккоректное значение суммы!", BoxKind::Error, true, "Edit3"},
        CheckCase{"deposit", "SumEdit", u"-", u"Неккоректное значение суммы!", BoxKind::Error, true,
                  "SumEdit"},
        CheckCase{"payout", "SumEdit", u"1 0", u"Неккоректное значение суммы!", BoxKind::Error, true,
                  "SumEdit"},
        CheckCase{"inn", "Edit2", u"12345678901a", u"Неккоректное значение ИНН!", BoxKind::Error, true, "",
                  true},
        CheckCase{"ean", "Edit1", u"460123456789", u"Длина введеной строки не соответствует длине кода EAN!",
                  BoxKind::Information, false, ""},
        CheckCase{"ean", "Edit1", u"4601234X", u"Неккоректное значение EAN!", BoxKind::Information, false,
                  ""},
        CheckCase{"shift-report", "Edit1", u"11 11", u"Неккоректное значение поля \"Пароль\"!",
                  BoxKind::Error, true, "Edit1", true}),
    [](const testing::TestParamInfo<CheckCase>& info) {
        // The index is appended because command and control alone are not unique: "ean" with Edit1
        // has two rows, and GoogleTest needs a different name for each case.
        std::string name;
        for (const char c : info.param.command + "_" + info.param.control)
            name += c == '-' ? '_' : c;
        return name + "_" + std::to_string(info.index);
    });

// The component answers the call but reports an error, so the outcome is Failed, not Aborted, and
// the log shows the error number and text fetched afterwards.
TEST(CatalogueShiftReport, AFailedReportAddsTheOperatorNumber) {
    RecordingHost host;
    scripted::control().setResult("Reports", Variant(std::int32_t{1}));
    scripted::control().setResult("GetLastErr", Variant(std::int32_t{78}));
    scripted::control().setResult("DescriptionError", Variant(std::u16string(u"Неверный пароль")));
    // 0x1FF is 511, and the log is expected to show 255: only the low byte is the operator number.
    scripted::control().setResult("NumOper", Variant(std::int32_t{0x1FF}));
    const auto& command = entry("shift-report");

    EXPECT_EQ(command.run(host, command.initialEntries()), Outcome::Failed);

    EXPECT_EQ(host.lines,
              (std::vector<std::u16string>{u"Выполняем... Ждите...", u"Ошибка: (78) Неверный пароль",
                                           u"Номер оператора: 255"}));
}

// Here the call itself fails instead of answering with an error. The outcome is Aborted and the
// main window is closed. "sale" and "return" release the lock on the way out, "discount" leaves it
// in place, and the test holds each to its own behaviour.
TEST(CatalogueItem, AnAutomationFailureReleasesTheLockForTheItemLinesOnly) {
    for (const char* name : {"sale", "return", "discount"}) {
        SCOPED_TRACE(name);
        // A new host for each command, so that locks and closed start afresh and the failure
        // scripted for the previous method is reset.
        RecordingHost host;
        const auto& command = entry(name);
        scripted::control().failInvoke(command.method.data(), automation::status::exception, u"нет связи");
        EXPECT_EQ(command.run(host, command.initialEntries()), Outcome::Aborted);
        EXPECT_TRUE(host.closed);
        const bool unlocks = std::string_view(name) != "discount";
        EXPECT_EQ(host.locks, (unlocks ? std::vector<bool>{false, true} : std::vector<bool>{false}));
    }
}

// Scripts the answers of the device and compares chosen lines of the report by position. The
// values are picked so that formatting shows: day 5, month 11 and year 26 give "05/11/26", and 9
// and 3 give "09:03" with leading zeros.
TEST(CatalogueState, WritesTheReportLinesThroughTheHost) {
    RecordingHost host;
    auto& component = scripted::control();
    component.setResult("ModeVx", Variant(std::int32_t{2}));
    component.setResult("StateBatVx", Variant(std::int32_t{0}));
    // Has a bit set above the low 16, and the report must show 7, so the upper part is dropped.
    component.setResult("CurDocVx", Variant(std::int32_t{0x10007}));
    component.setResult("DayKKM", Variant(std::int32_t{5}));
    component.setResult("MonKKM", Variant(std::int32_t{11}));
    component.setResult("YearKKM", Variant(std::int32_t{26}));
    component.setResult("HourKKM", Variant(std::int32_t{9}));
    component.setResult("MinKKM", Variant(std::int32_t{3}));
    // 0x100000005 is 2^32 + 5. The report shows 5, which is what remains in the low 32 bits.
    component.setResult("NumKKM", Variant(std::int64_t{0x100000005LL}));
    component.setResult("LastSmen", Variant(std::int32_t{12}));
    component.setResult("InnVx", Variant(std::u16string(u"7701234567")));
    const auto& command = entry("state");

    EXPECT_EQ(command.run(host, command.initialEntries()), Outcome::Succeeded);

    EXPECT_EQ(host.lines, (std::vector<std::u16string>{u"Выполняем... Ждите...", u"Ок..."}));
    EXPECT_EQ(host.locks, (std::vector<bool>{false, true}));
    // The "cleared" marker and eleven lines. The check stops the test on a mismatch, because the
    // lines below index up to 11.
    ASSERT_EQ(host.report.size(), 12u);
    EXPECT_EQ(host.report.front(), u"cleared");
    namespace labels = driver::state_report::labels;
    // The expected lines go through the same function that joins label and value, so these checks
    // are about the values and their places, not about the padding or the separator.
    const auto line = driver::state_report::line;
    EXPECT_EQ(host.report[1], line(labels::mode, driver::state_report::modeValue(2)));
    EXPECT_EQ(host.report[5], line(labels::currentDocument, u"7"));
    EXPECT_EQ(host.report[7], line(labels::date, u"05/11/26"));
    EXPECT_EQ(host.report[8], line(labels::time, u"09:03"));
    EXPECT_EQ(host.report[9], line(labels::serialNumber, u"5"));
    EXPECT_EQ(host.report[10], line(labels::lastClosedShift, u"12"));
    EXPECT_EQ(host.report[11], line(labels::inn, u"7701234567"));
}

// The report's labels as the catalogue tells them are the ones its lines
// carry: whatever the device answers (named and unnamed modes and battery
// states, empty and long texts), each line's label is in the list, in the
// list's order, and no listed label is left out.
TEST(CatalogueState, TellsTheLabelsOfEveryReportLineItWrites) {
    const auto& command = entry("state");
    ASSERT_TRUE(command.showsReport());
    const struct {
        std::int32_t mode, battery;
        std::u16string inn;
    } answers[] = {
        {0, 0, u""}, {1, 1, u"7701234567"}, {3, 0, u"770123456789"}, {200, 7, std::u16string(40, u'9')}};
    for (const auto& answer : answers) {
        // A new host for each answer, so that the report holds the lines of one run only.
        RecordingHost host;
        auto& component = scripted::control();
        component.setResult("ModeVx", Variant(answer.mode));
        component.setResult("StateBatVx", Variant(answer.battery));
        component.setResult("InnVx", Variant(answer.inn));
        ASSERT_EQ(command.run(host, command.initialEntries()), Outcome::Succeeded) << answer.mode;
        ASSERT_EQ(host.report.front(), u"cleared");
        std::vector<std::u16string> written;
        // Starts at 1 to pass over the marker left by clearReport.
        for (std::size_t i = 1; i < host.report.size(); ++i) {
            const auto parsed = driver::state_report::parseLine(host.report[i]);
            // A line without a label stops the test, since the next line reads through the result.
            ASSERT_TRUE(parsed) << "line " << i << " has no label";
            written.push_back(parsed->label);
        }
        // Comparing whole lists catches a missing label, an extra one and a changed order alike.
        EXPECT_EQ(written,
                  std::vector<std::u16string>(command.reportLabels.begin(), command.reportLabels.end()))
            << "mode " << answer.mode;
    }
}

TEST(Catalogue, OnlyTheStateQueryShowsAReport) {
    for (const auto& command : driver::catalogue()) {
        // The kind, the showsReport flag and the presence of labels have to agree, so a new report
        // command needs its labels listed as well.
        EXPECT_EQ(command.showsReport(), command.kind == driver::EntryKind::StateQuery) << command.unit;
        EXPECT_EQ(command.showsReport(), !command.reportLabels.empty()) << command.unit;
    }
}

// The component fails at CurDocVx. The report has been cleared by then but holds no line yet, the
// box names the step that failed, and the window closes. Unlike "discount", the query releases its
// lock.
TEST(CatalogueState, AFailureKeepsTheLinesWrittenAndNamesTheStepInTheBox) {
    RecordingHost host;
    scripted::control().failInvoke("CurDocVx", automation::status::exception, u"нет связи");
    const auto& command = entry("state");

    EXPECT_EQ(command.run(host, command.initialEntries()), Outcome::Aborted);

    EXPECT_EQ(host.report, std::vector<std::u16string>{u"cleared"});
    ASSERT_EQ(host.boxes.size(), 1u);
    // The text is built by the same function with 19 as the step, so the expected box changes
    // along with the wording but not with the step number.
    EXPECT_EQ(host.boxes[0].text, driver::state_report::failureBoxText(19));
    EXPECT_TRUE(host.closed);
    EXPECT_EQ(host.locks, (std::vector<bool>{false, true}));
}

// Calls putWideFont directly, outside a command run. It puts the single member without locking the
// commands or touching the log. When the put fails it returns false and shows the component's text
// in an error box, but the window stays open, where an aborted command would have closed it.
TEST(CatalogueText, TheWideFontTickIsPutAtOnceAndAFailureIsShown) {
    RecordingHost host;
    EXPECT_TRUE(driver::commands::putWideFont(host, true));
    ASSERT_EQ(scripted::callsTo("AttrFont").size(), 1u);
    EXPECT_EQ(scripted::callsTo("AttrFont")[0].args.at(0).vt, vtI4);
    EXPECT_EQ(scripted::callsTo("AttrFont")[0].args.at(0).value, i4(1));
    EXPECT_TRUE(host.locks.empty());
    EXPECT_EQ(host.lines, std::vector<std::u16string>{u"earlier report"});

    scripted::control().failInvoke("AttrFont", automation::status::exception, u"занято");
    EXPECT_FALSE(driver::commands::putWideFont(host, false));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].kind, BoxKind::Error);
    EXPECT_NE(host.boxes[0].text.find(u"занято"), std::u16string::npos);
    EXPECT_FALSE(host.closed);
}

// The bench settings: the environment, then the settings file, then 1111.
class BenchSettings : public testing::Test {
protected:
    // Points the configuration folder at a private temporary one, so that the user's own settings
    // are neither read nor changed. The process number in its name keeps test processes running
    // side by side apart.
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("drvtest-settings-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_ / "drvtest");
        // Copied into a string before setenv runs, because the pointer from getenv may no longer
        // be valid afterwards.
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            oldConfig_ = old;
        ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        ::unsetenv(driver::bench_settings::operatorPasswordVariable);
    }
    void TearDown() override {
        ::unsetenv(driver::bench_settings::operatorPasswordVariable);
        // Empty means the variable was not set before, in which case it is removed again rather
        // than set to an empty text.
        if (oldConfig_)
            ::setenv("XDG_CONFIG_HOME", oldConfig_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(folder_);
    }
    // The stream is a temporary, so it is closed at the end of the statement and the text is in
    // the file before the next read. Writing again replaces the earlier content.
    void writeFile(const std::string& text) { std::ofstream(folder_ / "drvtest" / "drvtest.ini") << text; }

    std::filesystem::path folder_;
    std::optional<std::string> oldConfig_;
};

// Adds one source after another and expects the stronger one to win each time. The password has to
// be looked up anew on each call, as the same process sees it change with the file and the
// environment.
TEST_F(BenchSettings, ThePasswordComesFromTheEnvironmentThenTheFileThenTheDefault) {
    EXPECT_EQ(driver::bench_settings::settingsFilePath(), folder_ / "drvtest" / "drvtest.ini");
    EXPECT_EQ(driver::bench_settings::operatorPassword(), u"1111");
    writeFile("[operator]\npassword=2468\n");
    EXPECT_EQ(driver::bench_settings::operatorPassword(), u"2468");
    ::setenv(driver::bench_settings::operatorPasswordVariable, "9753", 1);
    EXPECT_EQ(driver::bench_settings::operatorPassword(), u"9753");
    ::setenv(driver::bench_settings::operatorPasswordVariable, "", 1);
    // A variable that is set but empty counts as not set, so the file decides again.
    EXPECT_EQ(driver::bench_settings::operatorPassword(), u"2468");
    // The frame's initial entry is built at the time of the call, so the command shows the
    // password configured now.
    EXPECT_EQ(entry("shift-report").initialEntries().text("Edit1"), u"2468");
}

// Each case spoils the file or its folder in another way and asks for the password twice. Both
// calls fall back to the default, and together they write one line that names the file and the
// cause. All the cases use the same path in one process, so a new cause has to be told even after
// another one was.
TEST_F(BenchSettings, AFileThatCannotBeReadIsToldOnceAndTheDefaultIsUsed) {
    const auto file = folder_ / "drvtest" / "drvtest.ini";
    struct Case {
        std::function<void()> make;
        std::string cause;
    };
    // The first file starts with a valid password and is then filled to more than 71680 bytes,
    // above the limit of 65536. The password in it must still not be used.
    const Case cases[] = {
        {[&] { writeFile("[operator]\npassword=2468\n" + std::string(70 * 1024, '#')); },
         "larger than 64 KiB"},
        {[&] { std::filesystem::create_directory(file); }, "not a regular file"},
        // The password others could have put there is not taken.
        {[&] {
             // The file itself is in order; it is refused because of the write permission set on
             // its folder afterwards.
             writeFile("[operator]\npassword=2468\n");
             std::filesystem::permissions(folder_ / "drvtest", std::filesystem::perms::owner_all |
                                                                   std::filesystem::perms::others_write);
         },
         "its folder can be written by other users"},
    };
    for (const auto& c : cases) {
        // Removes whatever the previous case left there, which may be a folder and not a file.
        std::filesystem::remove_all(file);
        c.make();
        testing::internal::CaptureStderr();
        EXPECT_EQ(driver::bench_settings::operatorPassword(), u"1111") << c.cause;
        EXPECT_EQ(driver::bench_settings::operatorPassword(), u"1111") << c.cause;
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_NE(told.find(file.string()), std::string::npos) << told;
        EXPECT_NE(told.find(c.cause), std::string::npos) << told;
        // The first line break must be the last character, so there is exactly one line. Empty
        // text would slip through, with npos on both sides, but the two checks before this one
        // catch that.
        EXPECT_EQ(told.find('\n'), told.size() - 1) << "one line, once: " << told;
        // Takes the write permission back, so that the next case meets only its own fault.
        std::filesystem::permissions(folder_ / "drvtest", std::filesystem::perms::owner_all);
    }
    std::filesystem::remove_all(file);
    // A missing file is the ordinary state, so the default is used without a word.
    testing::internal::CaptureStderr();
    EXPECT_EQ(driver::bench_settings::operatorPassword(), u"1111");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a missing file is no fault";
}

TEST(BenchSettingsFile, TheValueIsFoundInItsSectionOnly) {
    struct Case {
        std::string text;
        // Kept apart from the value, because "password=" is found with an empty value, which
        // differs from not being found.
        bool found;
        std::string value;
    };
    // Blanks and a carriage return around a value are dropped, and a quoted value loses its quotes
    // and its escapes. A key counts only below its own section header: before any section, in
    // another one or below an unclosed header it is not found. A longer key such as "passwords"
    // does not match. Section and key ignore case, and the first match wins, so 7 is returned and
    // not 8. Bytes outside ASCII pass through unchanged.
    const Case cases[] = {
        {"[operator]\npassword=2468\n", true, "2468"},
        {"[operator]\r\npassword = 13 \r\n", true, "13"},
        {"[General]\nx=1\n\n[operator]\n; a comment\nname=a\npassword=\"12\\\"3\"\n", true, "12\"3"},
        {"[operator]\npassword=\n", true, ""},
        {"[other]\npassword=1\n[operator]\n", false, ""},
        {"password=1\n", false, ""},
        {"[operator\npassword=1\n", false, ""},
        {"[operator]\n#password=1\npasswords=2\n", false, ""},
        {"[Operator]\nPassword=7\npassword=8\n", true, "7"},
        {"", false, ""},
        {std::string("[operator]\npassword=\xD0\xBF\n"), true, "\xD0\xBF"},
    };
    for (const auto& c : cases) {
        // Starts as true, so the rows that expect false also show that iniValue writes the flag.
        bool found = true;
        EXPECT_EQ(driver::bench_settings::iniValue(c.text, "operator", "password", found), c.value) << c.text;
        EXPECT_EQ(found, c.found) << c.text;
    }
}

// Each field names the driver member its value reaches: run from a fresh
// frame's entries, the command puts it.
TEST(Catalogue, EveryFieldReachesTheMemberItNames) {
    for (const auto& command : driver::catalogue()) {
        // A host for each command resets the recorded calls, so a member put by one command cannot
        // stand in for one missing in the next. The outcome is ignored, as only the calls matter
        // here.
        RecordingHost host;
        (void)command.run(host, command.initialEntries());
        for (const auto& field : command.fields) {
            SCOPED_TRACE(std::string(command.unit) + "." + std::string(field.control));
            EXPECT_FALSE(scripted::callsTo(std::string(field.member)).empty());
        }
    }
}

// The operator password is the one secret, and the trace learns it from the
// catalogue: its values are masked by whether they are the configured one.
TEST(Catalogue, SecretFieldsAreWhatTheTraceMasks) {
    for (const auto& command : driver::catalogue()) {
        for (const auto& field : command.fields)
            EXPECT_EQ(field.secret, command.unit == "SmenReport" && field.control == "Edit1")
                << field.control;
    }
    // Holds the member once and nothing else, so a second secret field would have to be added here
    // too.
    EXPECT_EQ(driver::secretMembers(), std::vector<std::u16string>{u"PasswordOper"});
    const auto secrets = driver::traceSecrets();
    EXPECT_TRUE(secrets.isSecretMember(u"PasswordOper"));
    // The case of the member's name makes no difference to whether it is masked.
    EXPECT_TRUE(secrets.isSecretMember(u"passwordoper"));
    EXPECT_FALSE(secrets.isSecretMember(u"NameGoods"));
    // Builds the trace line of a property put with one argument, as if the value had been sent to
    // the driver.
    const auto traced = [&](const Variant& sent) {
        automation::TraceRecord record;
        record.member = u"PasswordOper";
        record.flags = automation::invokePropertyPut;
        record.args.push_back({sent.vt(), sent, std::nullopt});
        return automation::traceLine(record, secrets);
    };
    // Takes whatever is configured where the test runs, because this test does not use the fixture
    // that isolates the settings.
    const auto configured = driver::bench_settings::operatorPassword();
    // The configured password is shown as *** and a different one as ***x, so the trace tells
    // whether the right one was sent without showing either.
    EXPECT_NE(traced(Variant(configured)).find(R"("value":"***")"), std::string::npos);
    EXPECT_NE(
        traced(Variant(driver::bench_settings::passwordDifferentFrom(configured))).find(R"("value":"***x")"),
        std::string::npos);
}

// Every command has its own button and its own place in the window's column.
TEST(Catalogue, EveryCommandHasAButtonOfItsOwn) {
    std::set<int> numbers;
    std::set<int> rows;
    for (const auto& command : driver::catalogue()) {
        SCOPED_TRACE(std::string(command.unit));
        // insert reports false in second for a number already present, so a duplicate fails at the
        // command that repeats it.
        EXPECT_TRUE(numbers.insert(command.button.number).second);
        EXPECT_TRUE(rows.insert(command.button.row).second);
        EXPECT_FALSE(command.button.caption.empty());
        EXPECT_FALSE(command.button.header.empty());
        for (const auto& field : command.fields)
            EXPECT_FALSE(field.caption.empty()) << field.control;
    }
}

// The field is declared as an index, but its initial value is text. The text "0" is not turned
// into a number: building the entries throws std::logic_error, since the mistake lies in the
// catalogue and not in anything the user entered.
TEST(Catalogue, AnInitialValueOfAnotherKindIsRefused) {
    const driver::CatalogueEntry broken{
        .unit = "Broken",
        .alias = "broken",
        .method = "Nothing",
        .fields = {{.control = "ComboBox1", .kind = FieldKind::Index, .meaning = u"x", .initial = u"0"}},
        .button = {.number = 20, .row = 20, .caption = u"x", .header = u"X"},
        .run = {}};
    EXPECT_THROW((void)broken.initialEntries(), std::logic_error);
}
