#include "read_step.h"

#include "access_step.h"

namespace runner {

MemberAccess ReadStep::access() const {
    return {.kind = MemberAccess::Kind::Read,
            .member = member,
            .value = std::nullopt,
            .answer = answer.optional(),
            .arguments = arguments.optional(),
            .failure = failure.optional()};
}

ReadStep ReadStep::read(const Place& place, const Json& step) {
    ReadStep out;
    const Place readPlace = place.at("\"read\"");
    const Json& read = step["read"];
    if (read.is_string()) {
        out.member = access_step::memberName(readPlace, read.get<std::string>());
    } else {
        const auto [member, expected] = access_step::onlyMember(
            readPlace, read, "a member name, or an object of one member and the value it must read");
        out.member = member;
        out.answer = access_step::expectedValue(readPlace.at(member), *expected);
    }
    const Place at = access_step::memberPlace(place, MemberAccess::Kind::Read, out.member);
    out.arguments = access_step::readArguments(at, step);
    std::optional<std::string> failure;
    access_step::readExpectation(at, step, MemberAccess::Kind::Read, failure, nullptr);
    out.failure = std::move(failure);
    return out;
}

Json ReadStep::json(const StepLabel& label) const {
    Json line = Json::object();
    line["read"] = answer ? Json{{member, access_step::expectedJson(*answer)}} : Json(member);
    access_step::writeArguments(line, arguments.optional());
    access_step::writeFailure(line, failure.optional());
    writeLabel(line, label);
    return line;
}

Json ReadStep::describe() {
    namespace schema = access_step::schema;
    return schema::step("read", byType("string", schema::memberName(), schema::oneMember(schema::answer())),
                        schema::okOrFails(), schema::arguments());
}

} // namespace runner
