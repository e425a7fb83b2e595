#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// A second, deliberately plain reading of the typed-number rules, used only
// to check the driver's conversions: it walks the text one character at a
// time and does its arithmetic in 128 bits, so it shares neither structure
// nor overflow handling with the code under test. No value means the text
// does not convert.
namespace reference {

std::optional<std::int32_t> Integer(std::u16string_view text);
std::optional<std::int64_t> Int64(std::u16string_view text);
std::optional<std::int32_t> Amount(std::u16string_view text);
std::optional<std::int32_t> Quantity(std::u16string_view text);

} // namespace reference
