#pragma once

#include "status.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace automation {

// Every failure of the automation layer: a conversion, a lookup, an invoke,
// creating an object. what() is UTF-8 text fit for a person.
class Error : public std::runtime_error {
public:
    Error(Status status, const std::string& message) : std::runtime_error(message), status_(status) {}
    Status status() const { return status_; }

private:
    Status status_;
};

// How the description of a failure begins when the host, not the component,
// failed the call: the component did something no component may (changed a
// text behind the host's back, let a C++ exception out through the C
// interface), and what else it changed is unknown.
inline constexpr std::u16string_view callingRulesBroken = u"the component broke the calling rules: ";

} // namespace automation
