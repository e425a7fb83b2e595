#include "session/scenario/boxed_optional.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using runner::BoxedOptional;

namespace {

TEST(BoxedOptionalTest, ACopyIsItsOwnValue) {
    BoxedOptional<std::string> original(std::string("first"));
    BoxedOptional<std::string> copy(original);
    *copy = "changed";
    EXPECT_EQ(*original, "first");
    BoxedOptional<std::string> assigned;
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

} // namespace
