#include "call_step.h"

#include "access_step.h"

namespace runner {

MemberAccess CallStep::access() const {
    return {.kind = MemberAccess::Kind::Call,
            .member = member,
            .value = std::nullopt,
            .answer = answer,
            .arguments = arguments,
            .failure = failure};
}

CallStep CallStep::read(const Place& place, const Json& step) {
    CallStep out;
    const Place callPlace = place.at("\"call\"");
    if (!step["call"].is_string())
        wrongKind(callPlace, "a method name", step["call"]);
    out.member = access_step::memberName(callPlace, step["call"].get<std::string>());
    const Place at = access_step::memberPlace(place, MemberAccess::Kind::Call, out.member);
    out.arguments = access_step::readArguments(at, step);
    access_step::readExpectation(at, step, MemberAccess::Kind::Call, out.failure, &out.answer);
    return out;
}

Json CallStep::json(const StepLabel& label) const {
    Json line = Json::object();
    line["call"] = member;
    if (answer)
        line["expect"] = Json{{"returns", access_step::expectedJson(*answer)}};
    access_step::writeArguments(line, arguments);
    access_step::writeFailure(line, failure);
    writeLabel(line, label);
    return line;
}

Json CallStep::describe() {
    namespace schema = access_step::schema;
    return schema::step("call", schema::memberName(), schema::okFailsOrReturns(), schema::arguments());
}

} // namespace runner
