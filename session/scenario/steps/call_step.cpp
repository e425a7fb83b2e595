/*
 * Reads, writes and describes a step that calls one method, leaving arguments and expectation to
 * access_step. The method's name is read first, because the place named in later messages is built
 * from it. The stored parts then go to the run through access, or back to JSON through json.
 */
#include "call_step.h"

#include "access_step.h"

namespace runner {

MemberAccess CallStep::access() const {
    return {.kind = MemberAccess::Kind::Call,
            .member = member,
            .value = std::nullopt,
            .answer = answer.optional(),
            .arguments = arguments.optional(),
            .failure = failure.optional()};
}

CallStep CallStep::read(const Place& place, const Json& step) {
    CallStep out;
    const Place callPlace = place.at("\"call\"");
    if (!step["call"].is_string())
        wrongKind(callPlace, "a method name", step["call"]);
    out.member = access_step::memberName(callPlace, step["call"].get<std::string>());
    const Place at = access_step::memberPlace(place, MemberAccess::Kind::Call, out.member);
    out.arguments = access_step::readArguments(at, step);
    // readExpectation fills plain optionals, so the results land here first and are then moved
    // into the boxed fields.
    std::optional<std::string> failure;
    std::optional<ExpectedValue> answer;
    access_step::readExpectation(at, step, MemberAccess::Kind::Call, failure, &answer);
    out.failure = std::move(failure);
    out.answer = std::move(answer);
    return out;
}

Json CallStep::json(const StepLabel& label) const {
    Json line = Json::object();
    line["call"] = member;
    // A step that was read has an answer or a failure, not both; with both, writeFailure below
    // would replace this "expect".
    if (answer)
        line["expect"] = Json{{"returns", access_step::expectedJson(*answer)}};
    access_step::writeArguments(line, arguments.optional());
    access_step::writeFailure(line, failure.optional());
    writeLabel(line, label);
    return line;
}

Json CallStep::describe() {
    namespace schema = access_step::schema;
    return schema::step("call", schema::memberName(), schema::okFailsOrReturns(), schema::arguments());
}

} // namespace runner
