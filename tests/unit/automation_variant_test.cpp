/*
 * Checks how Variant values convert to integers and text, how they are described, and how text
 * passes between UTF-8 and UTF-16. The conversion tests are tables: gives or fails states the
 * outcome for an input, and check runs the conversion and compares either the value or the status
 * of the thrown automation::Error. By-reference variants point at locals of the test, which have
 * to outlive the table that uses them.
 */
#include "automation/error.h"
#include "automation/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using automation::ErrorCode;
using automation::Status;
using automation::Variant;
namespace status = automation::status;

namespace {

// Either the converted value or the status the conversion fails with.
template <class T> struct Expect {
    // When this is empty, check expects an exception and reads failure instead.
    std::optional<T> value;
    Status failure = status::ok;
};
// T comes from the argument, so the argument's exact type decides which Expect is built.
template <class T> Expect<T> gives(T v) {
    return {v, status::ok};
}
// Nothing in the argument tells T, so callers have to name it.
template <class T> Expect<T> fails(Status s) {
    return {std::nullopt, s};
}

template <class T, class Convert>
void check(const Variant& input, const Expect<T>& expected, Convert convert) {
    // Adds the input to any failure message, since all rows of a table fail at the same line.
    SCOPED_TRACE(automation::describe(input));
    if (expected.value) {
        EXPECT_EQ(convert(input), *expected.value);
        return;
    }
    try {
        convert(input);
        ADD_FAILURE() << "converted although " << automation::statusName(expected.failure) << " was expected";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.status(), expected.failure) << e.what();
        // The message must also show the rejected value in the form describe gives it.
        EXPECT_NE(std::string(e.what()).find(automation::describe(input)), std::string::npos) << e.what();
    }
}

// Together with i64 this fixes the exact integer type, so a literal such as 1LL cannot pick a
// different Variant constructor or Expect type than the row means.
std::int32_t i32(std::int32_t v) {
    return v;
}
std::int64_t i64(std::int64_t v) {
    return v;
}

TEST(AutomationVariant, ToInt32FollowsThePlatformCoercion) {
    std::int32_t refTarget = 9;
    std::u16string refText = u" 12 ";
    // 2^40 does not fit 32 bits: a value reached by reference has to pass the same range check as
    // a direct one.
    std::int64_t refBig = std::int64_t{1} << 40;
    // Halves round to the even neighbour: 4.5 gives 4 and 5.5 gives 6. The range counts after
    // rounding, so 2147483647.5 becomes 2147483648 and overflows, while -2147483648.5 becomes
    // -2147483648 and fits. Text follows the same rules with blanks allowed only around the
    // number. A huge exponent is an overflow, not a syntax error, unless the digits are zero. True
    // is -1, as usual for automation booleans.
    const std::pair<Variant, Expect<std::int32_t>> cases[] = {
        {Variant(), gives(i32(0))},
        {Variant(i32(42)), gives(i32(42))},
        {Variant(std::uint8_t{200}), gives(i32(200))},
        {Variant(i64(-5)), gives(i32(-5))},
        {Variant(i64(2147483647)), gives(i32(2147483647))},
        {Variant(i64(-2147483648LL)), gives(i32(-2147483647 - 1))},
        {Variant(i64(2147483648LL)), fails<std::int32_t>(status::overflow)},
        {Variant(true), gives(i32(-1))},
        {Variant(false), gives(i32(0))},
        {Variant(4.5), gives(i32(4))},
        {Variant(5.5), gives(i32(6))},
        {Variant(-4.5), gives(i32(-4))},
        {Variant(2.4999), gives(i32(2))},
        {Variant(2147483647.4), gives(i32(2147483647))},
        {Variant(2147483647.5), fails<std::int32_t>(status::overflow)},
        {Variant(-2147483648.5), gives(i32(-2147483647 - 1))},
        {Variant(std::nan("")), fails<std::int32_t>(status::overflow)},
        {Variant(u"42"), gives(i32(42))},
        {Variant(u" 42 "), gives(i32(42))},
        {Variant(u"\t-7"), gives(i32(-7))},
        {Variant(u"+3"), gives(i32(3))},
        {Variant(u"4.5"), gives(i32(4))},
        {Variant(u"5.5"), gives(i32(6))},
        {Variant(u"0.51"), gives(i32(1))},
        {Variant(u".5"), gives(i32(0))},
        {Variant(u"5."), gives(i32(5))},
        {Variant(u"1e3"), gives(i32(1000))},
        {Variant(u"1.5E0"), gives(i32(2))},
        {Variant(u"2.5e-1"), gives(i32(0))},
        {Variant(u"000000000000000000000000042"), gives(i32(42))},
        {Variant(u"2147483647"), gives(i32(2147483647))},
        {Variant(u"-2147483648"), gives(i32(-2147483647 - 1))},
        {Variant(u"2147483648"), fails<std::int32_t>(status::overflow)},
        {Variant(u"1e10"), fails<std::int32_t>(status::overflow)},
        {Variant(u"1e99999999999"), fails<std::int32_t>(status::overflow)},
        {Variant(u"0e99999999999"), gives(i32(0))},
        {Variant(u"abc"), fails<std::int32_t>(status::typeMismatch)},
        {Variant(u""), fails<std::int32_t>(status::typeMismatch)},
        {Variant(u"   "), fails<std::int32_t>(status::typeMismatch)},
        {Variant(u"4 2"), fails<std::int32_t>(status::typeMismatch)},
        {Variant(u"12abc"), fails<std::int32_t>(status::typeMismatch)},
        {Variant(u"1e"), fails<std::int32_t>(status::typeMismatch)},
        {Variant(u"."), fails<std::int32_t>(status::typeMismatch)},
        {Variant(u"--1"), fails<std::int32_t>(status::typeMismatch)},
        {Variant(u"4,5"), fails<std::int32_t>(status::typeMismatch)},
        {Variant::omitted(), fails<std::int32_t>(status::typeMismatch)},
        {Variant::byRef(&refTarget), gives(i32(9))},
        {Variant::byRef(&refText), gives(i32(12))},
        {Variant::byRef(&refBig), fails<std::int32_t>(status::overflow)},
    };
    for (const auto& [input, expected] : cases) {
        check(input, expected, automation::toInt32);
    }
}

