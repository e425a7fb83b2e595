#pragma once
// A step that reads one member by name, with the value it must give:
// {"read": "ModeVx"}, {"read": {"ModeVx": 2}}, optionally with "args".

#include "step_json.h"

#include "session/scenario/boxed_optional.h"
#include "session/scenario/member_access.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

struct ReadStep {
    static constexpr std::string_view key = "read";
    static constexpr std::array<std::string_view, 2> otherKeys{"expect", "args"};
    static constexpr std::string_view noun = "a read";
    static constexpr bool oneMember = true;

    // What is rarely given is boxed: a pointer's size where it is not.
    std::string member;
    BoxedOptional<ExpectedValue> answer; // none: anything
    BoxedOptional<std::vector<PutValue>> arguments;
    BoxedOptional<std::string> failure; // the read must fail, its account holding this

    MemberAccess access() const;
    std::string title() const { return "read " + member; }

    static ReadStep read(const Place& place, const Json& step);
    Json json(const StepLabel& label) const;
    static Json describe();

    bool operator==(const ReadStep&) const = default;
};

} // namespace runner
