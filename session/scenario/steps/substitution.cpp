/*
 * Finds the ${...} uses in texts and replaces them with a run's values. One scanner, forEachPart,
 * splits a text into plain parts and uses; listing the uses, replacing them and spotting a lone
 * use differ only in the callbacks they pass to it. Replacing goes through valueOf, which looks up
 * the name, applies the offset and follows Unknown when there is no value. The JSON form of
 * substituted walks the whole tree and can turn a replaced text into a number. A malformed use
 * fails at a Place when uses are listed, and as a SubstitutionError when they are replaced.
 */
#include "substitution.h"

#include "session/scenario/member_access.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>

namespace runner {

namespace {

constexpr std::string_view useStart = "${";
constexpr std::string_view literalStart = "$${";

// Plain range checks do not depend on the locale, and the bytes of a non-ASCII UTF-8 character
// never pass as letters.
bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// "name", "name+1", "name-20": the inside of one ${...}.
std::optional<ValueUse> readUse(std::string_view inside) {
    // A name cannot hold a sign, so the first one ends it. "n-20" splits into "n" and "20", while
    // "n+1-2" leaves "1-2", which is refused as not all digits.
    const std::size_t sign = inside.find_first_of("+-");
    ValueUse use;
    use.name = std::string(inside.substr(0, sign));
    if (!isValueName(use.name))
        return std::nullopt;
    if (sign == std::string_view::npos)
        return use;
    const std::string_view digits = inside.substr(sign + 1);
    // Far beyond any document number; what is longer is a mistake.
    if (digits.empty() || digits.size() > 15 || !std::all_of(digits.begin(), digits.end(), isDigit))
        return std::nullopt;
    // At most 15 digits always fit in 64 bits, so the conversion cannot overflow and its result
    // needs no check.
    std::from_chars(digits.data(), digits.data() + digits.size(), use.offset);
    if (inside[sign] == '-')
        use.offset = -use.offset;
    return use;
}

// Calls onText for the plain parts and onUse for each use of `text`, in
// order; fails with `problem` naming the first malformed use.
template <class OnText, class OnUse>
void forEachPart(std::string_view text, OnText&& onText, OnUse&& onUse,
                 const std::function<void(const std::string&)>& problem) {
    // `plain` is where the text not yet handed over begins, `at` where the search goes on. Parts
    // may be empty: "${a}" alone gives an empty part before the use and another after it.
    std::size_t plain = 0;
    std::size_t at = 0;
    while ((at = text.find('$', at)) != std::string_view::npos) {
        // Taken whole at its first dollar; moving on by one would find the "${" inside it and read
        // a use. In "$$${a}" the first dollar is plain and the literal starts at the second, so
        // the result is "$${a}".
        if (text.substr(at).starts_with(literalStart)) {
            onText(text.substr(plain, at - plain));
            onText(useStart);
            at += literalStart.size();
            plain = at;
            continue;
        }
        if (!text.substr(at).starts_with(useStart)) {
            // A dollar that starts neither form stays in the current plain part, as in "US$5".
            ++at;
            continue;
        }
        // Without a closing brace, the message quotes the rest of the text. For "${n+1}" at 0 the
        // brace is at 5, so readUse gets the 3 characters "n+1".
        const std::size_t end = text.find('}', at);
        const std::string_view written =
            text.substr(at, end == std::string_view::npos ? std::string_view::npos : end + 1 - at);
        const auto use =
            end == std::string_view::npos ? std::nullopt : readUse(text.substr(at + 2, end - at - 2));
        if (!use) {
            problem("\"" + std::string(written) +
                    "\" is not a use of a value (${name}, ${name+1} or ${name-1}; a name is ASCII "
                    "letters, digits and underscores, a letter first; $${ writes \"${\")");
            // The scan ends here even when `problem` returns instead of throwing, as the empty
            // handler in numberOf does; the parts before the bad use may have been handed over
            // already.
            return;
        }
        onText(text.substr(plain, at - plain));
        onUse(*use, written);
        at = end + 1;
        plain = at;
    }
    onText(text.substr(plain));
}

std::optional<std::int64_t> wholeNumber(std::string_view text) {
    std::int64_t number = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // The whole text must be the number: "12a", " 12", "+12" and a value past 64 bits all give
    // none.
    const auto [end, error] = std::from_chars(first, last, number);
    if (text.empty() || error != std::errc() || end != last)
        return std::nullopt;
    return number;
}

std::string valueOf(const ValueUse& use, const Values& values, const Unknown& unknown,
                    std::string_view written) {
    const auto found = values.find(use.name);
    if (found == values.end()) {
        if (unknown.keep)
            return std::string(written);
        if (unknown.standIn)
            return *unknown.standIn;
        throw SubstitutionError(use.name,
                                "${" + use.name + "} has no value yet (nothing saved it before this step)");
    }
    // Without an offset, or with +0, the value may be any text and keeps its form, so "007" stays
    // "007". Moved by 1 it goes through a number and becomes "8".
    if (use.offset == 0)
        return found->second;
    const auto number = wholeNumber(found->second);
    // Half the range leaves ample room for an offset of up to 15 digits, so the sum below cannot
    // overflow.
    constexpr auto limit = std::numeric_limits<std::int64_t>::max() / 2;
    if (!number || *number > limit || *number < -limit)
        throw SubstitutionError(use.name, "${" + use.name + "} is \"" + found->second +
                                              "\", not a whole number to count on from");
    return std::to_string(*number + use.offset);
}

// {"int32": ...}, {"double_ref": ...}: an object naming a kind whose JSON
// form is a number.
bool namesNumberKind(const Json& value) {
    if (!value.is_object() || value.size() != 1)
        return false;
    const auto kind = namedKind(value.items().begin().key());
    using automation::VarKind;
    return kind &&
           (kind->kind == VarKind::Int16 || kind->kind == VarKind::Int32 || kind->kind == VarKind::Int64 ||
            kind->kind == VarKind::Byte || kind->kind == VarKind::Double);
}

// The number a text that is one use alone stands for, when it is one.
std::optional<Json> numberOf(const std::string& written, const std::string& text) {
    // Judges the text as written, since the replaced one no longer shows where its digits came
    // from: "${n}" with "12" gives 12, but "1${n}" and a plain "12" stay texts.
    std::vector<ValueUse> uses;
    bool plain = false;
    forEachPart(
        written, [&](std::string_view part) { plain = plain || !part.empty(); },
        [&](const ValueUse& use, std::string_view) { uses.push_back(use); }, [](const std::string&) {});
    if (plain || uses.size() != 1)
        return std::nullopt;
    // Whole numbers are tried first, so that "12" becomes an integer and only a text like "1.5" a
    // fractional one.
    if (const auto whole = wholeNumber(text))
        return Json(*whole);
    double fractional = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fractional);
    if (!text.empty() && error == std::errc() && end == text.data() + text.size())
        return Json(fractional);
    return std::nullopt;
}

template <class OnText> void forEachText(const Json& value, OnText&& onText) {
    if (value.is_string()) {
        onText(value.get_ref<const std::string&>());
    } else if (value.is_object() || value.is_array()) {
        // Going through an object yields its values alone, so a "${" in a key is never seen as a
        // use.
        for (const auto& item : value)
            forEachText(item, onText);
    }
}

} // namespace