TEST(AutomationVariant, ToInt64KeepsTheFullRange) {
    // Near 1.2e17 neighbouring doubles lie 16 apart, so text must be rounded from its digits and
    // not by way of a double: ...678.5 stays at ...678 and ...677.5 goes up to ...678. The largest
    // 64-bit value passes, and one more overflows.
    const std::pair<Variant, Expect<std::int64_t>> cases[] = {
        {Variant(u"9223372036854775807"), gives(std::numeric_limits<std::int64_t>::max())},
        {Variant(u"-9223372036854775808"), gives(std::numeric_limits<std::int64_t>::min())},
        {Variant(u"9223372036854775808"), fails<std::int64_t>(status::overflow)},
        {Variant(u"99999999999999999999999"), fails<std::int64_t>(status::overflow)},
        {Variant(u"123456789012345678.5"), gives(i64(123456789012345678LL))},
        {Variant(u"123456789012345677.5"), gives(i64(123456789012345678LL))},
        {Variant(u"1e18"), gives(i64(1000000000000000000LL))},
        {Variant(9.3e18), fails<std::int64_t>(status::overflow)},
        {Variant(-9.2e18), gives(i64(-9200000000000000000LL))},
        {Variant(i32(-1)), gives(i64(-1))},
        {Variant(true), gives(i64(-1))},
        {Variant(), gives(i64(0))},
        {Variant(u"x"), fails<std::int64_t>(status::typeMismatch)},
        {Variant(ErrorCode{status::fail}), fails<std::int64_t>(status::typeMismatch)},
    };
    for (const auto& [input, expected] : cases) {
        check(input, expected, automation::toInt64);
    }
}

TEST(AutomationVariant, ToTextGivesDecimalTextAndEnglishBooleans) {
    std::u16string refText = u"ссылка";
    std::uint8_t refByte = 7;
    // Doubles are written with at most 15 significant digits: the largest one,
    // 1.7976931348623157E+308, ends in ...232 after rounding, and 0.1 shows no binary remainder.
    // An empty variant gives empty text, but an omitted argument has no text form and is a type
    // mismatch.
    const std::pair<Variant, Expect<std::u16string>> cases[] = {
        {Variant(), gives(std::u16string())},
        {Variant(i32(42)), gives(std::u16string(u"42"))},
        {Variant(i32(-2147483647 - 1)), gives(std::u16string(u"-2147483648"))},
        {Variant(std::uint8_t{255}), gives(std::u16string(u"255"))},
        {Variant(i64(-9000000000LL)), gives(std::u16string(u"-9000000000"))},
        {Variant(true), gives(std::u16string(u"True"))},
        {Variant(false), gives(std::u16string(u"False"))},
        {Variant(4.5), gives(std::u16string(u"4.5"))},
        {Variant(0.1), gives(std::u16string(u"0.1"))},
        {Variant(1e20), gives(std::u16string(u"1E+20"))},
        {Variant(-std::numeric_limits<double>::max()), gives(std::u16string(u"-1.79769313486232E+308"))},
        {Variant(std::numeric_limits<double>::denorm_min()), gives(std::u16string(u"4.94065645841247E-324"))},
        {Variant(u"Продажа"), gives(std::u16string(u"Продажа"))},
        {Variant::byRef(&refText), gives(std::u16string(u"ссылка"))},
        {Variant::byRef(&refByte), gives(std::u16string(u"7"))},
        {Variant::omitted(), fails<std::u16string>(status::typeMismatch)},
    };
    for (const auto& [input, expected] : cases) {
        check(input, expected, automation::toText);
    }
}

