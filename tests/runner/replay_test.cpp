/*
 * Records short sessions with a scripted component and replays the traces against a new one,
 * checking what is sent and which differences are told. A TracingDispatch around the component
 * writes the accesses to a LinesSink; replay() parses that text into a TraceReplay and runs it.
 * The component's answers and the calls it received sit in the shared scripted::control(), outside
 * the component objects. recordSession() clears that state at its end, so a test has to set the
 * answers again before it replays. Malformed traces need no component: the TraceReplay constructor
 * refuses them, and the tests check the error text.
 */
#include "scripted_client.h"

#include "runner/console_report.h"
#include "runner/replay.h"
#include "runner/report_keeper.h"

#include "automation/object_factory.h"
#include "automation/trace.h"
#include "driver/catalogue.h"
#include "driver/driver_object.h"

#include <gtest/gtest.h>

#include <sstream>

using automation::Variant;

namespace {

class LinesSink : public automation::TraceSink {
public:
    void write(std::string_view line) override { text += std::string(line) + '\n'; }
    std::string text;
};

class ReplayTest : public testing::Test {
protected:
    void SetUp() override {
        // The control outlives a single test, so answers and calls left by the previous one must
        // go first.
        scripted::control().reset();
        factory_ = automation::makeDefaultObjectFactory();
    }

    std::unique_ptr<automation::Dispatch> component() { return factory_->create("DrvTest.Scripted"); }

    // Needed twice: once to record, and again before a replay that is to match, because the reset
    // in recordSession() drops these answers.
    static void answerAsRecorded() {
        scripted::control().setWriteBack("NamePort", Variant(std::u16string(u"COM9")));
        scripted::control().setResult("DescriptionError", Variant(std::u16string(u"нет")));
    }

    // A short session as the bench makes it: a by-reference put that the
    // component changes, a secret put, a method with a result, a read.
    std::string recordSession() {
        answerAsRecorded();
        auto sink = std::make_shared<LinesSink>();
        {
            // The wrapper sits between the driver and the component, so it sees the accesses as
            // they are sent. Members listed as secret are masked, which leaves "***" in the trace
            // for PasswordOper.
            driver::DriverObject driver(std::make_unique<automation::TracingDispatch>(
                component(), sink,
                automation::TraceSecrets{.members = driver::secretMembers(), .isConfigured = {}}));
            std::u16string port = u"COM1";
            // The trace keeps both values of a by-reference argument: COM1 as sent and COM9 as the
            // component left it.
            driver.put("NamePort", Variant::byRef(&port));
            driver.put("PasswordOper", Variant(std::int32_t{2222}));
            driver.put("Price", Variant(std::u16string(u"45.50")));
            driver.call("Sale");
            driver.readText("DescriptionError");
        }
        // Clears the received calls along with the answers, so that a later count of calls covers
        // the replay alone.
        scripted::control().reset();
        return sink->text;
    }

