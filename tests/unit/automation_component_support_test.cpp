// The module-side helpers, reached through the host as a real component is:
// a member-table object served by a small test module.
#include "automation/error.h"
#include "automation/isolation/isolated_factory.h"
#include "automation/module_host.h"
#include "scripted_client.h"

#include <drvtest/component_abi.h>

#include <gtest/gtest.h>

#include <filesystem>

using automation::Variant;
namespace status = automation::status;

namespace {

// Gives each test a new in-process object of the member-table module, so that values stored by one
// test do not rest on an object another test used. call() makes method calls only; puts and reads
// go through the scripted helpers.
class MemberTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test module is expected in the same folder as the scripted module, whose path the
        // build supplies.
        const auto module =
            std::filesystem::path(DRVTEST_SCRIPTED_MODULE).parent_path() / "drvtest_test_member_table.so";
        // The ProgID is in lower case here and in mixed case in EveryKindTest; the tests rely on
        // both spellings being accepted.
        object_ = automation::createFromModule(module, "drvtest.membertable");
    }
    automation::Dispatch& object() { return *object_; }

    scripted::Outcome call(std::u16string_view name, std::vector<Variant> args) {
        return scripted::invokeByName(object(), name, automation::invokeMethod, std::move(args), true);
    }

    std::unique_ptr<automation::Dispatch> object_;
};

TEST_F(MemberTableTest, PropertiesStoreAndReadBackWithCaseInsensitiveNames) {
    // The put sends text with blanks around it and the read returns the 32-bit integer 42, so the
    // conversion happens on the way into the property.
    EXPECT_EQ(scripted::putByName(object(), u"COUNTER", Variant(u" 42 ")).status, status::ok);
    EXPECT_EQ(scripted::readByName(object(), u"counter").result, Variant(std::int32_t{42}));
    std::u16string label = u"Метка";
    // The put receives a reference to label, which must outlive the call; the last check shows
    // that the reference alone does not change it.
    EXPECT_EQ(scripted::putByName(object(), u"Label", Variant::byRef(&label)).status, status::ok);
    EXPECT_EQ(scripted::readByName(object(), u"label").result, Variant(u"Метка"));
    EXPECT_EQ(label, u"Метка") << "a put that writes nothing back leaves the text";
}

TEST_F(MemberTableTest, StatusesFollowThePlatform) {
    struct Case {
        const char* what;
        std::u16string member;
        std::uint32_t flags;
        std::vector<Variant> args;
        automation::Status expected;
    };
    const std::uint32_t read = automation::invokeMethod | automation::invokePropertyGet;
    // Each row is one call and the status it must end with. The unknown name already fails in the
    // lookup, the other failures come from the invoke. For Add, {omitted} is too few and {1, 2, 3}
    // too many, while {5, omitted} passes: an omitted argument may stand in the second place but
    // not in the first. Twice fails on a plain 1 because a by-value argument has no variable to
    // write back to.
    const Case cases[] = {
        {"put of a read-only property",
         u"ReadOnly",
         automation::invokePropertyPut,
         {Variant(u"x")},
         status::memberNotFound},
        {"read of a write-only property", u"WriteOnly", read, {}, status::memberNotFound},
        {"method call of a property",
         u"Counter",
         automation::invokeMethod,
         {Variant::omitted()},
         status::memberNotFound},
        {"put with two values",
         u"Counter",
         automation::invokePropertyPut,
         {Variant(1), Variant(2)},
         status::badParamCount},
        {"read with an argument", u"Counter", read, {Variant(1)}, status::badParamCount},
        {"too few arguments", u"Add", automation::invokeMethod, {Variant::omitted()}, status::badParamCount},
        {"too many arguments",
         u"Add",
         automation::invokeMethod,
         {Variant(1), Variant(2), Variant(3)},
         status::badParamCount},
        {"text that is no number",
         u"Counter",
         automation::invokePropertyPut,
         {Variant(u"много")},
         status::typeMismatch},
        {"number out of range", u"Overflow", automation::invokeMethod, {}, status::overflow},
        {"a by-reference result", u"RefResult", automation::invokeMethod, {}, status::typeMismatch},
        {"unknown name", u"Nothing", read, {}, status::unknownName},
        {"write-back into a by-value argument",
         u"Twice",
         automation::invokeMethod,
         {Variant(1)},
         status::typeMismatch},
        {"one argument and an omitted one",
         u"Add",
         automation::invokeMethod,
         {Variant(5), Variant::omitted()},
         status::ok},
        {"two arguments", u"Add", automation::invokeMethod, {Variant(5), Variant(u"6")}, status::ok},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since all rows share the same EXPECT_EQ.
        SCOPED_TRACE(c.what);
        const auto outcome = scripted::invokeByName(object(), c.member, c.flags, c.args, true);
        EXPECT_EQ(outcome.status, c.expected) << automation::statusName(outcome.status);
    }
}

