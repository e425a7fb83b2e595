#include "session/scenario/strict_json.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <tuple>
#include <vector>

using runner::JsonPath;
using runner::JsonTextError;
using runner::parseStrictJson;

namespace {

JsonTextError errorOf(const std::string& text) {
    try {
        parseStrictJson(text);
    } catch (const JsonTextError& error) {
        return error;
    }
    ADD_FAILURE() << "accepted: " << text;
    return JsonTextError(JsonTextError::Kind::Syntax, "(accepted)", {});
}

TEST(StrictJsonTest, ReadsNestedValuesInTheirOrder) {
    const auto value = parseStrictJson(R"({"b": [1, {"c": null, "a": "x"}], "a": true, "n": -2.5})");
    EXPECT_EQ(value.dump(), R"({"b":[1,{"c":null,"a":"x"}],"a":true,"n":-2.5})");
}

struct Duplicate {
    const char* name;
    std::string text;
    std::string key;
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

// The same text read with the top lists streamed: the same refusal, the same place.
TEST_P(DuplicateKeyTest, IsRefusedAlikeWhenTheListsAreStreamed) {
    try {
        parseStrictJson(GetParam().text, {"steps"}, [](std::string_view, std::size_t, runner::Json&&) {});
        ADD_FAILURE() << "accepted: " << GetParam().text;
    } catch (const JsonTextError& error) {
        EXPECT_EQ(error.kind, JsonTextError::Kind::DuplicateKey);
        EXPECT_EQ(std::string(error.what()), "the key \"" + GetParam().key + "\" is given twice");
        EXPECT_EQ(error.path, GetParam().path);
    }
}

TEST(StrictJsonTest, SameKeyInSeparateObjectsIsFine) {
    EXPECT_NO_THROW(parseStrictJson(R"([{"a": 1}, {"a": 2}, {"b": {"a": 3}}])"));
}

TEST(StrictJsonTest, NestingBeyondTheLimitIsRefusedWithoutRecursion) {
    const std::size_t limit = runner::maxJsonDepth;
    EXPECT_NO_THROW(parseStrictJson(std::string(limit, '[') + std::string(limit, ']')));
    // Far deeper than a recursive walk survives.
    const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    const auto error = errorOf(deep);
    EXPECT_EQ(error.kind, JsonTextError::Kind::TooDeep);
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

// What the sink of streamed lists was handed, in order.
using Handed = std::vector<std::tuple<std::string, std::size_t, std::string>>;

runner::ListItemSink recordInto(Handed& handed) {
    return [&handed](std::string_view key, std::size_t index, runner::Json&& item) {
        handed.emplace_back(std::string(key), index, item.dump());
    };
}

TEST(StrictJsonTest, StreamedItemsAreHandedOverWhileTheRestIsStillUnread) {
    Handed handed;
    // The text breaks only after both lists: what was handed over by then was
    // handed over while the reading was still under way.
    const std::string text = R"({"steps": [{"a": [1, {"b": 2}]}, 3, [4]], "finally": ["x"], "after": [})";
    try {
        parseStrictJson(text, {"steps", "finally"}, recordInto(handed));
        ADD_FAILURE() << "accepted: " << text;
    } catch (const JsonTextError& error) {
        EXPECT_EQ(error.kind, JsonTextError::Kind::Syntax);
    }
    EXPECT_EQ(handed, (Handed{{"steps", 0, R"({"a":[1,{"b":2}]})"},
                              {"steps", 1, "3"},
                              {"steps", 2, "[4]"},
                              {"finally", 0, R"("x")"}}));
}

TEST(StrictJsonTest, StreamedListsAreLeftEmptyAndOtherListsWhole) {
    Handed handed;
    // Only lists right under the top object's streamed keys are streamed.
    const auto value =
        parseStrictJson(R"({"other": [1, {"steps": [2]}], "steps": [5, 6], "finally": "no list"})",
                        {"steps", "finally"}, recordInto(handed));
    EXPECT_EQ(value.dump(), R"({"other":[1,{"steps":[2]}],"steps":[],"finally":"no list"})");
    EXPECT_EQ(handed, (Handed{{"steps", 0, "5"}, {"steps", 1, "6"}}));
}

TEST(StrictJsonTest, TooDeepInAStreamedItemIsPlacedInItsList) {
    const std::size_t limit = runner::maxJsonDepth;
    const std::string text = R"({"steps": [1, )" + std::string(limit, '[') + std::string(limit, ']') + "]}";
    try {
        parseStrictJson(text, {"steps"}, [](std::string_view, std::size_t, runner::Json&&) {});
        ADD_FAILURE() << "accepted";
    } catch (const JsonTextError& error) {
        EXPECT_EQ(error.kind, JsonTextError::Kind::TooDeep);
        ASSERT_EQ(error.path.size(), limit);
        EXPECT_EQ(error.path[0], JsonPath::value_type(std::string("steps")));
        EXPECT_EQ(error.path[1], JsonPath::value_type(std::size_t{1}));
    }
}

TEST(StrictJsonTest, WhatTheSinkThrowsEndsTheReading) {
    std::size_t calls = 0;
    const auto refuseSecond = [&](std::string_view, std::size_t index, runner::Json&&) {
        ++calls;
        if (index == 1)
            throw std::invalid_argument("second item");
    };
    EXPECT_THROW(parseStrictJson(R"({"steps": [1, 2, 3]})", {"steps"}, refuseSecond), std::invalid_argument);
    EXPECT_EQ(calls, 2u);
}

TEST(StrictJsonTest, NumberTooLargeSaysSo) {
    EXPECT_NE(std::string(errorOf("[1e309]").what()).find("number overflow"), std::string::npos);
}

// What reading a text gives: the document and the items handed over, or
// the error with where it is.
std::string outcomeOf(const std::string& text, bool consumed) {
    Handed handed;
    try {
        const auto value = consumed
                               ? runner::consumeStrictJson(std::string(text), {"steps"}, recordInto(handed))
                               : parseStrictJson(text, {"steps"}, recordInto(handed));
        std::string out = value.dump();
        for (const auto& [key, index, item] : handed)
            out += "\n" + key + " " + std::to_string(index) + " " + item;
        return out;
    } catch (const JsonTextError& error) {
        return "error " + std::to_string(static_cast<int>(error.kind)) + " after " +
               std::to_string(handed.size()) + " items: " + error.what() + " at " +
               std::to_string(error.path.size());
    }
}

// Blanks and line ends, a line end last when `lineEndLast`, `size` long.
std::string padding(std::size_t size, bool lineEndLast) {
    std::string out;
    for (std::size_t i = 0; i < size; ++i)
        out += i % 7 == 6 ? '\n' : ' ';
    if (lineEndLast && size > 0)
        out.back() = '\n';
    return out;
}

TEST(StrictJsonTest, AConsumedTextReadsAndFailsAsTheWholeText) {
    std::vector<std::string> texts = {"",
                                      "steps",
                                      "{\"a\": 1,\n \"b\": 2,\n}",
                                      "{\n\"a\": 1e309}",
                                      "[\"a\xff\"]",
                                      R"({"steps": [{"a": 1}, {"a": 1, "a": 2}]})",
                                      R"({"steps": [1, 2], "b": [3]})"};
    // The text is let go in pieces of 64 KiB: errors and values on either
    // side of where one piece ends and the next begins, and far past it.
    for (const std::size_t at : {65534u, 65535u, 65536u, 65537u, 131072u, 300000u}) {
        for (const bool lineEndLast : {false, true}) {
            texts.push_back("[" + padding(at - 1, lineEndLast) + "x]");
            texts.push_back("[" + padding(at - 1, lineEndLast) + "12345]");
            texts.push_back("[1," + padding(at, lineEndLast));
            texts.push_back("{\"steps\": [" + padding(at - 11, lineEndLast) + "{\"n\": 1}, {\"n\": 2,,}]}");
        }
    }
    std::string manySteps = "{\"steps\": [";
    for (int i = 0; i < 20000; ++i)
        manySteps +=
            (i == 0 ? "\n" : ",\n") + std::string(R"({"command": "Sale", "n": )") + std::to_string(i) + "}";
    texts.push_back(manySteps + "\n]}");
    texts.push_back(manySteps + "\n]");
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(outcomeOf(texts[i], true), outcomeOf(texts[i], false)) << "text " << i;
}

} // namespace
