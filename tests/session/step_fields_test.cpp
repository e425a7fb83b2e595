#include "session/scenario/steps/step_fields.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using runner::StepField;
using runner::StepFields;

namespace {

std::vector<std::pair<std::size_t, driver::FieldValue>> unpacked(const StepFields& fields) {
    std::vector<std::pair<std::size_t, driver::FieldValue>> out;
    for (const auto& [index, value] : fields)
        out.emplace_back(index, value);
    return out;
}

TEST(StepFieldsTest, GivesBackEveryKindOfValueInTheOrderAdded) {
    const std::vector<std::pair<std::size_t, driver::FieldValue>> cases = {
        {3, std::u16string(u"Хлеб")},
        {0, std::u16string()},
        {StepFields::maxIndex, 2},
        {1, 0},
        {7, 0x7FFFFFFF},
        {2, true},
        {5, false},
        // Longer than the 16-bit units a length could take in one.
        {4, std::u16string(70000, u'ы')},
        {6, std::u16string(u"a\0b", 3)},
    };
    StepFields fields;
    EXPECT_TRUE(fields.empty());
    for (const auto& [index, value] : cases)
        fields.add(index, value);
    EXPECT_FALSE(fields.empty());
    EXPECT_EQ(unpacked(fields), cases);
    for (const auto& [index, value] : cases)
        EXPECT_TRUE(fields.contains(index)) << index;
    EXPECT_FALSE(fields.contains(8));
}

TEST(StepFieldsTest, EqualWhenTheSameFieldsAreSetInTheSameOrder) {
    StepFields a;
    a.add(1, std::u16string(u"10.00"));
    a.add(2, 3);
    StepFields same;
    same.add(1, std::u16string(u"10.00"));
    same.add(2, 3);
    StepFields otherOrder;
    otherOrder.add(2, 3);
    otherOrder.add(1, std::u16string(u"10.00"));
    StepFields otherKind;
    otherKind.add(1, std::u16string(u"10.00"));
    otherKind.add(2, std::u16string(u"3"));
    EXPECT_TRUE(a == same);
    EXPECT_FALSE(a == otherOrder);
    EXPECT_FALSE(a == otherKind);
    EXPECT_FALSE(a == StepFields());
}

TEST(StepFieldsTest, APositionPastTheLimitIsRefused) {
    StepFields fields;
    EXPECT_THROW(fields.add(StepFields::maxIndex + 1, true), std::length_error);
    EXPECT_TRUE(fields.empty());
}

} // namespace
