#pragma once
// The fields a command step sets, in the scenario's order, packed into one
// string of 16-bit units: each field by its position in the command's
// catalogue entry (not its control's name) and its value. A scenario holds
// them by the hundred thousand: a field's text sits next to its position,
// and a step's few short fields take the string's own small storage, where
// pairs of a name and a value took 72 bytes each.

#include "driver/catalogue.h"

#include <cstddef>
#include <iterator>
#include <string>

namespace runner {

// One field: its position in the entry's fields, and its value.
struct StepField {
    std::size_t index = 0;
    driver::FieldValue value;
};

// The position of `field`, one of `entry`'s fields, among them.
inline std::size_t fieldIndex(const driver::CatalogueEntry& entry, const driver::FieldSpec& field) {
    return static_cast<std::size_t>(&field - entry.fields.data());
}

class StepFields {
public:
    // Fields past this position cannot be held; no command has so many.
    static constexpr std::size_t maxIndex = 0x0FFF;

    // Adds a field after the others. Throws std::length_error past maxIndex.
    void add(std::size_t index, const driver::FieldValue& value);
    // Whether the field at `index` is set.
    bool contains(std::size_t index) const;
    bool empty() const { return units_.empty(); }

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = StepField;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = StepField;

        const_iterator() = default;
        StepField operator*() const;
        const_iterator& operator++();
        const_iterator operator++(int) {
            auto before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator&) const = default;

    private:
        friend class StepFields;
        const_iterator(const std::u16string* units, std::size_t at) : units_(units), at_(at) {}
        const std::u16string* units_ = nullptr;
        std::size_t at_ = 0;
    };
    const_iterator begin() const { return {&units_, 0}; }
    const_iterator end() const { return {&units_, units_.size()}; }

    bool operator==(const StepFields&) const = default;

private:
    std::u16string units_;
};

} // namespace runner
