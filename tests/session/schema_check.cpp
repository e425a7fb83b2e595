/*
 * Walks a JSON Schema and a value together and reports, as text, why the value does not fit. The
 * problem function goes through the keywords of one schema object and calls itself for subschemas
 * and for members or items of the value, while root is passed along unchanged so that a "$ref" at
 * any depth finds its definition. An empty string means a fit, and each level puts the key or
 * index it was at before the inner reason, as in: "steps": item 2: no "command". Misfits are
 * returned, whereas a schema the code cannot interpret ends in an exception.
 */
#include "schema_check.h"

#include <regex>
#include <stdexcept>

namespace schema_check {

namespace {

using runner::Json;

// An unknown type name throws instead of returning false, since a false would read as a fault of
// the value and, under "not", even as a fit.
bool hasType(const std::string& type, const Json& value) {
    if (type == "object")
        return value.is_object();
    if (type == "array")
        return value.is_array();
    if (type == "string")
        return value.is_string();
    if (type == "boolean")
        return value.is_boolean();
    // Goes by how the number is stored, not by its value: 3 passes, a 3.0 parsed as floating point
    // does not.
    if (type == "integer")
        return value.is_number_integer();
    if (type == "number")
        return value.is_number();
    if (type == "null")
        return value.is_null();
    throw std::invalid_argument("unknown type " + type);
}

std::size_t codePoints(const std::string& utf8) {
    std::size_t count = 0;
    // A UTF-8 continuation byte has the form 10xxxxxx, so only the other bytes begin a character.
    // "хлеб" is 8 bytes, of which 4 are counted.
    for (const unsigned char c : utf8)
        count += (c & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

// Brings integers and fractions to one type, so that a limit of 1 can be held against 0.5.
double number(const Json& value) {
    return value.get<double>();
}

} // namespace

std::string problem(const Json& schema, const Json& value, const Json& root) {
    // A schema may be a bare true or false. This is what makes "additionalProperties": false work:
    // each undeclared member is checked against false and refused here.
    if (schema.is_boolean())
        return schema.get<bool>() ? "" : "nothing is allowed here";
    // All keywords of a schema object must hold, so the first one that sets why ends the loop. A
    // keyword that does not apply to the value's type, such as "minLength" on a number, leaves why
    // empty and passes.
    for (const auto& [keyword, rule] : schema.items()) {
        std::string why;
        if (keyword == "$ref") {
            const std::string prefix = "#/$defs/";
            const auto& target = rule.get_ref<const std::string&>();
            if (!target.starts_with(prefix))
                throw std::invalid_argument("unknown reference " + target);
            // Checks the same value against the definition; at() throws if there is none of that
            // name. Keywords beside the "$ref" still count, as the loop goes on after a fit.
            why = problem(root.at("$defs").at(target.substr(prefix.size())), value, root);
        } else if (keyword == "type") {
            if (!hasType(rule.get<std::string>(), value))
                why = "not of type " + rule.get<std::string>();
        } else if (keyword == "enum") {
            if (std::find(rule.begin(), rule.end(), value) == rule.end())
                why = value.dump() + " is none of " + rule.dump();
        } else if (keyword == "const") {
            if (value != rule)
                why = value.dump() + " is not " + rule.dump();
        } else if (keyword == "anyOf" || keyword == "oneOf") {
            std::size_t valid = 0;
            std::string last;
            // Every alternative is tried even after one fits, because "oneOf" needs the exact
            // count: two fits pass "anyOf" but fail "oneOf".
            for (const auto& alternative : rule) {
                const auto each = problem(alternative, value, root);
                valid += each.empty() ? 1 : 0;
                last = each.empty() ? last : each;
            }
            if (valid == 0)
                why = "no alternative fits (the last: " + last + ")";
            else if (keyword == "oneOf" && valid > 1)
                why = std::to_string(valid) + " alternatives of a oneOf fit";
        } else if (keyword == "allOf") {
            for (const auto& part : rule) {
                if (why = problem(part, value, root); !why.empty())
                    break;
            }
        } else if (keyword == "if") {
            // "then" where the value fits "if", "else" where it does not.
            const char* clause = problem(rule, value, root).empty() ? "then" : "else";
            // The clause is optional, and operator[] on a constant object needs the key to exist,
            // hence the test first.
            if (schema.contains(clause))
                why = problem(schema[clause], value, root);
        } else if (keyword == "then" || keyword == "else") {
            continue; // read with their "if"
        } else if (keyword == "dependentSchemas") {
            for (const auto& [key, dependent] : rule.items()) {
                // The dependent schema applies to the whole object that has the key, not to the
                // member under it.
                if (value.is_object() && value.contains(key)) {
                    if (why = problem(dependent, value, root); !why.empty())
                        break;
                }
            }
        } else if (keyword == "not") {
            if (problem(rule, value, root).empty())
                why = "fits what is excluded: " + rule.dump();
        } else if (keyword == "properties") {
            if (value.is_object()) {
                // Goes through the members the value has, so a declared but absent one is no
                // problem here; "required" sees to those.
                for (const auto& [key, item] : value.items()) {
                    if (rule.contains(key)) {
                        if (auto inner = problem(rule[key], item, root); !inner.empty())
                            why = "\"" + key + "\": " + inner;
                    }
                    if (!why.empty())
                        break;
                }
            }
        } else if (keyword == "additionalProperties") {
            if (value.is_object()) {
                for (const auto& [key, item] : value.items()) {
                    // Only the "properties" beside this keyword exempt a key. Those declared in an
                    // "allOf" part or behind a "$ref" are still held against the rule.
                    if (schema.contains("properties") && schema["properties"].contains(key))
                        continue;
                    if (auto inner = problem(rule, item, root); !inner.empty()) {
                        why = "\"" + key + "\": " + inner;
                        break;
                    }
                }
            }
        } else if (keyword == "propertyNames") {
            if (value.is_object()) {
                for (const auto& [key, item] : value.items()) {
                    // The key is wrapped as a JSON string so that "pattern", "enum" or "maxLength"
                    // apply to it like to any other text.
                    if (auto inner = problem(rule, Json(key), root); !inner.empty()) {
                        why = "the key \"" + key + "\": " + inner;
                        break;
                    }
                }
            }
        } else if (keyword == "required") {
            for (const auto& key : rule) {
                // Does not stop at a miss, so of several missing keys the last one listed is
                // named.
                if (value.is_object() && !value.contains(key.get<std::string>()))
                    why = "no " + key.dump();
            }
        } else if (keyword == "minProperties" || keyword == "maxProperties") {
            if (value.is_object() && (keyword == "minProperties" ? value.size() < rule.get<std::size_t>()
                                                                 : value.size() > rule.get<std::size_t>()))
                why = std::to_string(value.size()) + " properties, against " + keyword + " " + rule.dump();
        } else if (keyword == "items") {
            if (value.is_array()) {
                // Ends at the first bad item, as why is then no longer empty. Indexes count from
                // 0.
                for (std::size_t i = 0; i < value.size() && why.empty(); ++i) {
                    if (auto inner = problem(rule, value[i], root); !inner.empty())
                        why = "item " + std::to_string(i) + ": " + inner;
                }
            }
        } else if (keyword == "minItems" || keyword == "maxItems") {
            if (value.is_array() && (keyword == "minItems" ? value.size() < rule.get<std::size_t>()
                                                           : value.size() > rule.get<std::size_t>()))
                why = std::to_string(value.size()) + " items, against " + keyword + " " + rule.dump();
        } else if (keyword == "minLength" || keyword == "maxLength") {
            if (value.is_string()) {
                // Lengths are in code points, not bytes, so Cyrillic text is not counted double.
                const auto length = codePoints(value.get<std::string>());
                if (keyword == "minLength" ? length < rule.get<std::size_t>()
                                           : length > rule.get<std::size_t>())
                    why = "a text of " + std::to_string(length) + ", against " + keyword + " " + rule.dump();
            }
        } else if (keyword == "minimum" || keyword == "maximum") {
            // Both limits are inclusive: a value equal to the limit passes.
            if (value.is_number() &&
                (keyword == "minimum" ? number(value) < number(rule) : number(value) > number(rule)))
                why = value.dump() + " is beyond the " + keyword + " " + rule.dump();
        } else if (keyword == "pattern") {
            // The pattern may match anywhere in the text unless it has its own ^ and $.
            if (value.is_string() &&
                !std::regex_search(value.get<std::string>(), std::regex(rule.get<std::string>())))
                why = value.dump() + " does not match " + rule.dump();
        } else if (keyword == "$schema" || keyword == "title" || keyword == "description" ||
                   keyword == "default" || keyword == "$defs") {
            // These set no condition on the value; "$defs" is read only when a "$ref" leads to it.
            continue;
        } else {
            throw std::invalid_argument("a keyword this check does not know: " + keyword);
        }
        if (!why.empty())
            return why;
    }
    return {};
}

} // namespace schema_check
