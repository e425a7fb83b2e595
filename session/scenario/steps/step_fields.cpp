#include "step_fields.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace runner {

namespace {

// A field is a head unit, the field's kind in the top four bits and its
// position in the others, then its value: a text's length in two units
// and its units, a pick list's item in two units, a tick box's state in
// one.
enum class Kind : char16_t { Text = 0, Index = 1, Tick = 2 };

constexpr unsigned kindShift = 12;

void putNumber(std::u16string& units, std::uint32_t number) {
    units.push_back(static_cast<char16_t>(number & 0xFFFF));
    units.push_back(static_cast<char16_t>(number >> 16));
}

std::uint32_t numberAt(const std::u16string& units, std::size_t at) {
    return static_cast<std::uint32_t>(units[at]) | static_cast<std::uint32_t>(units[at + 1]) << 16;
}

std::size_t indexAt(const std::u16string& units, std::size_t at) {
    return units[at] & ((1u << kindShift) - 1);
}

Kind kindAt(const std::u16string& units, std::size_t at) {
    return static_cast<Kind>(units[at] >> kindShift);
}

// The units the field at `at` takes, its head included.
std::size_t fieldSize(const std::u16string& units, std::size_t at) {
    switch (kindAt(units, at)) {
    case Kind::Text:
        return 3 + numberAt(units, at + 1);
    case Kind::Index:
        return 3;
    case Kind::Tick:
        return 2;
    }
    return 1;
}

} // namespace

void StepFields::add(std::size_t index, const driver::FieldValue& value) {
    if (index > maxIndex)
        throw std::length_error("a field's position past " + std::to_string(maxIndex));
    const auto head = [&](Kind kind) {
        units_.push_back(static_cast<char16_t>(static_cast<unsigned>(kind) << kindShift | index));
    };
    if (const auto* text = std::get_if<std::u16string>(&value)) {
        head(Kind::Text);
        putNumber(units_, static_cast<std::uint32_t>(text->size()));
        units_ += *text;
    } else if (const auto* item = std::get_if<int>(&value)) {
        head(Kind::Index);
        putNumber(units_, static_cast<std::uint32_t>(*item));
    } else {
        head(Kind::Tick);
        units_.push_back(std::get<bool>(value) ? 1 : 0);
    }
}

bool StepFields::contains(std::size_t index) const {
    // By the heads alone: no value is made.
    for (std::size_t at = 0; at < units_.size(); at += fieldSize(units_, at)) {
        if (indexAt(units_, at) == index)
            return true;
    }
    return false;
}

StepField StepFields::const_iterator::operator*() const {
    const auto& units = *units_;
    StepField out;
    out.index = indexAt(units, at_);
    switch (kindAt(units, at_)) {
    case Kind::Text:
        out.value = units.substr(at_ + 3, numberAt(units, at_ + 1));
        break;
    case Kind::Index:
        out.value = static_cast<int>(numberAt(units, at_ + 1));
        break;
    case Kind::Tick:
        out.value = units[at_ + 1] != 0;
        break;
    }
    return out;
}

StepFields::const_iterator& StepFields::const_iterator::operator++() {
    at_ += fieldSize(*units_, at_);
    return *this;
}

} // namespace runner
