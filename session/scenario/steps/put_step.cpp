#include "put_step.h"

#include "access_step.h"

namespace runner {

MemberAccess PutStep::access() const {
    return {.kind = MemberAccess::Kind::Put,
            .member = member,
            .value = value.optional(),
            .answer = std::nullopt,
            .arguments = std::nullopt,
            .failure = failure.optional()};
}

PutStep PutStep::read(const Place& place, const Json& step) {
    PutStep out;
    const Place putPlace = place.at("\"put\"");
    const auto [member, given] =
        access_step::onlyMember(putPlace, step["put"], "an object of one member and the value to put");
    out.member = member;
    out.value = access_step::putValue(putPlace.at(member), *given);
    const Place at = access_step::memberPlace(place, MemberAccess::Kind::Put, out.member);
    std::optional<std::string> failure;
    access_step::readExpectation(at, step, MemberAccess::Kind::Put, failure, nullptr);
    out.failure = std::move(failure);
    return out;
}

Json PutStep::json(const StepLabel& label) const {
    Json line = Json::object();
    line["put"] = Json{{member, access_step::putJson(*value)}};
    access_step::writeFailure(line, failure.optional());
    writeLabel(line, label);
    return line;
}

Json PutStep::describe() {
    namespace schema = access_step::schema;
    return schema::step("put", schema::oneMember(schema::putValue()), schema::okOrFails());
}

} // namespace runner
