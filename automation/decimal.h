#pragma once

#include <concepts>
#include <string>

namespace automation {

// The decimal text of a whole number ("-42"), as the platform writes it.
template <std::integral Int> std::u16string decimal(Int value) {
    const auto text = std::to_string(value);
    return {text.begin(), text.end()};
}

} // namespace automation
