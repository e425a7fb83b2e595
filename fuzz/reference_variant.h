#pragma once

#include "automation/variant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

// A second reading of the Variant coercion rules (automation/variant.h), used
// only to check the automation layer's conversions. Numeric text is read into
// an exact decimal (digits and a power of ten) and rounded by comparing the
// dropped digits with one half; doubles are rounded with the floating-point
// environment's ties-to-even mode. Neither shares code or structure with the
// layer.
namespace reference {

// A conversion that fails, with the status it should fail with.
struct Failure {
    automation::Status status;
};

// What a conversion should give: a value, or a failure.
template <typename T> using Expected = std::variant<T, Failure>;

Expected<std::int32_t> VariantToInt32(const automation::Variant& value);
Expected<std::int64_t> VariantToInt64(const automation::Variant& value);

// For every kind but doubles the exact text; for a double only whether it
// converts (its digits are checked by the fuzzer from the text's meaning).
Expected<std::u16string> VariantToText(const automation::Variant& value);

} // namespace reference
