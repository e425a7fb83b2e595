/*
 * Compares two JSON records of one access and words each difference for a person.
 * accessDifferences() goes through status, result and arguments in that order, reading each field
 * through field(), which tolerates records of the wrong shape. The comparison works on the raw
 * JSON; shownField() and difference() only shape the text, so a changed status name alone is not a
 * difference.
 */
#include "access_comparison.h"

namespace runner {

namespace {

std::string shownValue(const Json& value) {
    // An object such as {"vt": "VT_I4", "value": 5} is shown as VT_I4 5; with no value it shows
    // null, and anything else appears as plain JSON.
    if (value.is_object() && value.contains("vt") && value["vt"].is_string())
        return value["vt"].get<std::string>() + " " + value.value("value", Json()).dump();
    return value.dump();
}

std::string difference(std::string_view what, const AccessComparison& how, const std::string& first,
                       const std::string& second) {
    return std::string(what) + ": " + std::string(how.names.first) + " " + first + ", " +
           std::string(how.names.second) + " " + second;
}

const Json& field(const Json& record, std::string_view key) {
    // One shared null stands for every absent field, so the returned reference stays valid, and a
    // missing field compares equal to an explicit null.
    static const Json none;
    if (!record.is_object())
        return none;
    const auto found = record.find(std::string(key));
    return found == record.end() ? none : *found;
}

} // namespace

std::string shownField(const Json& record, std::string_view key) {
    const Json& value = field(record, key);
    if (key == "status") {
        const Json& name = field(record, "status_name");
        // A string is taken without its JSON quotes: status "0x00000000" with the name "S_OK"
        // reads 0x00000000 S_OK.
        const std::string status = value.is_string() ? value.get<std::string>() : value.dump();
        return status + (name.is_string() && !name.get_ref<const std::string&>().empty()
                             ? " " + name.get<std::string>()
                             : std::string());
    }
    return shownValue(value);
}

std::vector<std::string> accessDifferences(const Json& first, const Json& second,
                                           const AccessComparison& how) {
    std::vector<std::string> out;
    if (field(first, "status") != field(second, "status")) {
        std::string change =
            difference("status", how, shownField(first, "status"), shownField(second, "status"));
        // Only the second record's description is added, since it belongs to the status that
        // changed.
        if (const Json& description = field(second, "description");
            description.is_string() && !description.get_ref<const std::string&>().empty())
            change += " (" + description.get<std::string>() + ")";
        out.push_back(std::move(change));
    }
    if (field(first, "result") != field(second, "result"))
        out.push_back(difference("result", how, shownField(first, "result"), shownField(second, "result")));
    const Json& before = field(first, "args");
    const Json& after = field(second, "args");
    // Without two argument lists there is nothing more to compare, but the status and result
    // differences found so far are kept.
    if (!before.is_array() || !after.is_array())
        return out;
    if (how.argumentsSent && before.size() != after.size())
        out.push_back(
            difference("arguments", how, std::to_string(before.size()), std::to_string(after.size())));
    // Stops at the shorter list: with 3 and 2 arguments the third shows up only through the count
    // above, and only when `argumentsSent` is set.
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
        const std::string argument = "argument " + std::to_string(i + 1);
        if (how.argumentsSent && (field(before[i], "vt") != field(after[i], "vt") ||
                                  field(before[i], "value") != field(after[i], "value")))
            out.push_back(difference(argument + " as sent", how,
                                     field(before[i], "vt").dump() + " " + field(before[i], "value").dump(),
                                     field(after[i], "vt").dump() + " " + field(after[i], "value").dump()));
        // Compared whether or not `argumentsSent` is set; an argument with no "after" in either
        // record yields null twice and so no difference.
        const Json& firstAfter = field(before[i], "after");
        const Json& secondAfter = field(after[i], "after");
        if (firstAfter != secondAfter)
            out.push_back(difference("by-reference " + argument, how, firstAfter.dump(), secondAfter.dump()));
    }
    return out;
}

} // namespace runner
