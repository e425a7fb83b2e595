/*
 * Checks how Variant values convert between kinds, how they are described, and how text passes
 * between UTF-8 and UTF-16. The conversion tests are tables: a row pairs an input with an Expect,
 * which gives fills with a value and fails with a status, and check runs the conversion on the row
 * and compares. A refused input has to surface as automation::Error with the expected status and a
 * description of the input. By-reference rows hold the address of a local variable, so those
 * locals are declared before the table and outlive it.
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
    // Empty means the conversion has to throw, and only then is failure compared.
    std::optional<T> value;
    Status failure = status::ok;
};
// T is deduced from the argument, so the argument needs the exact result type: gives(200) would
// build an Expect<int>, which does not fit a table of Expect<std::uint8_t>.
template <class T> Expect<T> gives(T v) {
    return {v, status::ok};
}
// T cannot be deduced from a Status, so callers have to name it, as in
// fails<std::int32_t>(status::overflow).
template <class T> Expect<T> fails(Status s) {
    return {std::nullopt, s};
}

// Convert is a template parameter, so a plain function and a lambda both fit. If a row that
// expects a value throws instead, the exception leaves check, the test fails there and the
// remaining rows of its table do not run.
template <class T, class Convert>
void check(const Variant& input, const Expect<T>& expected, Convert convert) {
    // The rows run in a loop and share their line numbers, so the description of the input is what
    // tells a failing row from the others.
    SCOPED_TRACE(automation::describe(input));
    if (expected.value) {
        EXPECT_EQ(convert(input), *expected.value);
        return;
    }
    // Only automation::Error counts as a refusal; an exception of another type passes through and
    // fails the test.
    try {
        convert(input);
        ADD_FAILURE() << "converted although " << automation::statusName(expected.failure) << " was expected";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.status(), expected.failure) << e.what();
        // The message has to contain the description of the input as it was passed. For a
        // by-reference input that is the reference itself, with its VT_BYREF part, and not just
        // the value it leads to.
        EXPECT_NE(std::string(e.what()).find(automation::describe(input)), std::string::npos) << e.what();
    }
}

// Fixes the integer type, and with it the Variant kind and the T of Expect.
std::int32_t i32(std::int32_t v) {
    return v;
}
// Needed even for LL literals: where std::int64_t is long, a long long literal has a different
// type, and a small literal such as -5 is a plain int.
std::int64_t i64(std::int64_t v) {
    return v;
}

// Fractions round half to even, so 4.5 gives 4, 5.5 gives 6 and -4.5 gives -4. The range is judged
// after rounding: 2147483647.4 becomes 2147483647 and fits, 2147483647.5 becomes 2147483648 and
// overflows, while -2147483648.5 rounds to the even -2147483648 and fits again.
TEST(AutomationVariant, ToInt32FollowsThePlatformCoercion) {
    // The three targets are stored by address in the last rows. Text behind a reference is parsed
    // like direct text, so " 12 " gives 12, and 1 << 40 is 1099511627776, which is too large for
    // 32 bits.
    std::int32_t refTarget = 9;
    std::u16string refText = u" 12 ";
    std::int64_t refBig = std::int64_t{1} << 40;
    // In text, blanks around the number are allowed but not inside it, and a digit is needed: ".5"
    // and "5." convert, "." does not. Text that is a number but too large is an overflow, text
    // that is no number is a type mismatch. The huge exponents show that the digits decide:
    // 1e99999999999 overflows, 0e99999999999 is still 0.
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

// The text rows need all digits kept. 123456789012345677.5 and 123456789012345678.5 both round to
// the even ...678, and a double could not tell them apart, since it holds consecutive integers
// only up to 2^53, about 9.0e15. The double 9.3e18 lies above the largest 64-bit value, about
// 9.22e18, and -9.2e18 still lies inside the range.
TEST(AutomationVariant, ToInt64KeepsTheFullRange) {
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

// Doubles are written with up to 15 significant digits: the largest one ends in ...486232E+308,
// and 0.1 stays "0.1" instead of showing its binary error. Large and tiny values take an E with a
// signed exponent, as in "1E+20". An empty Variant gives empty text, but an omitted one is
// refused.
TEST(AutomationVariant, ToTextGivesDecimalTextAndEnglishBooleans) {
    // Both are targets of by-reference rows; the text written is that of the target, without a
    // sign of the reference.
    std::u16string refText = u"ссылка";
    std::uint8_t refByte = 7;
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

// A null target can be held and described, and only the conversion fails. The status is
// invalidArg, which sets this case apart from the type mismatch of a value that has no number in
// it.
TEST(AutomationVariant, ByReferenceWithoutTargetIsAnInvalidArgument) {
    // A bare nullptr has no pointee type, so the cast is what makes this a reference to a 32-bit
    // integer and gives the VT_I4 in the description.
    const Variant dangling = Variant::byRef(static_cast<std::int32_t*>(nullptr));
    EXPECT_EQ(automation::describe(dangling), "VT_I4|VT_BYREF (no target)");
    try {
        automation::toInt32(dangling);
        ADD_FAILURE() << "converted a reference without a target";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.status(), status::invalidArg);
    }
}

// The number from vt() is the kind plus, for a reference, the flag 0x4000: a referenced 64-bit
// integer is 20 | 0x4000 = 0x4014. kind() has to return the part without the flag, so a value and
// a reference to it share one kind.
TEST(AutomationVariant, KindsAndVtCarryTheByReferenceFlag) {
    std::int32_t i = 0;
    std::uint8_t b = 0;
    std::int64_t l = 0;
    std::u16string t;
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
        // The trace prints the number in decimal, so a failure in the 0x4011 row shows up as
        // 16401.
        SCOPED_TRACE(vt);
        EXPECT_EQ(value.vt(), vt);
        EXPECT_EQ(value.isByRef(), (vt & automation::byRefFlag) != 0);
        // Masking leaves the base kind: 0x4014 without 0x4000 is 0x14, which is 20.
        EXPECT_EQ(static_cast<std::uint16_t>(value.kind()), vt & ~automation::byRefFlag);
    }
}

// A number without a name of its own still gets a readable one, "VT_" and the decimal number, so
// kindName(99) does not fail. A description is the kind name followed by the value: text in
// quotes, an error code in hexadecimal, and for an empty Variant nothing after the name.
TEST(AutomationVariant, KindNamesAndDescriptions) {
    EXPECT_EQ(automation::kindName(3), "VT_I4");
    EXPECT_EQ(automation::kindName(0x4008), "VT_BSTR|VT_BYREF");
    EXPECT_EQ(automation::kindName(0x4014), "VT_I8|VT_BYREF");
    EXPECT_EQ(automation::kindName(99), "VT_99");

    // Targets of the two by-reference descriptions below, which show the value reached and not its
    // address.
    std::u16string text = u"x";
    std::int32_t number = -3;
    EXPECT_EQ(automation::describe(Variant(i32(1000))), "VT_I4 1000");
    EXPECT_EQ(automation::describe(Variant::byRef(&text)), "VT_BSTR|VT_BYREF \"x\"");
    EXPECT_EQ(automation::describe(Variant::byRef(&number)), "VT_I4|VT_BYREF -3");
    EXPECT_EQ(automation::describe(Variant()), "VT_EMPTY");
    EXPECT_EQ(automation::describe(Variant::omitted()), "VT_ERROR 0x80020004");
    EXPECT_EQ(automation::describe(Variant(u"Ок")), "VT_BSTR \"Ок\"");
}

using automation::Currency;
using automation::Date;
using automation::Null;

// C++ has no suffix for a 16-bit literal, so a bare number would make a 32-bit Variant and an
// Expect<int>.
std::int16_t i16(std::int16_t v) {
    return v;
}
// The argument counts ten-thousandths, so cy(15000) is 1.5.
Currency cy(std::int64_t units) {
    return Currency{units};
}

// Both narrow conversions round first and check the range afterwards, just like the 32-bit one.
TEST(AutomationVariant, ToInt16AndToByteCheckTheirRanges) {
    // 32767.5 rounds to 32768 and overflows by one. The currency amount -25001 is -2.5001, past
    // the half, so it goes to -3 where an exact -2.5 would go to -2.
    const std::pair<Variant, Expect<std::int16_t>> shorts[] = {
        {Variant(i32(-32768)), gives(i16(-32768))},
        {Variant(i32(32767)), gives(i16(32767))},
        {Variant(i32(32768)), fails<std::int16_t>(status::overflow)},
        {Variant(i64(-32769)), fails<std::int16_t>(status::overflow)},
        {Variant(true), gives(i16(-1))},
        {Variant(2.5), gives(i16(2))},
        {Variant(32767.5), fails<std::int16_t>(status::overflow)},
        {Variant(cy(15000)), gives(i16(2))}, // 1.5 rounds to even
        {Variant(cy(25000)), gives(i16(2))}, // 2.5 too
        {Variant(cy(-25001)), gives(i16(-3))},
        {Variant(Date{-1.5}), gives(i16(-2))},
        {Variant(u" 12 "), gives(i16(12))},
        {Variant(u"40000"), fails<std::int16_t>(status::overflow)},
        {Variant(Null{}), fails<std::int16_t>(status::typeMismatch)},
    };
    for (const auto& [input, expected] : shorts)
        check(input, expected, [](const Variant& v) { return automation::toInt16(v); });
    // Negative numbers overflow here, but "-0.4" rounds to 0 first and passes. 255.5 rounds to 256
    // and fails, 254.5 rounds to the even 254. Only the boolean wraps to 255; an ordinary negative
    // integer such as -2 is refused.
    const std::pair<Variant, Expect<std::uint8_t>> bytes[] = {
        {Variant(i32(255)), gives(std::uint8_t{255})},
        {Variant(i32(256)), fails<std::uint8_t>(status::overflow)},
        {Variant(i32(-1)), fails<std::uint8_t>(status::overflow)},
        {Variant(u"-5"), fails<std::uint8_t>(status::overflow)},
        {Variant(u"-0.4"), gives(std::uint8_t{0})},
        {Variant(255.5), fails<std::uint8_t>(status::overflow)},
        {Variant(254.5), gives(std::uint8_t{254})},
        // The platform stores true's -1 as its low byte.
        {Variant(true), gives(std::uint8_t{255})},
        {Variant(i16(-2)), fails<std::uint8_t>(status::overflow)},
    };
    for (const auto& [input, expected] : bytes)
        check(input, expected, [](const Variant& v) { return automation::toByte(v); });
}

// An amount is a 64-bit count of ten-thousandths, so the largest is 922337203685477.5807 and one
// more unit overflows. Whole numbers are scaled as well: 922337203685477 becomes
// 9223372036854770000 and fits, and one more whole unit does not.
TEST(AutomationVariant, CurrencyIsTenThousandthsRoundedHalfToEven) {
    // Text is rounded by its decimal digits: "0.00025" is exactly 2.5 units and goes to the even
    // 2, "0.000251" is 2.51 units and goes to 3.
    const std::pair<Variant, Expect<Currency>> cases[] = {
        {Variant(), gives(cy(0))},
        {Variant(i32(-7)), gives(cy(-70000))},
        {Variant(true), gives(cy(-10000))},
        {Variant(12.34565), gives(cy(123456))}, // the double lies just below the half
        {Variant(0.00005), gives(cy(0))},       // half to even
        {Variant(0.00025), gives(cy(2))},       // 2.5 ten-thousandths: to even
        {Variant(u"12.3456"), gives(cy(123456))},
        {Variant(u"-0.00005"), gives(cy(0))},
        {Variant(u"0.00025"), gives(cy(2))},
        {Variant(u"0.000251"), gives(cy(3))},
        {Variant(u"922337203685477.5807"), gives(cy(std::numeric_limits<std::int64_t>::max()))},
        {Variant(u"-922337203685477.5808"), gives(cy(std::numeric_limits<std::int64_t>::min()))},
        {Variant(u"922337203685477.5808"), fails<Currency>(status::overflow)},
        {Variant(i64(922337203685478)), fails<Currency>(status::overflow)},
        {Variant(i64(922337203685477)), gives(cy(9223372036854770000))},
        {Variant(1e300), fails<Currency>(status::overflow)},
        {Variant(std::nan("")), fails<Currency>(status::overflow)},
        {Variant(Date{1.5}), gives(cy(15000))},
        {Variant(u"twelve"), fails<Currency>(status::typeMismatch)},
        {Variant(Null{}), fails<Currency>(status::typeMismatch)},
        {Variant(ErrorCode{}), fails<Currency>(status::typeMismatch)},
    };
    for (const auto& [input, expected] : cases)
        check(input, expected, [](const Variant& v) { return automation::toCurrency(v); });

    // Checked in both directions. Trailing zeros of the fraction are dropped, and so is the point
    // when nothing follows it. The sign of -5 has to survive although its whole part is 0. The
    // smallest amount has no positive counterpart in 64 bits, so plain negation would not do for
    // it.
    const std::pair<Currency, const char16_t*> texts[] = {
        {cy(123456), u"12.3456"},
        {cy(125000), u"12.5"},
        {cy(120000), u"12"},
        {cy(-5), u"-0.0005"},
        {cy(0), u"0"},
        {cy(std::numeric_limits<std::int64_t>::min()), u"-922337203685477.5808"},
    };
    for (const auto& [amount, text] : texts) {
        EXPECT_EQ(automation::toText(Variant(amount)), text);
        EXPECT_EQ(automation::currencyFromText(text), amount);
    }
    // Back to numbers: whole units round half to even, doubles keep the decimals.
    EXPECT_EQ(automation::toInt64(Variant(cy(-15000))), -2);
    // The largest amount is about 922 trillion whole units, far above the 32-bit range.
    check(Variant(cy(std::numeric_limits<std::int64_t>::max())), fails<std::int32_t>(status::overflow),
          [](const Variant& v) { return automation::toInt32(v); });
}

// The whole part counts days and the fraction is the time of day: .4375 of 24 hours is 10.5 hours,
// or 10:30. Before the epoch the fraction still runs forward within its day, so -1.25 is day -1,
// 1899-12-29, at 06:00. The accepted range runs from the year 100 to the end of 9999.
TEST(AutomationVariant, DatesAreDaysSinceTheEpochWrittenInTheBenchsForm) {
    const std::pair<const char16_t*, double> dates[] = {
        {u"1899-12-30T00:00:00", 0.0},
        {u"2027-01-04T10:30:00", 46391.4375},
        {u"1899-12-29T06:00:00", -1.25}, // before the epoch the time counts away from zero
        {u"1900-01-01T00:00:00", 2.0},
        {u"0100-01-01T00:00:00", -657434.0},
        {u"9999-12-31T23:59:59", 2958465.0 + 86399.0 / 86400.0},
    };
    for (const auto& [text, days] : dates) {
        SCOPED_TRACE(automation::toUtf8(text));
        EXPECT_EQ(automation::toText(Variant(Date{days})), text);
        const auto read = automation::dateFromText(text);
        // Stops the test here, because the lines below dereference the result.
        ASSERT_TRUE(read);
        EXPECT_EQ(automation::dateText(*read), text);
        // Seconds are fractions of 86400 and mostly have no exact binary form, so the days are
        // compared within 1e-9, which is less than a tenth of a millisecond.
        EXPECT_NEAR(read->days, days, 1e-9);
    }
    // Without a time the date means midnight. These two can be compared exactly, since .4375 is
    // 7/16 and has an exact binary form.
    EXPECT_EQ(automation::dateFromText(u"2027-01-04"), Date{46391.0});
    EXPECT_EQ(automation::dateFromText(u"2027-01-04 10:30"), Date{46391.4375});
    // In order: a leap day in an ordinary year, a one-digit month, an hour without minutes, minute
    // 60, a year below 100, a wrong separator, a zone suffix and empty text.
    for (const char16_t* bad : {u"2027-02-29", u"2027-1-04", u"2027-01-04T10", u"2027-01-04T10:60:00",
                                u"0099-12-31", u"2027-01-04X10:30:00", u"2027-01-04T10:30:00Z", u""})
        EXPECT_FALSE(automation::dateFromText(bad)) << automation::toUtf8(bad);

    // A second short of midnight rounds into the next day.
    EXPECT_EQ(automation::dateText(Date{1.0 - 0.1 / 86400.0}), u"1899-12-31T00:00:00");
    // Numbers are taken as day counts, so true, being -1, is the day before the epoch. 3000000
    // lies above the last day, 2958465, and -657435 is one day below the first. Both are
    // overflows, while text in another form is a type mismatch.
    const std::pair<Variant, Expect<Date>> cases[] = {
        {Variant(i32(2)), gives(Date{2.0})},
        {Variant(true), gives(Date{-1.0})},
        {Variant(cy(15000)), gives(Date{1.5})},
        {Variant(u"2027-01-04"), gives(Date{46391.0})},
        {Variant(u"4 January 2027"), fails<Date>(status::typeMismatch)},
        {Variant(3e6), fails<Date>(status::overflow)},
        {Variant(i32(-657435)), fails<Date>(status::overflow)},
        {Variant(Null{}), fails<Date>(status::typeMismatch)},
    };
    for (const auto& [input, expected] : cases)
        check(input, expected, [](const Variant& v) { return automation::toDate(v); });
    EXPECT_EQ(automation::toInt32(Variant(Date{46391.5})), 46392); // half to even
    // The stored day count comes back unchanged, without turning the forward-running fraction of a
    // negative date into a linear time.
    EXPECT_EQ(automation::toDouble(Variant(Date{-1.25})), -1.25);
}

// For a boolean, any nonzero number is true. cy(1) is only 0.0001, so it must be tested without
// rounding to a whole number, which would make it false. Text may be the word true or false in
// either case, with blanks around it, or a number.
TEST(AutomationVariant, BooleansDoublesAndNullConvertAsThePlatformDoes) {
    const std::pair<Variant, Expect<bool>> booleans[] = {
        {Variant(), gives(false)},
        {Variant(i16(0)), gives(false)},
        {Variant(i32(2)), gives(true)},
        {Variant(0.0), gives(false)},
        {Variant(cy(1)), gives(true)},
        {Variant(u" TRUE "), gives(true)},
        {Variant(u"false"), gives(false)},
        {Variant(u"-1"), gives(true)},
        {Variant(u"0.0"), gives(false)},
        {Variant(u"yes"), fails<bool>(status::typeMismatch)},
        {Variant(Null{}), fails<bool>(status::typeMismatch)},
    };
    for (const auto& [input, expected] : booleans)
        check(input, expected, [](const Variant& v) { return automation::toBool(v); });
    // A number too large for a double is an overflow, but one too small becomes 0.0. The comma is
    // no decimal sign here, so "1,5" is a type mismatch.
    const std::pair<Variant, Expect<double>> doubles[] = {
        {Variant(i64(1) << 53), gives(9007199254740992.0)},
        {Variant(true), gives(-1.0)},
        {Variant(cy(-123456)), gives(-12.3456)},
        {Variant(u" 2.5e-1 "), gives(0.25)},
        {Variant(u"+7"), gives(7.0)},
        {Variant(u"1e999"), fails<double>(status::overflow)},
        {Variant(u"1e-999"), gives(0.0)},
        {Variant(u"1,5"), fails<double>(status::typeMismatch)},
        {Variant(Null{}), fails<double>(status::typeMismatch)},
    };
    for (const auto& [input, expected] : doubles)
        check(input, expected, [](const Variant& v) { return automation::toDouble(v); });
    // Null converts to nothing but itself; text of it does not exist either.
    EXPECT_THROW(automation::toText(Variant(Null{})), automation::Error);
    // changeKind gives the same results as the single conversions, with the target kind chosen at
    // run time: "12.5" as currency is 125000 units. Even an empty Variant does not become Null.
    EXPECT_EQ(automation::changeKind(Variant(Null{}), automation::VarKind::Null), Variant(Null{}));
    EXPECT_THROW(automation::changeKind(Variant(), automation::VarKind::Null), automation::Error);
    EXPECT_EQ(automation::changeKind(Variant(u"12.5"), automation::VarKind::Currency), Variant(cy(125000)));
    EXPECT_EQ(automation::changeKind(Variant(i32(7)), automation::VarKind::Int16), Variant(i16(7)));
}

// Covers the kinds that the earlier description test leaves out, by value and by reference.
TEST(AutomationVariant, EveryKindHasItsNameAndAReferenceFormWhereTheBenchSendsOne) {
    bool flag = true;
    double rate = 0.5;
    std::int16_t small = -2;
    Currency amount{125000};
    Date when{46391.4375};
    const std::pair<Variant, std::string> described[] = {
        {Variant(Null{}), "VT_NULL"},
        {Variant(i16(-3)), "VT_I2 -3"},
        {Variant(cy(125000)), "VT_CY 12.5"},
        {Variant(Date{46391.4375}), "VT_DATE 2027-01-04T10:30:00"},
        {Variant::byRef(&flag), "VT_BOOL|VT_BYREF True"},
        {Variant::byRef(&rate), "VT_R8|VT_BYREF 0.5"},
        {Variant::byRef(&small), "VT_I2|VT_BYREF -2"},
        {Variant::byRef(&amount), "VT_CY|VT_BYREF 12.5"},
        {Variant::byRef(&when), "VT_DATE|VT_BYREF 2027-01-04T10:30:00"},
    };
    for (const auto& [value, text] : described)
        EXPECT_EQ(automation::describe(value), text);
    // The array flag 0x2000 is named in front of the element kind, the reference flag behind it.
    EXPECT_EQ(automation::kindName(9), "VT_DISPATCH");
    EXPECT_EQ(automation::kindName(0x200C), "VT_ARRAY|VT_VARIANT");
    EXPECT_EQ(automation::kindName(0x400C), "VT_VARIANT|VT_BYREF");
    // Gives a sentence for an answer that cannot be converted, with a plain word for the kind
    // added in brackets.
    EXPECT_EQ(automation::unconvertedKindText(9),
              "the answer is VT_DISPATCH (an object), a kind the bench does not convert");
    EXPECT_EQ(automation::unconvertedKindText(0x200C),
              "the answer is VT_ARRAY|VT_VARIANT (an array), a kind the bench does not convert");

    // A reference into a plain value reaches the value itself.
    Variant held(cy(5));
    // The reference points at the amount stored inside held, so held has to outlive it.
    const Variant reference = automation::referenceTo(held);
    EXPECT_EQ(reference.vt(), 6 | automation::byRefFlag);
    *held.valueIf<Currency>() = cy(7);
    // held was changed after the reference was made. Reading 7 and not 5 shows that the reference
    // shares the value instead of copying it.
    EXPECT_EQ(automation::dereferenced(reference), Variant(cy(7)));
    // These three have no reference form, so asking for one throws.
    for (Variant noForm : {Variant(), Variant(Null{}), Variant(ErrorCode{})})
        EXPECT_THROW(automation::referenceTo(noForm), automation::Error) << automation::describe(noForm);
}

// Valid text has to survive both directions unchanged, including a character outside the basic
// plane, which takes four bytes in UTF-8 and two units in UTF-16.
TEST(AutomationVariant, Utf8AndUtf16RoundTripAndRepairBadInput) {
    // The last literal is split before "b" because a hexadecimal escape takes as many digits as
    // follow: "\xACb" would be read as one escape.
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
    // Checked in one direction only, since the replacement character does not bring back the bad
    // bytes. The rows are a byte that never occurs in UTF-8, a sequence cut short, an overlong
    // form and an encoded surrogate. Each bad sequence gives a single U+FFFD, even when it is
    // three bytes long.
    const std::pair<std::string, std::u16string> repaired[] = {
        {"\xFF", u"\uFFFD"},
        {"a\xD0", u"a\uFFFD"},
        {"\xC0\xAF", u"\uFFFD"},
        {"\xED\xA0\x80", u"\uFFFD"},
    };
    for (const auto& [utf8, utf16] : repaired) {
        EXPECT_EQ(automation::fromUtf8(utf8), utf16);
    }
    // A surrogate without its partner has no UTF-8 form, so it becomes U+FFFD, whose bytes are EF
    // BF BD.
    EXPECT_EQ(automation::toUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

} // namespace
