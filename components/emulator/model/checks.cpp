/*
 * Decides whether texts and numbers given to the device are well formed: control characters,
 * phones, e-mail addresses, INN values and EAN codes. The functions keep no state and only report,
 * leaving the choice of error to the caller. An INN takes two steps: innDigits() rebuilds the
 * digit string, then hasValidInnCheckDigits() tests it.
 */
#include "checks.h"

#include <algorithm>
#include <array>
#include <span>

namespace emulator {
namespace {

// Compares characters directly, so bytes of UTF-8 text that are negative as char are simply not
// digits.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The empty text needs its own test, because all_of is true for an empty range.
bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

// The INN check digit: weighted sum of the preceding digits, mod 11, mod 10.
int innCheckDigit(std::string_view digits, std::span<const int> weights) {
    // The digits must be at least as many as the weights; further ones are ignored. For 123456789
    // with weights10 the sum is 279, and 279 % 11 = 4, so 1234567894 is valid. A remainder of 10
    // becomes 0.
    int sum = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        sum += (digits[i] - '0') * weights[i];
    }
    return sum % 11 % 10;
}

constexpr std::array<int, 9> weights10{2, 4, 10, 3, 5, 9, 4, 6, 8};
constexpr std::array<int, 10> weights12a{7, 2, 4, 10, 3, 5, 9, 4, 6, 8};
constexpr std::array<int, 11> weights12b{3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8};

} // namespace

bool hasControlCharacters(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Past the end this gives 0, which matches no continuation byte, so a sequence cut short
        // is never read beyond the text.
        const auto next = [&](std::size_t k) {
            return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
        };
        // C0 and DEL; C1 (U+0080..U+009F) is C2 80..C2 9F in UTF-8.
        if (byte < 0x20 || byte == 0x7F || (byte == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F)) {
            return true;
        }
        // The line and paragraph separators U+2028 and U+2029: E2 80 A8/A9.
        if (byte == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) {
            return true;
        }
    }
    return false;
}

bool isValidPhone(std::string_view text) {
    if (text.size() < 2 || text.front() != '+') {
        return false;
    }
    const std::string_view digits = text.substr(1);
    return allDigits(digits) && digits.size() >= 8 && digits.size() <= 15 && digits.front() != '0';
}

bool isValidEmail(std::string_view text) {
    if (text.empty() || text.size() > 64 || std::count(text.begin(), text.end(), '@') != 1) {
        return false;
    }
    if (hasControlCharacters(text) || text.find(' ') != std::string_view::npos) {
        return false;
    }
    const auto at = text.find('@');
    const std::string_view local = text.substr(0, at);
    const std::string_view domain = text.substr(at + 1);
    const auto dot = domain.find('.');
    // Finding a dot proves that the domain is not empty, which front() and back() need.
    return !local.empty() && dot != std::string_view::npos && domain.front() != '.' && domain.back() != '.';
}

std::optional<std::string> innDigits(std::int64_t value) {
    if (value <= 0) {
        return std::nullopt;
    }
    std::string digits = std::to_string(value);
    // 123456789 becomes "0123456789". The check digits are not tested here.
    if (digits.size() == 9 || digits.size() == 11) {
        digits.insert(digits.begin(), '0');
    }
    if (digits.size() != 10 && digits.size() != 12) {
        return std::nullopt;
    }
    return digits;
}

bool hasValidInnCheckDigits(std::string_view digits) {
    if (!allDigits(digits)) {
        return false;
    }
    if (digits.size() == 10) {
        return innCheckDigit(digits, weights10) == digits[9] - '0';
    }
    if (digits.size() == 12) {
        // The second check digit also covers the first: for 1234567890 they are 4 and then 7,
        // giving 123456789047.
        return innCheckDigit(digits, weights12a) == digits[10] - '0' &&
               innCheckDigit(digits, weights12b) == digits[11] - '0';
    }
    return false;
}

EanCheck checkEan(std::string_view code) {
    if (code.size() != 8 && code.size() != 13) {
        return EanCheck::BadLength;
    }
    if (!allDigits(code)) {
        return EanCheck::NotDigits;
    }
    // Weights 3 and 1 alternate from the digit next to the check digit.
    int sum = 0;
    for (std::size_t i = 0; i + 1 < code.size(); ++i) {
        // For 1234567 the sum from the right is 21 + 6 + 15 + 4 + 9 + 2 + 3 = 60. The outer % 10
        // below then turns 10 into 0, so 12345670 is valid.
        const std::size_t fromRight = code.size() - 2 - i;
        sum += (code[i] - '0') * (fromRight % 2 == 0 ? 3 : 1);
    }
    const int expected = (10 - sum % 10) % 10;
    return expected == code.back() - '0' ? EanCheck::Ok : EanCheck::BadCheckDigit;
}

} // namespace emulator
