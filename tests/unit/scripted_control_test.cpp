// The scripted component's control surface as tests drive it.
#include "automation/object_factory.h"
#include "scripted_client.h"

#include <gtest/gtest.h>

using automation::Variant;
namespace status = automation::status;

namespace {

// The scripted component's answers and records outlive a single test, so they are cleared before
// the object is made. The tests then reach it by name through object_ and steer it through
// scripted::control().
class ScriptedControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        scripted::control().reset();
        object_ = automation::makeDefaultObjectFactory()->create("DrvTest.Scripted");
    }
    std::unique_ptr<automation::Dispatch> object_;
};

TEST_F(ScriptedControlTest, ResetForgetsAnswersFailuresCallsAndValues) {
    scripted::control().setResult("Sale", Variant(std::int32_t{7}));
    scripted::control().failLookup("Hidden");
    scripted::control().failInvoke("Broken", status::fail);
    scripted::putByName(*object_, u"NamePort", Variant(u"COM5"));
    automation::DispId id = 0;
    // Proves that the failure was in force before the reset; otherwise the success expected below
    // would show nothing.
    ASSERT_EQ(object_->lookup(u"Hidden", id), status::unknownName);

    scripted::control().reset();
    // Checked before the calls further down, since those are recorded again.
    EXPECT_TRUE(scripted::control().calls().empty());
    EXPECT_TRUE(scripted::control().lookups().empty());
    // The same object is used on both sides of the reset, so the reset must reach objects that
    // already exist. An unscripted call then answers integer 0, not the earlier 7, and the
    // property reads as empty, not COM5.
    EXPECT_EQ(object_->lookup(u"Hidden", id), status::ok);
    EXPECT_EQ(scripted::callByName(*object_, u"Sale").result, Variant(std::int32_t{0}));
    EXPECT_EQ(scripted::callByName(*object_, u"Broken").status, status::ok);
    EXPECT_EQ(scripted::readByName(*object_, u"NamePort").result, Variant());
}

TEST_F(ScriptedControlTest, FailureOccurrencesCountPerMemberAcrossSpellings) {
    // The last argument picks the occurrence that fails: 3 lets two calls through, fails the third
    // and lets the fourth through. With 0 the failure is not used up, as the two CashBack calls
    // show.
    scripted::control().failInvoke("Text", status::exception, u"третий", 3);
    scripted::control().failInvoke("CashBack", status::overflow, {}, 0);
    std::vector<automation::Status> seen;
    for (const char16_t* spelling : {u"Text", u"TEXT", u"text", u"Text"}) {
        seen.push_back(scripted::callByName(*object_, spelling).status);
    }
    EXPECT_EQ(seen, (std::vector<automation::Status>{status::ok, status::ok, status::exception, status::ok}));
    EXPECT_EQ(scripted::callByName(*object_, u"CashBack").status, status::overflow);
    EXPECT_EQ(scripted::callByName(*object_, u"CashBack").status, status::overflow);
}

TEST_F(ScriptedControlTest, HelpersFilterAndListRecordedCalls) {
    scripted::putByName(*object_, u"NamePort", Variant(u"COM1"));
    scripted::callByName(*object_, u"OpenCheck");
    scripted::putByName(*object_, u"NAMEPORT", Variant(u"COM2"));
    // The record keeps the spelling the caller used, while callsTo ignores case, so "nameport"
    // finds both puts, in call order, and leaves out OpenCheck.
    EXPECT_EQ(scripted::memberSequence(), (std::vector<std::string>{"NamePort", "OpenCheck", "NAMEPORT"}));
    const auto puts = scripted::callsTo("nameport");
    ASSERT_EQ(puts.size(), 2u);
    EXPECT_EQ(puts[1].args.at(0).value, Variant(u"COM2"));
    EXPECT_TRUE(scripted::callsTo("Sale").empty());
}

} // namespace