bool isValueName(std::string_view name) {
    // The size is checked before front(), which an empty name does not allow.
    return !name.empty() && name.size() <= 255 && isLetter(name.front()) &&
           std::all_of(name.begin(), name.end(),
                       [](char c) { return isLetter(c) || isDigit(c) || c == '_'; });
}

void checkValueName(const Place& place, std::string_view name) {
    if (!isValueName(name))
        place.fail(
            "\"" + std::string(name) +
            "\" is not a value's name (1 to 255 ASCII letters, digits and underscores, a letter first)");
}

std::vector<ValueUse> valueUses(const Place& place, std::string_view text) {
    std::vector<ValueUse> uses;
    forEachPart(
        text, [](std::string_view) {}, [&](const ValueUse& use, std::string_view) { uses.push_back(use); },
        [&](const std::string& problem) { place.fail(problem); });
    return uses;
}

bool holdsValueMarks(const Json& value) {
    bool marked = false;
    // A text with only "$${" counts too, as it still has to be turned into "${".
    forEachText(value, [&](const std::string& text) { marked = marked || text.find(useStart) != text.npos; });
    return marked;
}

std::vector<std::string> usedNames(const Place& place, const Json& value) {
    std::vector<std::string> names;
    forEachText(value, [&](const std::string& text) {
        for (const auto& use : valueUses(place, text)) {
            // A linear search keeps the names in the order of their first use, which a sorted set
            // would lose.
            if (std::find(names.begin(), names.end(), use.name) == names.end())
                names.push_back(use.name);
        }
    });
    return names;
}

std::string substituted(std::string_view text, const Values& values, const Unknown& unknown) {
    std::string out;
    // Inserted values are not scanned again: a value that itself holds "${b}" goes into the result
    // as plain text.
    forEachPart(
        text, [&](std::string_view part) { out += part; },
        [&](const ValueUse& use, std::string_view written) { out += valueOf(use, values, unknown, written); },
        [](const std::string& problem) { throw SubstitutionError({}, problem); });
    return out;
}

Json substituted(const Json& value, const Values& values, const Unknown& unknown) {
    if (value.is_string()) {
        const auto& written = value.get_ref<const std::string&>();
        if (written.find('$') == std::string::npos)
            return value;
        // The string_view picks the overload for texts; a std::string could convert to Json just
        // as well.
        return Json(substituted(std::string_view(written), values, unknown));
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& item : value)
            out.push_back(substituted(item, values, unknown));
        return out;
    }
    if (!value.is_object())
        return value;
    Json out = Json::object();
    // Keys are copied unchanged; only the values under them are replaced.
    for (const auto& [key, item] : value.items())
        out[key] = substituted(item, values, unknown);
    // Looks at the original for the use as written and at `out` for its result: {"int32":
    // "${n+1}"} with n = "4" is first "5", then the number 5. With `keep` the result stays a text,
    // even for a name that has a value.
    if (namesNumberKind(value) && value.items().begin().value().is_string() && !unknown.keep) {
        auto& inside = out.items().begin().value();
        if (auto number =
                numberOf(value.items().begin().value().get<std::string>(), inside.get<std::string>()))
            inside = std::move(*number);
    }
    return out;
}

} // namespace runner
