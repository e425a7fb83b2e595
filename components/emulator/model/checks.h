#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace emulator {

// True when UTF-8 text holds a control character (Unicode's category Cc: C0,
// DEL and C1, NEL among them) or a line or paragraph separator (U+2028,
// U+2029): such a character breaks the printed line or the file it is kept
// in for some reader ("x\nФД 999" forges a document line), so every text the
// device takes is refused with it.
bool hasControlCharacters(std::string_view text);

// A phone number in international form: "+", then 8 to 15 digits, the first
// not 0 (the longest number the international plan allows is 15 digits).
bool isValidPhone(std::string_view text);

// An e-mail address as a register accepts it: at most 64 characters, exactly
// one "@" with text on both sides, no blanks, and a domain with a dot that
// neither starts nor ends it.
bool isValidEmail(std::string_view text);

// The INN as the digit string it stands for: a number of 10 or 12 digits,
// or of 9 or 11 digits when the INN begins with 0 (region codes 01..09) and
// the leading zero was lost in the integer. Empty for anything else.
std::optional<std::string> innDigits(std::int64_t value);

// True when a 10- or 12-digit INN carries the right check digits.
bool hasValidInnCheckDigits(std::string_view digits);

enum class EanCheck { Ok, BadLength, NotDigits, BadCheckDigit };

// An EAN-8 or EAN-13 code, check digit included.
EanCheck checkEan(std::string_view code);

} // namespace emulator
