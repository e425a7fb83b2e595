/*
 * Checks a JSON parser that refuses more than plain syntax errors: a key repeated within one
 * object and nesting past a fixed limit are errors too. Accepted texts are compared through their
 * dump, while refused ones go through errorOf, which hands the thrown error back so that its kind,
 * message and path can be examined. The repeated-key and syntax cases are tables of named texts,
 * each run as a test of its own.
 */
#include "runner/strict_json.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

using runner::JsonPath;
using runner::JsonTextError;
using runner::parseStrictJson;

namespace {

// Returns a copy of the error, so it stays usable after the handler ends. If the text is accepted,
// the test is marked as failed and a placeholder is returned, which lets the caller finish its
// other checks.
JsonTextError errorOf(const std::string& text) {
    try {
        parseStrictJson(text);
    } catch (const JsonTextError& error) {
        return error;
    }
    ADD_FAILURE() << "accepted: " << text;
    return JsonTextError(JsonTextError::Kind::Syntax, "(accepted)", {});
}

// The keys are deliberately out of alphabetical order: "b" has to stay before "a", and "c" before
// "a" inside it.
TEST(StrictJsonTest, ReadsNestedValuesInTheirOrder) {
    const auto value = parseStrictJson(R"({"b": [1, {"c": null, "a": "x"}], "a": true, "n": -2.5})");
    EXPECT_EQ(value.dump(), R"({"b":[1,{"c":null,"a":"x"}],"a":true,"n":-2.5})");
}

struct Duplicate {
    const char* name;
    std::string text;
    std::string key;
    // Leads to the object holding the repeated key, without the key itself. List positions count
    // from 0, so the second item of "steps" is {"steps", 1}, and an empty path means the top
    // object.
    JsonPath path;
};

// ctest lists each case by this instead of its bytes.
void PrintTo(const Duplicate& value, std::ostream* out) {
    *out << value.name;
}

class DuplicateKeyTest : public testing::TestWithParam<Duplicate> {};

TEST_P(DuplicateKeyTest, IsRefusedNamingTheKeyAndWhereItsObjectIs) {
    const auto error = errorOf(GetParam().text);
    EXPECT_EQ(error.kind, JsonTextError::Kind::DuplicateKey);
    EXPECT_EQ(std::string(error.what()), "the key \"" + GetParam().key + "\" is given twice");
    EXPECT_EQ(error.path, GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    AtEveryLevel, DuplicateKeyTest,
    testing::Values(Duplicate{"Top", R"({"steps": [1, 2], "steps": [3]})", "steps", {}},
                    Duplicate{"InAListItem",
                              R"({"steps": [{}, {"command": "a", "command": "b"}]})",
                              "command",
                              {std::string("steps"), std::size_t{1}}},
                    Duplicate{"Deeper",
                              R"({"steps": [{"fields": {"SumEdit": "1", "SumEdit": "2"}}]})",
                              "SumEdit",
                              {std::string("steps"), std::size_t{0}, std::string("fields")}},
                    Duplicate{"AfterOtherKeys", R"({"a": 1, "b": {"x": 1}, "c": 2, "a": 3})", "a", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Keys are compared within one object only, so neither neighbours in a list nor an object nested
// deeper clash over "a".
TEST(StrictJsonTest, SameKeyInSeparateObjectsIsFine) {
    EXPECT_NO_THROW(parseStrictJson(R"([{"a": 1}, {"a": 2}, {"b": {"a": 3}}])"));
}

TEST(StrictJsonTest, NestingBeyondTheLimitIsRefusedWithoutRecursion) {
    // Exactly this many levels must still be accepted; the limit itself is allowed.
    const std::size_t limit = runner::maxJsonDepth;
    EXPECT_NO_THROW(parseStrictJson(std::string(limit, '[') + std::string(limit, ']')));
    // Far deeper than a recursive walk survives.
    const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    const auto error = errorOf(deep);
    EXPECT_EQ(error.kind, JsonTextError::Kind::TooDeep);
    // The path ends at the limit, not a million levels down, so the parser gave up there.
    EXPECT_EQ(error.path.size(), limit);
}

struct Syntax {
    const char* name;
    std::string text;
    std::string start; // of the message
};

// ctest lists each case by this instead of its bytes.
void PrintTo(const Syntax& value, std::ostream* out) {
    *out << value.name;
}

class SyntaxErrorTest : public testing::TestWithParam<Syntax> {};

TEST_P(SyntaxErrorTest, NamesTheLineAndColumn) {
    const auto error = errorOf(GetParam().text);
    EXPECT_EQ(error.kind, JsonTextError::Kind::Syntax);
    EXPECT_TRUE(std::string(error.what()).starts_with(GetParam().start)) << error.what();
    // The JSON library's own message prefix must not leak into the text users see.
    EXPECT_EQ(std::string(error.what()).find("json.exception"), std::string::npos) << error.what();
}

INSTANTIATE_TEST_SUITE_P(Texts, SyntaxErrorTest,
                         testing::Values(Syntax{"TrailingComma", "{\"a\": 1,\n \"b\": 2,\n}",
                                                "line 3, column 1: "},
                                         Syntax{"NumberTooLarge", "{\n\"a\": 1e309}", "line 2, column "},
                                         Syntax{"NotJsonAtAll", "steps", "line 1, column "},
                                         Syntax{"Empty", "", "line 1, column "},
                                         Syntax{"BrokenUtf8", "[\"a\xff\"]", "line 1, column "}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StrictJsonTest, NumberTooLargeSaysSo) {
    // 1e309 is beyond the largest double, about 1.8e308.
    EXPECT_NE(std::string(errorOf("[1e309]").what()).find("number overflow"), std::string::npos);
}

} // namespace