TEST_F(MemberTableTest, MethodResultAndWriteBackThroughEveryReferenceKind) {
    // The text "6" is converted to a number before the addition: 5 + 6 = 11, returned as a 32-bit
    // integer.
    EXPECT_EQ(call(u"Add", {Variant(5), Variant(u"6")}).result, Variant(std::int32_t{11}));

    std::int32_t number = 21;
    std::uint8_t byte = 100;
    std::int64_t wide = std::int64_t{1} << 40;
    std::u16string text = u"ab";
    // Twice doubles the variable behind the reference and returns the type code it was given. For
    // number that is the 32-bit integer code with the by-reference bit, which shows that the
    // reference reached the member as such and not as a copied value.
    EXPECT_EQ(call(u"Twice", {Variant::byRef(&number)}).result,
              Variant(std::int32_t{DT_VT_I4 | DT_VT_BYREF}));
    EXPECT_EQ(call(u"Twice", {Variant::byRef(&byte)}).status, status::ok);
    EXPECT_EQ(call(u"Twice", {Variant::byRef(&wide)}).status, status::ok);
    EXPECT_EQ(call(u"Twice", {Variant::byRef(&text)}).status, status::ok);
    // Each variable was doubled in its own type: 21 to 42, 100 to 200, 2^40 to 2^41, and the text
    // repeated. The 64-bit value would be lost if it passed through 32 bits.
    EXPECT_EQ(number, 42);
    EXPECT_EQ(byte, 200);
    EXPECT_EQ(wide, std::int64_t{1} << 41);
    EXPECT_EQ(text, u"abab");

    // Doubling 200 gives 400, above the 255 a byte can hold, so the call must fail and the
    // variable must keep 200 instead of a truncated 144.
    std::uint8_t tooBig = 200;
    EXPECT_EQ(call(u"Twice", {Variant::byRef(&tooBig)}).status, status::overflow);
    EXPECT_EQ(tooBig, 200) << "a value that does not fit leaves the variable";
}

// Both failures arrive as status::exception, and only the exception record tells them apart. Fail
// brings a description and leaves the code at 0, while Raise also sets its own source and the code
// 42.
TEST_F(MemberTableTest, ThrownExceptionsBecomeDescriptions) {
    const auto plain = call(u"Fail", {Variant::omitted()});
    EXPECT_EQ(plain.status, status::exception);
    EXPECT_EQ(plain.exception.description, u"Нет связи с ККМ");
    EXPECT_EQ(plain.exception.code, 0);

    const auto own = call(u"Raise", {Variant::omitted()});
    EXPECT_EQ(own.status, status::exception);
    EXPECT_EQ(own.exception.description, u"Ошибка ККМ");
    EXPECT_EQ(own.exception.source, u"Demo");
    EXPECT_EQ(own.exception.code, 42);
}

} // namespace

namespace {

// The same object in-process and in a component host: every kind crosses the
// component interface, and the channel, by value and by reference.
class EveryKindTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        const auto module =
            std::filesystem::path(DRVTEST_SCRIPTED_MODULE).parent_path() / "drvtest_test_member_table.so";
        // The parameter chooses the route: true creates the object in a component host, false
        // loads the module into the test process. The tests below must hold the same way for both.
        object_ = GetParam() ? automation::createIsolated(module, "DrvTest.MemberTable")
                             : automation::createFromModule(module, "DrvTest.MemberTable");
    }
    std::unique_ptr<automation::Dispatch> object_;
};

