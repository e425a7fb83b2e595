#include "list_count.h"

namespace runner {

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The end of the string whose opening quote is at `at` (past its closing quote).
std::size_t stringEnd(std::string_view json, std::size_t at) {
    for (std::size_t i = at + 1; i < json.size(); ++i) {
        if (json[i] == '\\')
            ++i;
        else if (json[i] == '"')
            return i + 1;
    }
    return json.size();
}

std::size_t skipBlanks(std::string_view json, std::size_t at) {
    while (at < json.size() && blank(json[at]))
        ++at;
    return at;
}

// Counts the items of the list that opens at `at` (its '[').
std::size_t itemsFrom(std::string_view json, std::size_t at) {
    std::size_t depth = 0;
    std::size_t items = 0;
    bool expectingItem = true;
    for (std::size_t i = at; i < json.size(); ++i) {
        const char c = json[i];
        if (blank(c))
            continue;
        if (depth == 1 && expectingItem && c != ']' && c != ',') {
            ++items;
            expectingItem = false;
        }
        if (c == '"') {
            i = stringEnd(json, i) - 1;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (--depth == 0)
                return items;
        } else if (c == ',' && depth == 1) {
            expectingItem = true;
        }
    }
    return items;
}

} // namespace

std::size_t listItemCount(std::string_view json, std::string_view key) {
    std::size_t depth = 0;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            const std::size_t end = stringEnd(json, i);
            if (depth == 1 && json.substr(i + 1, end - i - 2) == key && end - i >= 2) {
                std::size_t next = skipBlanks(json, end);
                if (next < json.size() && json[next] == ':') {
                    next = skipBlanks(json, next + 1);
                    if (next < json.size() && json[next] == '[')
                        return itemsFrom(json, next);
                }
            }
            i = end - 1;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return 0;
}

} // namespace runner