    std::vector<std::string> replay(const std::string& trace, std::u16string password = u"2222") {
        std::istringstream in(trace);
        runner::TraceReplay replay(in, std::move(password));
        std::vector<std::string> differences;
        const auto differing = replay.run(component(), [&](const runner::TraceReplay::Difference& d) {
            differences.push_back("line " + std::to_string(d.line) + ": " + d.access + ": " + d.what);
        });
        EXPECT_LE(differing, differences.size());
        return differences;
    }

private:
    std::unique_ptr<automation::ObjectFactory> factory_;
};

TEST_F(ReplayTest, SameComponentReplaysWithoutDifferences) {
    const auto trace = recordSession();
    // Without a masked value in the trace, the checks below would not show that the bench's
    // password is put in its place.
    ASSERT_NE(trace.find("\"***\""), std::string::npos) << "the password is masked in the trace";
    answerAsRecorded();
    EXPECT_EQ(replay(trace), std::vector<std::string>{});
    // Every access was issued again, the masked password with the bench's.
    EXPECT_EQ(scripted::control().calls().size(), 5u);
    const auto password = scripted::callsTo("PasswordOper");
    ASSERT_EQ(password.size(), 1u);
    // The configured password is text, but it is sent in the kind the trace recorded, here a
    // 32-bit integer.
    EXPECT_EQ(password.front().args.front().vt, static_cast<std::uint16_t>(automation::VarKind::Int32));
    EXPECT_EQ(password.front().args.front().value, Variant(std::int32_t{2222}));
    const auto port = scripted::callsTo("NamePort");
    ASSERT_EQ(port.size(), 1u);
    EXPECT_EQ(port.front().args.front().vt,
              static_cast<std::uint16_t>(automation::VarKind::Text) | automation::byRefFlag);
    // The replay sends the value from before the recorded call; COM9 is what the component's new
    // answer is compared with.
    EXPECT_EQ(port.front().args.front().value, Variant(std::u16string(u"COM1")));
}

// Every kind a trace records reads back as what was sent: a replay sends the
// same kinds and values, and the same answers make no difference.
TEST_F(ReplayTest, EveryKindRoundTripsThroughTheTrace) {
    // Currency counts ten-thousandths, so -123456 is -12.3456. An automation date counts days from
    // 30 December 1899, and its fraction runs forward from midnight even when the day is negative:
    // -1.25 is 29 December 1899 at 06:00, and 46391.4375 is 4 January 2027 at 10:30.
    const std::vector<Variant> plain{Variant(automation::Null{}),
                                     Variant(),
                                     Variant(std::int16_t{-32768}),
                                     Variant(true),
                                     Variant(-0.125),
                                     Variant(automation::Currency{-123456}),
                                     Variant(automation::Date{-1.25}),
                                     Variant(automation::Date{46391.4375}),
                                     Variant(std::uint8_t{7}),
                                     Variant(u"Итог")};
    // Each position answers one argument of the call; the first two are empty because those
    // arguments are not references. Some values differ in kind from the variable they go into: an
    // Int32 for an Int16, text for a currency and for a date. The lambda runs twice, since the
    // reset between recording and replay drops the answers.
    const auto answer = [] {
        scripted::control().setResult("Add", Variant(automation::Currency{5}));
        scripted::control().setWriteBacks("Add",
                                          {Variant(), Variant(), Variant(std::int32_t{3}), Variant(false),
                                           Variant(2.0), Variant(u"1.5"), Variant(u"2027-01-05")});
    };
    answer();
    auto sink = std::make_shared<LinesSink>();
    // The call's arguments refer to these variables, so they must live until it has returned.
    Variant small(std::int16_t{1}), flag(true), rate(0.5), amount(automation::Currency{1}),
        when(automation::Date{46391.0});
    {
        driver::DriverObject driver(
            std::make_unique<automation::TracingDispatch>(component(), sink, automation::TraceSecrets{}));
        std::vector<Variant> args{Variant(automation::Null{}),    Variant(),
                                  automation::referenceTo(small), automation::referenceTo(flag),
                                  automation::referenceTo(rate),  automation::referenceTo(amount),
                                  automation::referenceTo(when)};
        driver.call("Add", args);
        for (const auto& value : plain)
            driver.put("Value", value);
    }
    // This has to be a copy, because the reset that follows clears the calls.
    const auto recorded = scripted::control().calls();
    scripted::control().reset();
    answer();
    EXPECT_EQ(replay(sink->text), std::vector<std::string>{}) << sink->text;
    const auto replayed = scripted::control().calls();
    ASSERT_EQ(replayed.size(), recorded.size());
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        ASSERT_EQ(replayed[i].args.size(), recorded[i].args.size()) << i;
        for (std::size_t a = 0; a < recorded[i].args.size(); ++a) {
            EXPECT_EQ(replayed[i].args[a].vt, recorded[i].args[a].vt) << i << ", " << a;
            EXPECT_EQ(replayed[i].args[a].value, recorded[i].args[a].value) << i << ", " << a;
        }
    }
    // What the component wrote shows in the trace as the kind's own form.
    EXPECT_NE(sink->text.find(R"({"vt":"VT_CY|VT_BYREF","byref":true,"value":"0.0001","after":"1.5"})"),
              std::string::npos)
        << sink->text;
    EXPECT_NE(sink->text.find(R"("value":"2027-01-04T00:00:00","after":"2027-01-05T00:00:00")"),
              std::string::npos)
        << sink->text;
}

TEST_F(ReplayTest, AWrongPasswordReplaysAsOneThatDiffersFromTheConfigured) {
    const std::string wrong =
        R"({"time":"2024-05-01T09:30:00.000000Z","member":"PasswordOper","kind":"put",)"
        R"("args":[{"vt":"VT_I4","byref":false,"value":"***x"}],"result":null,"status":"0x00000000",)"
        R"("status_name":"S_OK","description":"","duration_us":1})"
        "\n";
    const std::string wrongText =
        R"({"time":"2024-05-01T09:30:00.000000Z","member":"PasswordOper","kind":"put",)"
        R"("args":[{"vt":"VT_BSTR","byref":false,"value":"***x"}],"result":null,"status":"0x00000000",)"
        R"("status_name":"S_OK","description":"","duration_us":1})"
        "\n";
    // The mark ***x stands for a password other than the configured one, so the replay must send a
    // value that differs too. It sends 0, or 1 where the configured password is itself 0 in the
    // recorded kind. "000" converts to the integer 0 and therefore gets 1, while "пароль" needs no
    // conversion for a text put and gets "0".
    const std::tuple<std::string, std::u16string, Variant> cases[] = {
        {wrong, u"2222", Variant(std::int32_t{0})},
        {wrong, u"0", Variant(std::int32_t{1})},
        {wrong, u"000", Variant(std::int32_t{1})},
        {wrongText, u"0", Variant(std::u16string(u"1"))},
        {wrongText, u"пароль", Variant(std::u16string(u"0"))},
    };
    for (const auto& [trace, configured, sent] : cases) {
        scripted::control().reset();
        EXPECT_EQ(replay(trace, configured), std::vector<std::string>{});
        const auto password = scripted::callsTo("PasswordOper");
        ASSERT_EQ(password.size(), 1u);
        EXPECT_EQ(password.front().args.front().value, sent) << automation::toUtf8(configured);
    }
}

