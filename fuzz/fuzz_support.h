#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace fuzz {

// Turns the fuzzer's bytes into UTF-16 text. Bytes are read as UTF-8, so the
// seed files stay readable, but leniently: two- and three-byte sequences give
// any code unit from U+0080 to U+FFFF (lone surrogates included), and any
// other byte that is not ASCII becomes U+FFFD. Every code unit the operator
// could type is reachable.
inline std::u16string DecodeText(const std::uint8_t* data, std::size_t size) {
    std::u16string text;
    std::size_t i = 0;
    const auto continuation = [&](std::size_t at) { return at < size && (data[at] & 0xC0) == 0x80; };
    while (i < size) {
        const std::uint8_t lead = data[i];
        if (lead < 0x80) {
            text += static_cast<char16_t>(lead);
            i += 1;
        } else if ((lead & 0xE0) == 0xC0 && continuation(i + 1)) {
            text += static_cast<char16_t>(((lead & 0x1F) << 6) | (data[i + 1] & 0x3F));
            i += 2;
        } else if ((lead & 0xF0) == 0xE0 && continuation(i + 1) && continuation(i + 2)) {
            text += static_cast<char16_t>(((lead & 0x0F) << 12) | ((data[i + 1] & 0x3F) << 6) |
                                          (data[i + 2] & 0x3F));
            i += 3;
        } else {
            text += u'\uFFFD';
            i += 1;
        }
    }
    return text;
}

[[noreturn]] inline void ReportMismatch(std::u16string_view text, bool converted, long long output,
                                        const std::optional<long long>& expected) {
    std::fprintf(stderr, "conversion differs from the reference for text of %zu code units:", text.size());
    for (const char16_t c : text) {
        std::fprintf(stderr, " %04X", static_cast<unsigned>(c));
    }
    std::fprintf(stderr, "\n  converted: %s, output %lld\n  reference: ", converted ? "yes" : "no", output);
    if (expected) {
        std::fprintf(stderr, "%lld\n", *expected);
    } else {
        std::fprintf(stderr, "fails\n");
    }
    std::abort();
}

// Runs the conversion twice, from two different earlier outputs, so that a
// success must write the reference's value and a failure must write nothing.
template <typename Value>
void CheckAgainstReference(std::u16string_view text, bool (*convert)(std::u16string_view, Value&),
                           const std::optional<Value>& expected) {
    for (const Value earlier : {Value{0}, static_cast<Value>(0x5A5A5A5A)}) {
        Value output = earlier;
        const bool converted = convert(text, output);
        const Value wanted = expected ? *expected : earlier;
        if (converted != expected.has_value() || output != wanted) {
            ReportMismatch(text, converted, output,
                           expected ? std::optional<long long>(*expected) : std::nullopt);
        }
    }
}

} // namespace fuzz
