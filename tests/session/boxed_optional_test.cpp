/*
 * Pins down the value behaviour of two wrappers: one may hold nothing and follows std::optional,
 * the other takes the type's default value as its unset state. The tests write through one object
 * and read another, so storage shared between copies would show as a changed value. They share no
 * state and can run in any order.
 */
#include "session/scenario/boxed_optional.h"
#include "session/scenario/boxed_value.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using runner::BoxedOptional;
using runner::BoxedValue;

namespace {

TEST(BoxedOptionalTest, ACopyIsItsOwnValue) {
    BoxedOptional<std::string> original(std::string("first"));
    BoxedOptional<std::string> copy(original);
    *copy = "changed";
    EXPECT_EQ(*original, "first");
    BoxedOptional<std::string> assigned;
    // Assignment is tried apart from the copy constructor because it is a separate path; the write
    // to the original afterwards shows that assigned keeps "first".
    assigned = original;
    *original = "changed too";
    EXPECT_EQ(*assigned, "first");
}

TEST(BoxedOptionalTest, EqualOnlyWhenBothAbsentOrBothHoldEqualValues) {
    const BoxedOptional<std::string> absent;
    const BoxedOptional<std::string> a(std::string("a"));
    EXPECT_TRUE(absent == BoxedOptional<std::string>());
    EXPECT_TRUE(a == BoxedOptional<std::string>(std::string("a")));
    EXPECT_FALSE(a == absent);
    // Both orders are tried, so the absent side is once the right operand and once the left.
    EXPECT_FALSE(absent == a);
    EXPECT_FALSE(a == BoxedOptional<std::string>(std::string("b")));
}

TEST(BoxedOptionalTest, AnAbsentValueIsRefusedAsByStdOptional) {
    const BoxedOptional<std::string> absent;
    EXPECT_FALSE(absent);
    EXPECT_THROW((void)absent.value(), std::bad_optional_access);
    BoxedOptional<std::string> moved(std::string("x"));
    const BoxedOptional<std::string> target(std::move(moved));
    EXPECT_EQ(target.value(), "x");
}

TEST(BoxedOptionalTest, TakesAndGivesAStdOptionalAsItIs) {
    const BoxedOptional<std::string> given(std::optional<std::string>("x"));
    const BoxedOptional<std::string> none(std::optional<std::string>{});
    EXPECT_EQ(given.optional(), std::optional<std::string>("x"));
    EXPECT_EQ(none.optional(), std::nullopt);
    BoxedOptional<std::string> reset(std::string("y"));
    reset.reset();
    EXPECT_FALSE(reset);
    EXPECT_TRUE(reset == none);
}

TEST(BoxedValueTest, TheDefaultTakesNoStorageAndReadsAsTheDefault) {
    const BoxedValue<std::vector<int>> absent;
    EXPECT_FALSE(absent.boxed());
    EXPECT_TRUE(absent->empty());
    BoxedValue<std::vector<int>> assigned;
    // An empty vector equals the default, so storing it must leave the value unboxed; {1, 2}
    // differs and is boxed.
    assigned = std::vector<int>{};
    EXPECT_FALSE(assigned.boxed());
    assigned = std::vector<int>{1, 2};
    EXPECT_TRUE(assigned.boxed());
    EXPECT_EQ(*assigned, (std::vector<int>{1, 2}));
    const std::vector<int>& asReference = assigned;
    EXPECT_EQ(asReference.size(), 2u);
}

TEST(BoxedValueTest, EditingChangesOnlyItsOwnValueAndEqualityIsByValue) {
    BoxedValue<std::vector<int>> original;
    original.edit().push_back(7);
    const BoxedValue<std::vector<int>> copy(original);
    // The copy was taken at {7}, so this push must leave it there while the original goes on to
    // {7, 8}.
    original.edit().push_back(8);
    EXPECT_EQ(*copy, (std::vector<int>{7}));
    EXPECT_EQ(*original, (std::vector<int>{7, 8}));
    EXPECT_FALSE(copy == original);
    // Emptied through edit() it is still boxed, yet equal to one never set.
    original.edit().clear();
    EXPECT_TRUE(original.boxed());
    EXPECT_TRUE(original == BoxedValue<std::vector<int>>());
}

} // namespace
