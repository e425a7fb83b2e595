#pragma once

#include "status.h"

#include <stdexcept>
#include <string>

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

} // namespace automation
