#pragma once

#include <cstdint>

// The widths in which the bench keeps the integers the driver answers.
namespace driver {

constexpr std::uint8_t lowByte(std::int64_t value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

constexpr std::uint16_t low16(std::int64_t value) {
    return static_cast<std::uint16_t>(value & 0xFFFF);
}

constexpr std::uint32_t low32(std::int64_t value) {
    return static_cast<std::uint32_t>(value & 0xFFFFFFFF);
}

} // namespace driver
