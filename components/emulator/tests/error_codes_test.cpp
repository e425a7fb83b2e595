#include "error_codes.h"

#include "platform/files/atomic_file.h"

#include <gtest/gtest.h>

#include <set>

namespace emulator {
namespace {

TEST(ErrorTable, NumbersAreUniqueRisingAndFitTheResultByte) {
    // Starts below zero so that a first entry numbered 0 still counts as rising.
    int previous = -1;
    std::set<std::string_view> texts;
    for (const auto& e : errorTable()) {
        EXPECT_GT(number(e.code), previous);
        EXPECT_LT(number(e.code), 256);
        EXPECT_FALSE(e.text.empty());
        EXPECT_TRUE(texts.insert(e.text).second) << e.text;
        EXPECT_EQ(description(e.code), e.text);
        previous = number(e.code);
    }
    EXPECT_EQ(description(static_cast<Error>(255)), "Неизвестная ошибка");
}

TEST(ErrorTable, TheReadmeListsEveryErrorWithItsText) {
    const auto readme = files::readWholeFile(EMULATOR_README);
    ASSERT_TRUE(readme.has_value());
    for (const auto& e : errorTable()) {
        const std::string row = "| " + std::to_string(number(e.code)) + " | " + std::string(e.text) + " |";
        EXPECT_NE(readme->find(row), std::string::npos) << row;
    }
}

} // namespace
} // namespace emulator
