#include "automation/variant.h"

#include "automation/decimal.h"
#include "automation/error.h"
#include "automation/overloaded.h"
#include "number_text.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace automation {

namespace {

[[noreturn]] void throwMismatch(const Variant& v, const char* target) {
    throw Error(status::typeMismatch, "cannot convert " + describe(v) + " to " + target);
}

[[noreturn]] void throwOverflow(const Variant& v, const char* target) {
    throw Error(status::overflow, describe(v) + " is out of the range of " + target);
}

template <class Int>
Int checkedFromWhole(const detail::WholeNumber& n, const Variant& v, const char* target) {
    using Limits = std::numeric_limits<Int>;
    const auto maxPositive = static_cast<std::uint64_t>(Limits::max());
    // The magnitude of the minimum; for an unsigned kind only -0 is allowed.
    const std::uint64_t maxNegative = Limits::is_signed ? maxPositive + 1 : 0;
    if (n.tooLarge || n.magnitude > (n.negative ? maxNegative : maxPositive)) {
        throwOverflow(v, target);
    }
    if (n.negative) {
        // Two's complement negation in unsigned arithmetic reaches the minimum too.
        return static_cast<Int>(static_cast<std::int64_t>(~n.magnitude + 1));
    }
    return static_cast<Int>(n.magnitude);
}

template <class Int> Int checkedFromDouble(double d, const Variant& v, const char* target) {
    const double rounded = detail::roundHalfEven(d);
    // Both bounds are exactly representable as doubles (powers of two, or 0
    // and 256 for a byte).
    const double low = static_cast<double>(std::numeric_limits<Int>::min());
    const double highExclusive = static_cast<double>(std::numeric_limits<Int>::max()) + 1.0;
    if (std::isnan(rounded) || rounded < low || rounded >= highExclusive) {
        throwOverflow(v, target);
    }
    return static_cast<Int>(rounded);
}

// A whole number of a kind that always fits is converted without a check:
// the common reads (a VT_I4 answer to an int32) pay for no comparison.
template <class Int, class From> Int checkedFromInt64(From x, const Variant& v, const char* target) {
    if constexpr (std::in_range<Int>(std::numeric_limits<From>::min()) &&
                  std::in_range<Int>(std::numeric_limits<From>::max())) {
        return static_cast<Int>(x);
    }
    using Limits = std::numeric_limits<Int>;
    if constexpr (Limits::is_signed) {
        if (x < static_cast<std::int64_t>(Limits::min()) || x > static_cast<std::int64_t>(Limits::max())) {
            throwOverflow(v, target);
        }
    } else if (x < 0 || static_cast<std::uint64_t>(x) > Limits::max()) {
        throwOverflow(v, target);
    }
    return static_cast<Int>(x);
}

// A currency amount rounded half to even to whole units.
std::int64_t wholeOf(Currency amount) {
    const std::int64_t whole = amount.units / Currency::scale;
    const std::int64_t rest = amount.units % Currency::scale; // the sign of units
    const std::int64_t half = Currency::scale / 2;
    const std::int64_t away = rest < 0 ? -rest : rest;
    if (away > half || (away == half && whole % 2 != 0)) {
        return rest < 0 ? whole - 1 : whole + 1;
    }
    return whole;
}

// Visits the plain value: a plain variant where it is (no copy on every
// conversion), a by-reference one as a copy of what it points at. An
// uncommon kind is visited as itself.
template <class Visitor> decltype(auto) visitPlain(const Variant& v, Visitor&& visitor) {
    const auto flat = [&](const auto& x) -> decltype(auto) {
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, UncommonValue>) {
            return std::visit(visitor, x);
        } else {
            return visitor(x);
        }
    };
    if (!v.isByRef()) {
        return std::visit(flat, v.storage());
    }
    const Variant pointee = dereferenced(v);
    return std::visit(flat, pointee.storage());
}

// The uncommon kinds as a 64-bit whole number, out of the common kinds'
// visit: every read converts through it, and each path it holds costs all
// of them.
std::int64_t uncommonWhole(const UncommonValue& value, const Variant& original, const char* target) {
    return std::visit(Overloaded{
                          [](std::int16_t x) -> std::int64_t { return x; },
                          [](Currency x) { return wholeOf(x); },
                          [&](Date x) { return checkedFromDouble<std::int64_t>(x.days, original, target); },
                          [&](Null) -> std::int64_t { throwMismatch(original, target); },
                      },
                      value);
}

