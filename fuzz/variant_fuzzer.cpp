// Feeds the Variant conversions (toInt32, toInt64, toText) values of every
// kind, plain and by reference, and compares each result or failure with the
// reference reading in reference_variant.cpp. The first byte picks the kind,
// the rest is the value.
#include "automation/error.h"
#include "automation/variant.h"
#include "fuzz_support.h"
#include "reference_variant.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using automation::Variant;

template <typename T> T Bytes(const std::uint8_t* data, std::size_t size) {
    T value{};
    std::memcpy(&value, data, std::min(size, sizeof value));
    return value;
}

[[noreturn]] void Mismatch(const char* conversion, const Variant& value, const std::string& got,
                           const std::string& wanted) {
    std::fprintf(stderr, "%s of %s differs from the reference\n  converted: %s\n  reference: %s\n",
                 conversion, automation::describe(value).c_str(), got.c_str(), wanted.c_str());
    std::abort();
}

std::string Shown(const std::u16string& text) {
    return "\"" + automation::toUtf8(text) + "\"";
}
template <typename Int> std::string Shown(Int value) {
    return std::to_string(value);
}
std::string ShownStatus(automation::Status s) {
    return "failure " + automation::statusHex(s);
}

template <typename T, typename Convert>
void Check(const char* name, const Variant& value, Convert convert, const reference::Expected<T>& expected) {
    std::string got;
    bool same = false;
    try {
        const T result = convert(value);
        got = Shown(result);
        same = std::holds_alternative<T>(expected) && std::get<T>(expected) == result;
    } catch (const automation::Error& e) {
        got = ShownStatus(e.status());
        same = std::holds_alternative<reference::Failure>(expected) &&
               std::get<reference::Failure>(expected).status == e.status();
    }
    if (!same) {
        Mismatch(name, value, got,
                 std::holds_alternative<T>(expected)
                     ? Shown(std::get<T>(expected))
                     : ShownStatus(std::get<reference::Failure>(expected).status));
    }
}

// A double's text must read back as nearly the same number, with at most
// fifteen significant digits.
void CheckDoubleText(const Variant& value, double number) {
    const std::string text = automation::toUtf8(automation::toText(value));
    if (!std::isfinite(number)) {
        if (text.empty()) {
            Mismatch("toText", value, "\"\"", "some text");
        }
        return;
    }
    // Read back wider than a double: fifteen digits of a number next to the
    // largest double round beyond it (1.79769313486232E+308), which is still
    // the right text for it but no longer a finite double.
    char* end = nullptr;
    const long double back = std::strtold(text.c_str(), &end);
    const std::size_t mantissaEnd = text.find_first_of("eE");
    const std::string mantissa = text.substr(0, mantissaEnd);
    const auto firstSignificant = mantissa.find_first_of("123456789");
    std::size_t significant = 0;
    for (std::size_t i = firstSignificant == std::string::npos ? mantissa.size() : firstSignificant;
         i < mantissa.size(); ++i) {
        significant += (mantissa[i] >= '0' && mantissa[i] <= '9') ? 1 : 0;
    }
    const bool readsBack = end != nullptr && *end == '\0' && !text.empty() &&
                           std::fabs(back - number) <= std::fabs(number) * 1e-14L + 1e-300L;
    if (!readsBack || significant > 15) {
        Mismatch("toText", value, "\"" + text + "\"", "the same number in at most 15 significant digits");
    }
}

void CheckAll(const Variant& value) {
    Check<std::int32_t>("toInt32", value, automation::toInt32, reference::VariantToInt32(value));
    Check<std::int64_t>("toInt64", value, automation::toInt64, reference::VariantToInt64(value));
    const auto* number = std::get_if<double>(&value.storage());
    if (number != nullptr) {
        CheckDoubleText(value, *number);
    } else {
        Check<std::u16string>("toText", value, automation::toText, reference::VariantToText(value));
    }
    // Describing a value for a message or a trace never fails.
    (void)automation::describe(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t selector = data[0];
    const std::uint8_t* payload = data + 1;
    const std::size_t length = size - 1;
    // Bit 3 of the selector asks for the value by reference.
    const bool byRef = (selector & 0x08) != 0;

    std::int32_t i4 = Bytes<std::int32_t>(payload, length);
    std::uint8_t ui1 = Bytes<std::uint8_t>(payload, length);
    std::int64_t i8 = Bytes<std::int64_t>(payload, length);
    std::u16string text = fuzz::DecodeText(payload, length);

    Variant value;
    switch (selector & 0x07) {
    case 0:
        value = byRef ? Variant::byRef(&i4) : Variant(i4);
        break;
    case 1:
        value = byRef ? Variant::byRef(&ui1) : Variant(ui1);
        break;
    case 2:
        value = byRef ? Variant::byRef(&i8) : Variant(i8);
        break;
    case 3:
        value = byRef ? Variant::byRef(&text) : Variant(text);
        break;
    case 4:
        value = Variant(Bytes<double>(payload, length));
        break;
    case 5:
        value = Variant(length > 0 && (payload[0] & 1) != 0);
        break;
    case 6:
        value = Variant(automation::ErrorCode{i4});
        break;
    default:
        // Empty, or a reference without a target.
        value = byRef ? Variant::byRef(static_cast<std::int32_t*>(nullptr)) : Variant();
        break;
    }
    CheckAll(value);
    return 0;
}