TEST_F(ReplayTest, EachDifferenceInStatusResultOrByReferenceValueIsReported) {
    const auto trace = recordSession();
    answerAsRecorded();
    // Set after the recorded answers, because this replaces the COM9 among them.
    scripted::control().setWriteBack("NamePort", Variant(std::u16string(u"COM7")));
    scripted::control().setResult("Sale", Variant(std::int32_t{3}));
    scripted::control().failInvoke("Price", automation::status::exception, u"цена не принята");
    scripted::control().failLookup("DescriptionError");
    EXPECT_EQ(
        replay(trace),
        (std::vector<std::string>{
            "line 1: NamePort (put): by-reference argument 1: was \"COM9\", now \"COM7\"",
            "line 3: Price (put): status: was 0x00000000 S_OK, now 0x80020009 DISP_E_EXCEPTION (цена не "
            "принята)",
            "line 4: Sale (method): result: was VT_I4 0, now VT_I4 3",
            "line 5: DescriptionError (read): status: was 0x00000000 S_OK, now 0x80020006 "
            "DISP_E_UNKNOWNNAME",
            "line 5: DescriptionError (read): result: was VT_BSTR \"нет\", now null",
        }));
}

// Told as a run, the replay gives each access as a step: the console shows
// the same lines as the differences, the keeper holds one failed step per
// access that differs, each with its differences.
TEST_F(ReplayTest, AsARunEachAccessIsAStepWithItsDifferences) {
    const auto trace = recordSession();
    answerAsRecorded();
    // A lambda because the same deviations are needed for both replays, with a reset in between.
    // It must run after answerAsRecorded(), whose DescriptionError answer it makes unreachable.
    const auto expected = [&] {
        scripted::control().setResult("Sale", Variant(std::int32_t{3}));
        scripted::control().failLookup("DescriptionError");
    };
    expected();
    // This first replay, through the callback, supplies the text that the console has to show for
    // the second.
    const auto differences = replay(trace);
    scripted::control().reset();
    answerAsRecorded();
    expected();

    std::istringstream in(trace);
    const runner::TraceReplay replayed(in, u"2222");
    auto run = replayed.plannedRun("session");
    runner::ReportKeeper keeper({run});
    std::ostringstream console;
    runner::ReplayConsole shown(console);
    // The list holds pointers, so the keeper and the console must outlive it. The calls below keep
    // the order of a session: runBegun, the replay with its steps, runEnded, then sessionEnded
    // with the kept runs.
    runner::RunListeners listeners{&keeper, &shown};
    listeners.runBegun({0, 1, "session.trace", &run});
    // The result is 2 although there are three differences: one in the result of Sale and two in
    // DescriptionError.
    EXPECT_EQ(replayed.run(component(), listeners, run), 2u);
    listeners.runEnded(run);
    listeners.sessionEnded(keeper.runs());

    std::string lines;
    for (const auto& difference : differences)
        lines += difference + "\n";
    EXPECT_EQ(console.str(), lines + "3 same, 2 different\n");
    const auto kept = keeper.runs().front();
    ASSERT_EQ(kept.steps.size(), 5u);
    EXPECT_EQ(kept.suite, "session");
    EXPECT_EQ(kept.steps[3].name, "line 4: Sale (method)");
    EXPECT_EQ(kept.steps[3].unmet, "result: was VT_I4 0, now VT_I4 3");
    EXPECT_EQ(kept.steps[4].differences.size(), 2u);
    EXPECT_EQ(kept.steps[4].unmet, kept.steps[4].differences[0] + "; " + kept.steps[4].differences[1]);
    for (const std::size_t same : {0u, 1u, 2u})
        EXPECT_TRUE(kept.steps[same].passed()) << same;
    EXPECT_EQ(kept.failed(), 2u);
}