// The common kinds visited where they are stored, a by-reference value as a
// copy of what it points at; the uncommon kinds come as one UncommonValue.
template <class Visitor> decltype(auto) visitCommon(const Variant& v, Visitor&& visitor) {
    if (!v.isByRef()) {
        return std::visit(visitor, v.storage());
    }
    const Variant pointee = dereferenced(v);
    return std::visit(visitor, pointee.storage());
}

template <class Int> Int toInteger(const Variant& original, const char* target) {
    return visitCommon(
        original, Overloaded{
                      [&](std::monostate) -> Int { return 0; },
                      [&](std::int32_t x) -> Int { return checkedFromInt64<Int>(x, original, target); },
                      [&](std::uint8_t x) -> Int { return checkedFromInt64<Int>(x, original, target); },
                      [&](const UncommonValue& x) -> Int {
                          return checkedFromInt64<Int>(uncommonWhole(x, original, target), original, target);
                      },
                      [&](std::int64_t x) -> Int { return checkedFromInt64<Int>(x, original, target); },
                      [&](bool x) -> Int {
                          if constexpr (!std::numeric_limits<Int>::is_signed) {
                              // VT_UI1 from true is 255, the low byte of -1.
                              return x ? std::numeric_limits<Int>::max() : 0;
                          } else {
                              return x ? -1 : 0;
                          }
                      },
                      [&](double x) -> Int { return checkedFromDouble<Int>(x, original, target); },
                      [&](const std::u16string& x) -> Int {
                          const auto number = detail::parseWholeNumber(x);
                          if (!number) {
                              throwMismatch(original, target);
                          }
                          return checkedFromWhole<Int>(*number, original, target);
                      },
                      [&](const auto&) -> Int { throwMismatch(original, target); },
                  });
}

bool sameLettersIgnoringCase(std::u16string_view text, std::u16string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c =
            (text[i] >= u'A' && text[i] <= u'Z') ? static_cast<char16_t>(text[i] + 32) : text[i];
        if (c != lower[i]) {
            return false;
        }
    }
    return true;
}

std::u16string_view withoutBlanks(std::u16string_view text) {
    while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// The platform's range of dates: 100-01-01 to 9999-12-31 (a day's time
// included).
constexpr double earliestDay = -657434.0;
constexpr double latestDay = 2958465.0;

bool dateInRange(double days) {
    return days > earliestDay - 1.0 && days < latestDay + 1.0;
}

Date checkedDate(double days, const Variant& v) {
    if (!dateInRange(days)) {
        throwOverflow(v, "VT_DATE");
    }
    return Date{days};
}

Currency checkedCurrency(double units, const Variant& v) {
    const double rounded = detail::roundHalfEven(units);
    // 2^63 is exact as a double; the range is [-2^63, 2^63).
    constexpr double bound = 9223372036854775808.0;
    if (std::isnan(rounded) || rounded < -bound || rounded >= bound) {
        throwOverflow(v, "VT_CY");
    }
    return Currency{static_cast<std::int64_t>(rounded)};
}

Currency currencyFromWhole(std::int64_t whole, const Variant& v) {
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / Currency::scale;
    if (whole > limit || whole < -limit) {
        throwOverflow(v, "VT_CY");
    }
    return Currency{whole * Currency::scale};
}

std::string quoted(const std::u16string& text) {
    return "\"" + toUtf8(text) + "\"";
}

using CivilDays = std::chrono::sys_days;
constexpr CivilDays dateEpoch = std::chrono::year{1899} / std::chrono::December / std::chrono::day{30};

} // namespace

// The value a by-reference variant points at, as a plain variant; a plain
// variant is returned as it is.
Variant dereferenced(const Variant& v) {
    const auto* reference = std::get_if<Reference>(&v.storage());
    if (reference == nullptr) {
        return v;
    }
    return std::visit(
        [](const auto& ref) {
            // A null target is an invalid argument, not a type mismatch, so callers of the
            // conversions can meet this status as well.
            if (ref.target == nullptr) {
                throw Error(status::invalidArg, "by-reference value without a target");
            }
            // Copies the target. Ref targets are integers or text, so the result is plain and one
            // step of dereferencing is enough.
            return Variant(*ref.target);
        },
        *reference);
}

