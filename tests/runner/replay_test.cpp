#include "scripted_client.h"

#include "runner/replay.h"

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
        scripted::control().reset();
        factory_ = automation::makeDefaultObjectFactory();
    }

    std::unique_ptr<automation::Dispatch> component() { return factory_->create("DrvTest.Scripted"); }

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
            driver::DriverObject driver(std::make_unique<automation::TracingDispatch>(
                component(), sink,
                automation::TraceSecrets{.members = driver::secretMembers(), .isConfigured = {}}));
            std::u16string port = u"COM1";
            driver.put("NamePort", Variant::byRef(&port));
            driver.put("PasswordOper", Variant(std::int32_t{2222}));
            driver.put("Price", Variant(std::u16string(u"45.50")));
            driver.call("Sale");
            driver.readText("DescriptionError");
        }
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
    ASSERT_NE(trace.find("\"***\""), std::string::npos) << "the password is masked in the trace";
    answerAsRecorded();
    EXPECT_EQ(replay(trace), std::vector<std::string>{});
    // Every access was issued again, the masked password with the bench's.
    EXPECT_EQ(scripted::control().calls().size(), 5u);
    const auto password = scripted::callsTo("PasswordOper");
    ASSERT_EQ(password.size(), 1u);
    EXPECT_EQ(password.front().args.front().vt, static_cast<std::uint16_t>(automation::VarKind::Int32));
    EXPECT_EQ(password.front().args.front().value, Variant(std::int32_t{2222}));
    const auto port = scripted::callsTo("NamePort");
    ASSERT_EQ(port.size(), 1u);
    EXPECT_EQ(port.front().args.front().vt,
              static_cast<std::uint16_t>(automation::VarKind::Text) | automation::byRefFlag);
    EXPECT_EQ(port.front().args.front().value, Variant(std::u16string(u"COM1")));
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

TEST_F(ReplayTest, PasswordThatIsNotANumberCannotStandForAnIntegerPut) {
    const auto trace = recordSession();
    std::istringstream in(trace);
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
        {R"({"member":"X","kind":"put","args":[{"vt":"VT_BOOL|VT_BYREF","value":true}],"result":null,)"
         R"("status":"0x0"})",
         "line 1: argument 1: VT_BOOL|VT_BYREF cannot be sent by reference here"},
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
            ADD_FAILURE() << "accepted: " << c.trace;
        } catch (const runner::TraceError& error) {
            EXPECT_TRUE(std::string(error.what()).starts_with(c.message)) << error.what() << "\n" << c.trace;
        }
    }
}

} // namespace
