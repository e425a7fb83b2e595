#include "driver_object.h"

#include <algorithm>
#include <array>
#include <string>

namespace driver {

using automation::Variant;

namespace {

// A component's own error number reads as a number, a status as one.
std::string serverCode(std::int32_t code) {
    return "server code " + (code > 0 ? std::to_string(code) : automation::statusHex(code));
}

} // namespace

DriverObject::DriverObject(std::unique_ptr<automation::Dispatch> object) : object_(std::move(object)) {}

void DriverObject::put(std::string_view member, Variant value) {
    std::array<Variant, 1> args{std::move(value)};
    invoke(member, automation::invokePropertyPut, args, false);
}

Variant DriverObject::read(std::string_view member) {
    return invoke(member, automation::invokeMethod | automation::invokePropertyGet, {}, true);
}

Variant DriverObject::call(std::string_view member) {
    std::array<Variant, 1> args{Variant::omitted()};
    return invoke(member, automation::invokeMethod, args, true);
}

namespace {

template <typename Convert>
auto converted(std::string_view member, const Variant& answer, Convert convert) -> decltype(convert(answer)) {
    try {
        return convert(answer);
    } catch (const automation::Error& error) {
        throw automation::Error(error.status(),
                                "the answer of \"" + std::string(member) + "\" is unusable: " + error.what());
    }
}

} // namespace

std::int32_t DriverObject::callInt32(std::string_view member) {
    return converted(member, call(member), automation::toInt32);
}

std::int32_t DriverObject::readInt32(std::string_view member) {
    return converted(member, read(member), automation::toInt32);
}

std::int64_t DriverObject::readInt64(std::string_view member) {
    return converted(member, read(member), automation::toInt64);
}

std::u16string DriverObject::readText(std::string_view member) {
    return converted(member, read(member), automation::toText);
}

Variant DriverObject::invoke(std::string_view member, std::uint32_t flags, std::span<Variant> args,
                             bool wantResult) {
    // Member names are short ASCII words; widening them on the stack keeps a
    // heap allocation out of every access.
    std::array<char16_t, 64> buffer;
    std::u16string longName;
    std::u16string_view name;
    if (member.size() <= buffer.size()) {
        std::copy(member.begin(), member.end(), buffer.begin());
        name = std::u16string_view(buffer.data(), member.size());
    } else {
        longName.assign(member.begin(), member.end());
        name = longName;
    }
    automation::DispId id = 0;
    if (const auto status = object_->lookup(name, id); automation::failed(status)) {
        throw automation::Error(status, "the driver has no member \"" + std::string(member) + "\" (" +
                                            automation::statusHex(status) + ")");
    }
    Variant result;
    automation::ExceptionInfo exception;
    const auto status = object_->invoke(id, flags, args, wantResult ? &result : nullptr, exception);
    if (automation::failed(status)) {
        std::string message =
            "call of \"" + std::string(member) + "\" failed: " + automation::statusHex(status);
        if (const auto name = automation::statusName(status); !name.empty())
            message += " " + name;
        if (!exception.description.empty())
            message += ": " + automation::toUtf8(exception.description);
        else if (status == automation::status::exception && exception.code != 0)
            message += ": " + serverCode(exception.code);
        throw CallFailure(status, message, exception.description);
    }
    return result;
}

std::u16string operatorText(const std::exception& failure) {
    if (const auto* call = dynamic_cast<const CallFailure*>(&failure); call && !call->description().empty())
        return call->description();
    return u"Внешняя компонента не смогла выполнить запрос.";
}

} // namespace driver