Variant referenceTo(Variant& plain) {
    const auto pointAt = [](auto& x) -> Variant {
        using T = std::decay_t<decltype(x)>;
        if constexpr (RefTarget<T>) {
            return Variant::byRef(&x);
        } else if constexpr (std::is_same_v<T, UncommonValue>) {
            return std::visit(
                [](auto& rare) -> Variant {
                    using R = std::decay_t<decltype(rare)>;
                    if constexpr (RefTarget<R>) {
                        return Variant::byRef(&rare);
                    } else {
                        throw Error(status::typeMismatch, "VT_NULL has no by-reference form here");
                    }
                },
                x);
        } else {
            return Variant();
        }
    };
    Variant out = std::visit(pointAt, plain.storage());
    if (!out.isByRef()) {
        throw Error(status::typeMismatch, describe(plain) + " has no by-reference form here");
    }
    return out;
}

VarKind Variant::kind() const {
    return visitValue(*this, Overloaded{
                                 [](std::monostate) { return VarKind::Empty; },
                                 [](std::int32_t) { return VarKind::Int32; },
                                 [](std::uint8_t) { return VarKind::Byte; },
                                 [](std::int64_t) { return VarKind::Int64; },
                                 [](const std::u16string&) { return VarKind::Text; },
                                 [](ErrorCode) { return VarKind::Error; },
                                 [](bool) { return VarKind::Bool; },
                                 [](double) { return VarKind::Double; },
                                 [](std::int16_t) { return VarKind::Int16; },
                                 [](Currency) { return VarKind::Currency; },
                                 [](Date) { return VarKind::Date; },
                                 [](Null) { return VarKind::Null; },
                                 [](Ref<std::int32_t>) { return VarKind::Int32; },
                                 [](Ref<std::uint8_t>) { return VarKind::Byte; },
                                 [](Ref<std::int64_t>) { return VarKind::Int64; },
                                 [](Ref<std::u16string>) { return VarKind::Text; },
                                 [](Ref<bool>) { return VarKind::Bool; },
                                 [](Ref<double>) { return VarKind::Double; },
                                 [](Ref<std::int16_t>) { return VarKind::Int16; },
                                 [](Ref<Currency>) { return VarKind::Currency; },
                                 [](Ref<Date>) { return VarKind::Date; },
                             });
}

bool Variant::isByRef() const {
    return std::holds_alternative<Reference>(value_);
}

// A by-reference 32-bit integer gives 3 | 0x4000 = 0x4003.
std::uint16_t Variant::vt() const {
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(kind()) | (isByRef() ? byRefFlag : 0));
}

std::int16_t toInt16(const Variant& v) {
    return toInteger<std::int16_t>(v, "VT_I2");
}

std::uint8_t toByte(const Variant& v) {
    return toInteger<std::uint8_t>(v, "VT_UI1");
}

std::int32_t toInt32(const Variant& v) {
    return toInteger<std::int32_t>(v, "VT_I4");
}

std::int64_t toInt64(const Variant& v) {
    return toInteger<std::int64_t>(v, "VT_I8");
}

double toDouble(const Variant& original) {
    return visitPlain(
        original,
        Overloaded{
            [](std::monostate) { return 0.0; },
            [](std::int32_t x) { return static_cast<double>(x); },
            [](std::uint8_t x) { return static_cast<double>(x); },
            [](std::int16_t x) { return static_cast<double>(x); },
            [](std::int64_t x) { return static_cast<double>(x); },
            [](bool x) { return x ? -1.0 : 0.0; },
            [](double x) { return x; },
            [](Date x) { return x.days; },
            [](Currency x) { return static_cast<double>(x.units) / static_cast<double>(Currency::scale); },
            [&](const std::u16string& x) {
                const auto number = detail::parseRealNumber(x);
                if (!number) {
                    throwMismatch(original, "VT_R8");
                }
                if (number->tooLarge) {
                    throwOverflow(original, "VT_R8");
                }
                return number->value;
            },
            [&](const auto&) -> double { throwMismatch(original, "VT_R8"); },
        });
}