TEST_F(ReplayTest, PasswordThatIsNotANumberCannotStandForAnIntegerPut) {
    const auto trace = recordSession();
    std::istringstream in(trace);
    // The refusal comes from the constructor, before an access reaches a component, so the replay
    // does not stop halfway at the password. The message names the kind and the line but not the
    // password's text.
    try {
        runner::TraceReplay replay(in, u"abc");
        FAIL() << "accepted";
    } catch (const runner::TraceError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "line 2: the masked value is sent as VT_I4, but the bench's operator "
                  "password does not convert to it");
    }
}

TEST(TraceReplayReadTest, BadTracesAreRefusedNamingTheLine) {
    const std::string good =
        R"({"member":"Sale","kind":"method","args":[{"vt":"VT_ERROR","byref":false,)"
        R"("value":"0x80020004"}],"result":{"vt":"VT_I4","value":0},"status":"0x00000000"})";
    struct Case {
        std::string trace;
        std::string message;
    };
    // Some values lie one step outside their range: 256 for VT_UI1 and 32768 for VT_I2. Others
    // come in the wrong form: the text "1" for a VT_I4, the number 12.5 for a VT_CY, which a trace
    // writes as text, and an error code without its 0x. Each message is a beginning, since "not
    // JSON: " is followed by details that the table does not fix.
    const Case cases[] = {
        {"", "the trace records no access"},
        {"\n  \n", "the trace records no access"},
        {good + "\n{", "line 2: not JSON: "},
        {good + "\n[1]", "line 2: not a trace record (an object)"},
        {R"({"kind":"put","args":[],"result":null,"status":"0x0"})", "line 1: no \"member\""},
        {R"({"member":"X","kind":"poke","args":[],"result":null,"status":"0x0"})",
         "line 1: \"kind\" is none of lookup, put, read, method"},
        {R"({"member":"X","kind":"put","args":[],"result":null,"status":"0x0"})",
         "line 1: a put carries exactly one argument"},
        {R"({"member":"X","kind":"put","args":[{"vt":"VT_FOO","value":1}],"result":null,"status":"0x0"})",
         "line 1: unknown value kind \"VT_FOO\""},
        {R"({"member":"X","kind":"put","args":[{"vt":"VT_I4","value":"1"}],"result":null,"status":"0x0"})",
         "line 1: argument 1: not a whole number in the kind's range"},
        {R"({"member":"X","kind":"put","args":[{"vt":"VT_UI1","value":256}],"result":null,"status":"0x0"})",
         "line 1: argument 1: not a whole number in the kind's range"},
        {R"({"member":"X","kind":"put","args":[{"vt":"VT_NULL|VT_BYREF","value":null}],"result":null,)"
         R"("status":"0x0"})",
         "line 1: argument 1: VT_NULL|VT_BYREF cannot be sent by reference here"},
        {R"({"member":"X","kind":"put","args":[{"vt":"VT_ERROR|VT_BYREF","value":"0x80020004"}],)"
         R"("result":null,"status":"0x0"})",
         "line 1: argument 1: VT_ERROR|VT_BYREF cannot be sent by reference here"},
        {R"({"member":"X","kind":"put","args":[{"vt":"VT_CY","value":12.5}],"result":null,"status":"0x0"})",
         "line 1: argument 1: the value 12.5 is not of the kind VT_CY"},
        {R"({"member":"X","kind":"put","args":[{"vt":"VT_DATE","value":"2027-13-01"}],"result":null,)"
         R"("status":"0x0"})",
         "line 1: argument 1: the value \"2027-13-01\" is not of the kind VT_DATE"},
        {R"({"member":"X","kind":"put","args":[{"vt":"VT_I2","value":32768}],"result":null,"status":"0x0"})",
         "line 1: argument 1: not a whole number in the kind's range"},
        {R"({"member":"X","kind":"put","args":[{"vt":"VT_NULL","value":0}],"result":null,"status":"0x0"})",
         "line 1: argument 1: the value 0 is not of the kind VT_NULL"},
        {R"({"member":"X","kind":"method","args":[{"vt":"VT_ERROR","value":"80020004"}],"result":null,)"
         R"("status":"0x0"})",
         "line 1: argument 1: the value \"80020004\" is not of the kind VT_ERROR"},
        {R"({"member":"X","kind":"read","args":[],"result":null,"status":0})",
         "line 1: \"status\" is not text"},
        {R"({"member":"X","kind":"read","args":[],"result":5,"status":"0x0"})",
         "line 1: \"result\" is neither null nor a value with its \"vt\""},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.trace);
        try {
            runner::TraceReplay replay(in, u"1111");
            // ADD_FAILURE does not leave the function as FAIL would, so the remaining cases still
            // run.
            ADD_FAILURE() << "accepted: " << c.trace;
        } catch (const runner::TraceError& error) {
            EXPECT_TRUE(std::string(error.what()).starts_with(c.message)) << error.what() << "\n" << c.trace;
        }
    }
}

} // namespace
