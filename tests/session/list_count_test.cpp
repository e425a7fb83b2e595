// The count of a top-level list's items, read from the text ahead of the
// scenario's reader so that its steps are stored once.
#include "session/scenario/list_count.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ListItemCount, CountsTheItemsOfTheTopLevelListOnly) {
    const struct {
        std::string json;
        std::size_t steps;
    } cases[] = {
        {R"({"steps": []})", 0},
        {R"({"steps": [ ]})", 0},
        {R"({"steps": [{"command": "State"}]})", 1},
        {R"({"steps": [{"a": [1, 2, {"b": [3]}]}, {"c": "]"}, 5, "x"]})", 4},
        {R"({ "steps" : [1,2,3] , "finally": [4]})", 3},
        {"{\n  \"steps\":\n  [\n    {},\n    {}\n  ]\n}", 2},
        {R"({"note": "\"steps\": [1, 2]", "steps": [1]})", 1},
        {R"({"note": {"steps": [1, 2]}, "steps": [1]})", 1},
        {R"({"steps": [{"name": "a \"quoted\" [name], {x}"}, {}]})", 2},
        {R"({"steps": {"command": "State"}})", 0},
        {R"({"finally": [1]})", 0},
        {R"(["steps", [1, 2]])", 0},
        {R"({"steps": [1, 2)", 2},
        {R"({"steps")", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runner::listItemCount(c.json, "steps"), c.steps) << c.json;
}

} // namespace