bool toBool(const Variant& original) {
    return visitPlain(original, Overloaded{
                                    [](std::monostate) { return false; },
                                    [](std::int32_t x) { return x != 0; },
                                    [](std::uint8_t x) { return x != 0; },
                                    [](std::int16_t x) { return x != 0; },
                                    [](std::int64_t x) { return x != 0; },
                                    [](bool x) { return x; },
                                    [](double x) { return x != 0.0; },
                                    [](Date x) { return x.days != 0.0; },
                                    [](Currency x) { return x.units != 0; },
                                    [&](const std::u16string& x) {
                                        const std::u16string_view word = withoutBlanks(x);
                                        if (sameLettersIgnoringCase(word, u"true")) {
                                            return true;
                                        }
                                        if (sameLettersIgnoringCase(word, u"false")) {
                                            return false;
                                        }
                                        const auto number = detail::parseRealNumber(x);
                                        if (!number) {
                                            throwMismatch(original, "VT_BOOL");
                                        }
                                        return number->tooLarge || number->value != 0.0;
                                    },
                                    [&](const auto&) -> bool { throwMismatch(original, "VT_BOOL"); },
                                });
}

Currency toCurrency(const Variant& original) {
    return visitPlain(original,
                      Overloaded{
                          [](std::monostate) { return Currency{}; },
                          [&](std::int32_t x) { return currencyFromWhole(x, original); },
                          [&](std::uint8_t x) { return currencyFromWhole(x, original); },
                          [&](std::int16_t x) { return currencyFromWhole(x, original); },
                          [&](std::int64_t x) { return currencyFromWhole(x, original); },
                          [](bool x) { return Currency{x ? -Currency::scale : 0}; },
                          [&](double x) { return checkedCurrency(x * Currency::scale, original); },
                          [&](Date x) { return checkedCurrency(x.days * Currency::scale, original); },
                          [](Currency x) { return x; },
                          [&](const std::u16string& x) {
                              const auto number = detail::parseWholeNumber(x, 4);
                              if (!number) {
                                  throwMismatch(original, "VT_CY");
                              }
                              return Currency{checkedFromWhole<std::int64_t>(*number, original, "VT_CY")};
                          },
                          [&](const auto&) -> Currency { throwMismatch(original, "VT_CY"); },
                      });
}

Date toDate(const Variant& original) {
    return visitPlain(
        original,
        Overloaded{
            [](std::monostate) { return Date{}; },
            [&](std::int32_t x) { return checkedDate(x, original); },
            [&](std::uint8_t x) { return checkedDate(x, original); },
            [&](std::int16_t x) { return checkedDate(x, original); },
            [&](std::int64_t x) { return checkedDate(static_cast<double>(x), original); },
            [](bool x) { return Date{x ? -1.0 : 0.0}; },
            [&](double x) { return checkedDate(x, original); },
            [&](Date x) { return checkedDate(x.days, original); },
            [&](Currency x) { return checkedDate(static_cast<double>(x.units) / Currency::scale, original); },
            [&](const std::u16string& x) {
                const auto date = dateFromText(x);
                if (!date) {
                    throwMismatch(original, "VT_DATE");
                }
                return *date;
            },
            [&](const auto&) -> Date { throwMismatch(original, "VT_DATE"); },
        });
}

namespace {

// The uncommon kinds' texts, out of the common kinds' visit (see uncommonWhole).
std::u16string uncommonText(const UncommonValue& value, const Variant& original) {
    return std::visit(Overloaded{
                          [](std::int16_t x) { return decimal(x); },
                          [](Currency x) { return currencyText(x); },
                          [&](Date x) {
                              if (!dateInRange(x.days)) {
                                  throwOverflow(original, "a date's text");
                              }
                              return dateText(x);
                          },
                          [&](Null) -> std::u16string { throwMismatch(original, "VT_BSTR"); },
                      },
                      value);
}

} // namespace