TEST(AutomationVariant, ByReferenceWithoutTargetIsAnInvalidArgument) {
    // The cast tells byRef the kind; a bare nullptr carries no target type.
    const Variant dangling = Variant::byRef(static_cast<std::int32_t*>(nullptr));
    // Describing must work without touching the target, because error messages include the
    // description.
    EXPECT_EQ(automation::describe(dangling), "VT_I4|VT_BYREF (no target)");
    try {
        automation::toInt32(dangling);
        ADD_FAILURE() << "converted a reference without a target";
    } catch (const automation::Error& e) {
        // The kind itself could be converted, so this is not a type mismatch.
        EXPECT_EQ(e.status(), status::invalidArg);
    }
}

TEST(AutomationVariant, KindsAndVtCarryTheByReferenceFlag) {
    std::int32_t i = 0;
    std::uint8_t b = 0;
    std::int64_t l = 0;
    std::u16string t;
    // The numbers are the VARTYPE codes of OLE Automation. By reference adds 0x4000: a byte is 17,
    // or 0x11, and becomes 0x4011.
    const std::pair<Variant, std::uint16_t> cases[] = {
        {Variant(), 0},
        {Variant(i32(1)), 3},
        {Variant(1.0), 5},
        {Variant(u"x"), 8},
        {Variant::omitted(), 10},
        {Variant(true), 11},
        {Variant(std::uint8_t{1}), 17},
        {Variant(i64(1)), 20},
        {Variant::byRef(&i), 0x4003},
        {Variant::byRef(&b), 0x4011},
        {Variant::byRef(&l), 0x4014},
        {Variant::byRef(&t), 0x4008},
    };
    for (const auto& [value, vt] : cases) {
        SCOPED_TRACE(vt);
        EXPECT_EQ(value.vt(), vt);
        EXPECT_EQ(value.isByRef(), (vt & automation::byRefFlag) != 0);
        // kind drops the flag again, so 0x4014 and plain 20 are the same kind.
        EXPECT_EQ(static_cast<std::uint16_t>(value.kind()), vt & ~automation::byRefFlag);
    }
}

TEST(AutomationVariant, KindNamesAndDescriptions) {
    EXPECT_EQ(automation::kindName(3), "VT_I4");
    EXPECT_EQ(automation::kindName(0x4008), "VT_BSTR|VT_BYREF");
    EXPECT_EQ(automation::kindName(0x4014), "VT_I8|VT_BYREF");
    // A code without a name shows its decimal number instead of failing.
    EXPECT_EQ(automation::kindName(99), "VT_99");

    std::u16string text = u"x";
    std::int32_t number = -3;
    EXPECT_EQ(automation::describe(Variant(i32(1000))), "VT_I4 1000");
    EXPECT_EQ(automation::describe(Variant::byRef(&text)), "VT_BSTR|VT_BYREF \"x\"");
    EXPECT_EQ(automation::describe(Variant::byRef(&number)), "VT_I4|VT_BYREF -3");
    EXPECT_EQ(automation::describe(Variant()), "VT_EMPTY");
    // 0x80020004 is the "parameter not found" status, by which automation callers mark an optional
    // argument they left out.
    EXPECT_EQ(automation::describe(Variant::omitted()), "VT_ERROR 0x80020004");
    EXPECT_EQ(automation::describe(Variant(u"Ок")), "VT_BSTR \"Ок\"");
}

TEST(AutomationVariant, Utf8AndUtf16RoundTripAndRepairBadInput) {
    // The last literal is split because a hex escape takes every hex digit that follows; joined,
    // the "b" would become part of \xAC. The emoji lies beyond U+FFFF, so it needs four bytes in
    // UTF-8 and a surrogate pair in UTF-16.
    const std::pair<std::string, std::u16string> roundTrips[] = {
        {"", u""},
        {"Ок...", u"Ок..."},
        {"Внутрення ошибка драйвера!", u"Внутрення ошибка драйвера!"},
        {"\xF0\x9F\x99\x82", u"\U0001F642"},
        {"a\xE2\x82\xAC"
         "b",
         u"a€b"},
    };
    for (const auto& [utf8, utf16] : roundTrips) {
        SCOPED_TRACE(utf8);
        EXPECT_EQ(automation::fromUtf8(utf8), utf16);
        EXPECT_EQ(automation::toUtf8(utf16), utf8);
    }
    // One replacement character stands for a whole bad sequence, not for each byte: the overlong
    // C0 AF and the encoded surrogate ED A0 80 both give a single U+FFFD. In "a\xD0" the sequence
    // breaks off at the end, and the good "a" before it is kept.
    const std::pair<std::string, std::u16string> repaired[] = {
        {"\xFF", u"\uFFFD"},
        {"a\xD0", u"a\uFFFD"},
        {"\xC0\xAF", u"\uFFFD"},
        {"\xED\xA0\x80", u"\uFFFD"},
    };
    for (const auto& [utf8, utf16] : repaired) {
        // Checked in this direction only, since the original bytes cannot be recovered from
        // U+FFFD.
        EXPECT_EQ(automation::fromUtf8(utf8), utf16);
    }
    // Half a surrogate pair has no UTF-8 form and becomes U+FFFD, here as its three bytes. It is
    // built from a number because a literal may not name a surrogate.
    EXPECT_EQ(automation::toUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

} // namespace
