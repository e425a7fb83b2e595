#pragma once
// A step that reads one member by name, with the value it must give:
// {"read": "ModeVx"}, {"read": {"ModeVx": 2}}, optionally with "args".

#include "step_json.h"

#include "session/scenario/member_access.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

struct ReadStep {
    static constexpr std::string_view key = "read";
    static constexpr std::array<std::string_view, 2> otherKeys{"expect", "args"};
    static constexpr std::string_view noun = "a read";
    static constexpr bool oneMember = true;

    std::string member;
    std::optional<ExpectedValue> answer; // none: anything
    std::optional<std::vector<PutValue>> arguments;
    std::optional<std::string> failure; // the read must fail, its account holding this

    MemberAccess access() const;
    std::string title() const { return "read " + member; }

    static ReadStep read(const Place& place, const Json& step);
    Json json(const StepLabel& label) const;
    static Json describe();

    bool operator==(const ReadStep&) const = default;
};

} // namespace runner
