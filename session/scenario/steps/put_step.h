#pragma once
// A step that puts a value of a kind named into one member by name:
// {"put": {"NewPrice": {"currency": "12.5"}}}.

#include "step_json.h"

#include "session/scenario/boxed_optional.h"
#include "session/scenario/member_access.h"

#include <array>
#include <string>
#include <string_view>

namespace runner {

struct PutStep {
    static constexpr std::string_view key = "put";
    static constexpr std::array<std::string_view, 1> otherKeys{"expect"};
    static constexpr std::string_view noun = "a put";
    static constexpr bool oneMember = true;

    // Boxed, so that a put (rare in a scenario) is no larger than the other
    // kinds: the value is always there, the failure rarely.
    std::string member;
    BoxedOptional<PutValue> value;
    BoxedOptional<std::string> failure; // the put must fail, its account holding this

    MemberAccess access() const;
    std::string title() const { return "put " + member; }

    static PutStep read(const Place& place, const Json& step);
    Json json(const StepLabel& label) const;
    static Json describe();

    bool operator==(const PutStep&) const = default;
};

} // namespace runner
