#pragma once
// A step that calls one method by name, with the value it must return:
// {"call": "NewMethod", "args": [{"int32": 1}], "expect": {"returns": 7}}.

#include "step_json.h"

#include "session/scenario/boxed_optional.h"
#include "session/scenario/member_access.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

struct CallStep {
    static constexpr std::string_view key = "call";
    static constexpr std::array<std::string_view, 2> otherKeys{"expect", "args"};
    static constexpr std::string_view noun = "a call";
    static constexpr bool oneMember = true;

    // What is rarely given is boxed: a pointer's size where it is not.
    std::string member;
    BoxedOptional<ExpectedValue> answer; // "returns"; none: anything
    // None: the call sends the one omitted argument the commands send.
    BoxedOptional<std::vector<PutValue>> arguments;
    BoxedOptional<std::string> failure; // the call must fail, its account holding this

    MemberAccess access() const;
    std::string title() const { return "call " + member; }

    static CallStep read(const Place& place, const Json& step);
    Json json(const StepLabel& label) const;
    static Json describe();

    bool operator==(const CallStep&) const = default;
};

} // namespace runner