std::u16string toText(const Variant& original) {
    return visitCommon(original,
                       Overloaded{
                           [](std::monostate) { return std::u16string(); },
                           [](std::int32_t x) { return decimal(x); },
                           [](std::uint8_t x) { return decimal(x); },
                           [](std::int64_t x) { return decimal(x); },
                           [](const std::u16string& x) { return x; },
                           // The English names, as the platform gives them for VARIANT_ALPHABOOL.
                           [](bool x) { return std::u16string(x ? u"True" : u"False"); },
                           [](double x) { return detail::formatDouble(x); },
                           [&](const UncommonValue& x) { return uncommonText(x, original); },
                           [&](const auto&) -> std::u16string { throwMismatch(original, "VT_BSTR"); },
                       });
}

Variant changeKind(const Variant& v, VarKind to) {
    switch (to) {
    case VarKind::Int16:
        return toInt16(v);
    case VarKind::Int32:
        return toInt32(v);
    case VarKind::Byte:
        return toByte(v);
    case VarKind::Int64:
        return toInt64(v);
    case VarKind::Double:
        return toDouble(v);
    case VarKind::Bool:
        return toBool(v);
    case VarKind::Currency:
        return toCurrency(v);
    case VarKind::Date:
        return toDate(v);
    case VarKind::Text:
        return toText(v);
    case VarKind::Empty:
    case VarKind::Null:
    case VarKind::Error:
        if (dereferenced(v).kind() == to) {
            return dereferenced(v);
        }
        break;
    }
    throw Error(status::typeMismatch,
                "cannot convert " + describe(v) + " to " + kindName(static_cast<std::uint16_t>(to)));
}

std::u16string currencyText(Currency amount) {
    const bool negative = amount.units < 0;
    // In unsigned arithmetic the negation reaches the minimum too.
    const std::uint64_t magnitude =
        negative ? ~static_cast<std::uint64_t>(amount.units) + 1 : static_cast<std::uint64_t>(amount.units);
    const auto scale = static_cast<std::uint64_t>(Currency::scale);
    std::string text = (negative ? "-" : "") + std::to_string(magnitude / scale);
    if (std::uint64_t fraction = magnitude % scale; fraction != 0) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(fraction));
        std::string shown(digits);
        shown.erase(shown.find_last_not_of('0') + 1);
        text += "." + shown;
    }
    return std::u16string(text.begin(), text.end());
}