TEST_P(EveryKindTest, ByReferenceArgumentsOfEveryKindComeBackChanged) {
    using automation::Currency;
    using automation::Date;
    // These variants own the values that args refers to, so they must stay alive until the checks
    // after the call.
    Variant flag(true), small(std::int16_t{-7}), rate(0.5), amount(Currency{-1}), when(Date{46391.4375}),
        text(u"Да"), number(std::int32_t{41}), byte(std::uint8_t{254}), wide(std::int64_t{1} << 40);
    std::vector<Variant> args{
        automation::referenceTo(flag),   automation::referenceTo(small), automation::referenceTo(rate),
        automation::referenceTo(amount), automation::referenceTo(when),  automation::referenceTo(text),
        automation::referenceTo(number), automation::referenceTo(byte),  automation::referenceTo(wide),
        Variant(automation::Null{}),     Variant(std::int16_t{5})};
    const auto outcome = scripted::invokeByName(*object_, u"Bump", automation::invokeMethod, args, true);
    ASSERT_EQ(outcome.status, status::ok) << automation::toUtf8(outcome.exception.description);
    // The result 9 matches the nine references; the Null and the 5 at the end are passed by value.
    // Behind the references, the flag flips, the text doubles and the numbers go up by one: 254
    // becomes 255, the highest a byte holds, and the date moves on a day with its time of day,
    // .4375, unchanged.
    EXPECT_EQ(outcome.result, Variant(std::int32_t{9}));
    EXPECT_EQ(flag, Variant(false));
    EXPECT_EQ(small, Variant(std::int16_t{-6}));
    EXPECT_EQ(rate, Variant(1.5));
    EXPECT_EQ(amount, Variant(Currency{0}));
    EXPECT_EQ(when, Variant(Date{46392.4375}));
    EXPECT_EQ(text, Variant(u"ДаДа"));
    EXPECT_EQ(number, Variant(std::int32_t{42}));
    EXPECT_EQ(byte, Variant(std::uint8_t{255}));
    EXPECT_EQ(wide, Variant((std::int64_t{1} << 40) + 1));
}

TEST_P(EveryKindTest, ResultsOfEveryKindComeBackAsTheyWereSent) {
    // The values include edges that a conversion on the way could lose: the lowest 16-bit integer,
    // a negative date, a negative zero, and both Null and an empty variant, which must not be
    // confused.
    for (const Variant& value :
         {Variant(automation::Null{}), Variant(std::int16_t{-32768}), Variant(automation::Currency{123456}),
          Variant(automation::Date{-1.25}), Variant(), Variant(true), Variant(-0.0), Variant(u"Итог")}) {
        SCOPED_TRACE(automation::describe(value));
        const auto outcome =
            scripted::invokeByName(*object_, u"Echo", automation::invokeMethod, {value}, true);
        ASSERT_EQ(outcome.status, status::ok);
        EXPECT_EQ(outcome.result, value);
        // The type is compared as well, so a value that came back in another type would fail even
        // if the two compared equal.
        EXPECT_EQ(outcome.result.vt(), value.vt());
    }
}

TEST_P(EveryKindTest, AWriteBackThatDoesNotFitItsVariableFailsTheCallAndLeavesIt) {
    // Bump adds one, and 32768 is beyond the 16-bit maximum of 32767. The call must report the
    // overflow and leave the variable as it was, in a host too.
    Variant small(std::int16_t{32767});
    const auto outcome = scripted::invokeByName(*object_, u"Bump", automation::invokeMethod,
                                                {automation::referenceTo(small)}, true);
    EXPECT_EQ(outcome.status, status::overflow);
    EXPECT_EQ(small, Variant(std::int16_t{32767}));
}

// The default member is invoked by its id, in a host too (where ids are the
// bench's own), after other names were looked up.
TEST_P(EveryKindTest, TheDefaultMemberIsReachedByItsId) {
    ASSERT_EQ(scripted::readByName(*object_, u"Counter").status, status::ok);
    std::vector<Variant> args{Variant(automation::Currency{7})};
    Variant result;
    automation::ExceptionInfo exception;
    // Calls invoke directly, because invokeByName would look a name up first. The default member
    // gives back its argument, so the 7 must return still as Currency.
    ASSERT_EQ(object_->invoke(automation::defaultMemberId,
                              automation::invokeMethod | automation::invokePropertyGet, args, &result,
                              exception),
              status::ok)
        << automation::toUtf8(exception.description);
    EXPECT_EQ(result, Variant(automation::Currency{7}));
}

// Bool() runs every EveryKindTest twice, with false and then true; the lambda puts the route into
// the test name in place of a bare index.
INSTANTIATE_TEST_SUITE_P(InProcessAndIsolated, EveryKindTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Isolated" : "InProcess"; });

} // namespace
