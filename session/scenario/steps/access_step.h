#pragma once
// What the steps that reach one member of the driver by name (read, put,
// call) are read, written and described with: member names, values of a
// kind named, the arguments of a read or a call, and the expectation
// {"fails": "text"} every one of them may carry.

#include "step_json.h"

#include "session/scenario/member_access.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace runner::access_step {

std::string memberName(const Place& place, const std::string& name);
// The one member of an object such as {"Member": value}.
std::pair<std::string, const Json*> onlyMember(const Place& place, const Json& value,
                                               const std::string& wanted);

ExpectedValue expectedValue(const Place& place, const Json& value);
PutValue putValue(const Place& place, const Json& value);
Json expectedJson(const ExpectedValue& value);
Json putJson(const PutValue& value);

// Where the step's "args" and "expect" are checked: "read Member".
Place memberPlace(const Place& place, MemberAccess::Kind kind, const std::string& member);
// The step's "args", when it has them.
std::optional<std::vector<PutValue>> readArguments(const Place& at, const Json& step);
void writeArguments(Json& line, const std::optional<std::vector<PutValue>>& arguments);

// The step's "expect": "ok", {"fails": "text"}, and for a call also
// {"returns": value} (when `returns` is given).
void readExpectation(const Place& at, const Json& step, MemberAccess::Kind kind,
                     std::optional<std::string>& failure, std::optional<ExpectedValue>* returns);
void writeFailure(Json& line, const std::optional<std::string>& failure);

namespace schema {
Json memberName();
Json answer();
Json putValue();
Json oneMember(const Json& value);
Json arguments();
// "ok" or {"fails": "text"}
Json okOrFails();
// "ok", {"fails": "text"} or {"returns": value}
Json okFailsOrReturns();
// The step object: the label, the kind's key with its value, "expect" and
// (for a read or a call) "args", and no other key.
Json step(const char* key, const Json& value, const Json& expect, const Json& args = nullptr);
} // namespace schema

} // namespace runner::access_step