std::optional<Currency> currencyFromText(std::u16string_view text) {
    const auto number = detail::parseWholeNumber(text, 4);
    if (!number) {
        return std::nullopt;
    }
    try {
        return Currency{checkedFromWhole<std::int64_t>(*number, Variant(), "VT_CY")};
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::u16string dateText(Date date) {
    if (!dateInRange(date.days)) {
        return detail::formatDouble(date.days);
    }
    // The whole days count from the epoch either way; the fraction is the
    // time of that day (away from zero before the epoch).
    const double whole = std::trunc(date.days);
    auto seconds = static_cast<int>(detail::roundHalfEven(std::fabs(date.days - whole) * 86400.0));
    auto day = static_cast<int>(whole);
    if (seconds >= 86400) {
        seconds = 0; // midnight of the next day
        ++day;
    }
    const std::chrono::year_month_day civil{dateEpoch + std::chrono::days{day}};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(civil.year()),
                  static_cast<unsigned>(civil.month()), static_cast<unsigned>(civil.day()), seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

std::optional<Date> dateFromText(std::u16string_view text) {
    text = withoutBlanks(text);
    // YYYY-MM-DD, then optionally T or a blank and HH:MM or HH:MM:SS.
    const auto number = [&](std::size_t at, std::size_t digits) -> std::optional<int> {
        if (at + digits > text.size()) {
            return std::nullopt;
        }
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            if (text[i] < u'0' || text[i] > u'9') {
                return std::nullopt;
            }
            value = value * 10 + (text[i] - u'0');
        }
        return value;
    };
    const auto year = number(0, 4);
    const auto month = number(5, 2);
    const auto day = number(8, 2);
    if (!year || !month || !day || text[4] != u'-' || text[7] != u'-') {
        return std::nullopt;
    }
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    if (text.size() != 10) {
        const auto h = number(11, 2);
        const auto m = number(14, 2);
        if ((text[10] != u'T' && text[10] != u' ') || !h || !m || text[13] != u':') {
            return std::nullopt;
        }
        hours = *h, minutes = *m;
        if (text.size() != 16) {
            const auto s = number(17, 2);
            if (text.size() != 19 || text[16] != u':' || !s) {
                return std::nullopt;
            }
            seconds = *s;
        }
    }
    const std::chrono::year_month_day civil{std::chrono::year{*year},
                                            std::chrono::month{static_cast<unsigned>(*month)},
                                            std::chrono::day{static_cast<unsigned>(*day)}};
    if (!civil.ok() || *year < 100 || hours > 23 || minutes > 59 || seconds > 59) {
        return std::nullopt;
    }
    const auto days = static_cast<double>((CivilDays{civil} - dateEpoch).count());
    const double time = (hours * 3600 + minutes * 60 + seconds) / 86400.0;
    return Date{days < 0 ? days - time : days + time};
}

namespace {

// Kinds of the platform's VARTYPE that a Variant does not hold, named so that
// a refusal says what came.
const char* foreignKindName(std::uint16_t base) {
    switch (base) {
    case 4:
        return "VT_R4";
    case 9:
        return "VT_DISPATCH";
    case 12:
        return "VT_VARIANT";
    case 13:
        return "VT_UNKNOWN";
    case 14:
        return "VT_DECIMAL";
    case 16:
        return "VT_I1";
    case 18:
        return "VT_UI2";
    case 19:
        return "VT_UI4";
    case 21:
        return "VT_UI8";
    case 22:
        return "VT_INT";
    case 23:
        return "VT_UINT";
    case 36:
        return "VT_RECORD";
    default:
        return nullptr;
    }
}

constexpr std::uint16_t arrayFlag = 0x2000;

} // namespace

std::string kindName(std::uint16_t vt) {
    const auto base = static_cast<std::uint16_t>(vt & ~(byRefFlag | arrayFlag));
    std::string name;
    switch (static_cast<VarKind>(base)) {
    case VarKind::Empty:
        name = "VT_EMPTY";
        break;
    case VarKind::Null:
        name = "VT_NULL";
        break;
    case VarKind::Int16:
        name = "VT_I2";
        break;
    case VarKind::Int32:
        name = "VT_I4";
        break;
    case VarKind::Double:
        name = "VT_R8";
        break;
    case VarKind::Currency:
        name = "VT_CY";
        break;
    case VarKind::Date:
        name = "VT_DATE";
        break;
    case VarKind::Text:
        name = "VT_BSTR";
        break;
    case VarKind::Error:
        name = "VT_ERROR";
        break;
    case VarKind::Bool:
        name = "VT_BOOL";
        break;
    case VarKind::Byte:
        name = "VT_UI1";
        break;
    case VarKind::Int64:
        name = "VT_I8";
        break;
    default:
        if (const char* foreign = foreignKindName(base)) {
            name = foreign;
        } else {
            name = "VT_" + std::to_string(base);
        }
        break;
    }
    if (vt & arrayFlag) {
        name = "VT_ARRAY|" + name;
    }
    return (vt & byRefFlag) ? name + "|VT_BYREF" : name;
}

std::string unconvertedKindText(std::uint16_t vt) {
    const auto base = static_cast<std::uint16_t>(vt & ~(byRefFlag | arrayFlag));
    std::string what;
    if (vt & arrayFlag) {
        what = " (an array)";
    } else if (base == 9 || base == 13) {
        what = " (an object)";
    } else if (vt & byRefFlag) {
        what = " (a reference)";
    }
    return "the answer is " + kindName(vt) + what + ", a kind the bench does not convert";
}

std::string describe(const Variant& v) {
    const std::string kind = kindName(v.vt());
    if (const auto* reference = std::get_if<Reference>(&v.storage());
        reference != nullptr && std::visit([](const auto& x) { return x.target == nullptr; }, *reference)) {
        return kind + " (no target)";
    }
    const Variant value = dereferenced(v);
    const std::string shown = visitValue(value, Overloaded{
                                                    [](std::monostate) { return std::string(); },
                                                    [](Null) { return std::string(); },
                                                    [](const std::u16string& x) { return quoted(x); },
                                                    [](ErrorCode x) { return statusHex(x.code); },
                                                    [](Date x) { return toUtf8(dateText(x)); },
                                                    [&](const auto&) { return toUtf8(toText(value)); },
                                                });
    return shown.empty() ? kind : kind + " " + shown;
}

} // namespace automation
