#include "driver_object.h"

#include "automation/visible_text.h"

#include <array>
#include <memory>
#include <string>

namespace driver {

using automation::Variant;

namespace {

// A component's own error number reads as a number, a status as one.
std::string serverCode(std::int32_t code) {
    return "server code " + (code > 0 ? std::to_string(code) : automation::statusHex(code));
}

// Widens a member name (ASCII) into wide, eight characters a step: a block
// of fixed length is one vector instruction, and widening one character a
// step was a fifth of the driver layer's cost. Through locals: a char may
// alias anything, so the loop would otherwise reload the view on every step.
void widen(std::string_view member, char16_t* wide) {
    const char* narrow = member.data();
    const std::size_t length = member.size();
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        for (std::size_t j = 0; j < 8; ++j) {
            wide[i + j] = static_cast<unsigned char>(narrow[i + j]);
        }
    }
    for (; i < length; ++i) {
        wide[i] = static_cast<unsigned char>(narrow[i]);
    }
}

} // namespace

std::string progIdProblem(std::string_view text) {
    constexpr std::size_t longest = 39;
    if (text.empty())
        return "a ProgID is 1 to 39 characters long, not empty";
    if (text.size() > longest)
        return "\"" + automation::visibleText(text.substr(0, 60)) + (text.size() > 60 ? "..." : "") +
               "\" is " + std::to_string(text.size()) + " characters long; a ProgID is at most 39";
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!isLetter(text.front()))
        return "\"" + automation::visibleText(text) + "\" does not start with a letter, as a ProgID does";
    for (const char c : text) {
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '.' && c != '_')
            return "\"" + automation::visibleText(text) +
                   "\" holds a character a ProgID does not have (it has ASCII letters, digits, dots and "
                   "underscores)";
    }
    return {};
}

DriverObject::DriverObject(std::unique_ptr<automation::Dispatch> object) : object_(std::move(object)) {}

void DriverObject::put(std::string_view member, Variant value) {
    invoke(member, automation::invokePropertyPut, std::span(&value, 1), nullptr);
}

Variant DriverObject::read(std::string_view member) {
    return read(member, {});
}

Variant DriverObject::read(std::string_view member, std::span<Variant> args) {
    Variant result;
    invokeAny(member, automation::invokeMethod | automation::invokePropertyGet, args, &result);
    return result;
}

Variant DriverObject::call(std::string_view member) {
    Variant omitted = Variant::omitted();
    Variant result;
    invoke(member, automation::invokeMethod, std::span(&omitted, 1), &result);
    return result;
}

Variant DriverObject::call(std::string_view member, std::span<Variant> args) {
    Variant result;
    invokeAny(member, automation::invokeMethod, args, &result);
    return result;
}

void DriverObject::invokeAny(std::string_view member, std::uint32_t flags, std::span<Variant> args,
                             Variant* result) {
    if (member == defaultMember)
        invoke<false>(member, flags, args, result);
    else
        invoke(member, flags, args, result);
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
    return converted(member, call(member), [](const Variant& v) { return automation::toInt32(v); });
}

// The typed reads convert the answer where it was stored: a read is the
// most frequent access, and each layer between costs as much as the
// conversion itself.
template <typename Convert> auto DriverObject::readConverted(std::string_view member, Convert convert) {
    Variant answer;
    invoke(member, automation::invokeMethod | automation::invokePropertyGet, {}, &answer);
    return converted(member, answer, convert);
}

std::int32_t DriverObject::readInt32(std::string_view member) {
    return readConverted(member, [](const Variant& v) { return automation::toInt32(v); });
}

std::int64_t DriverObject::readInt64(std::string_view member) {
    return readConverted(member, [](const Variant& v) { return automation::toInt64(v); });
}

std::u16string DriverObject::readText(std::string_view member) {
    return readConverted(member, [](const Variant& v) { return automation::toText(v); });
}

template <bool ByName>
void DriverObject::invoke(std::string_view member, std::uint32_t flags, std::span<Variant> args,
                          Variant* result) {
    automation::DispId id = automation::defaultMemberId;
    if constexpr (ByName) {
        // Member names are short ASCII words; widening them on the stack keeps a
        // heap allocation out of every access.
        std::array<char16_t, 64> buffer;
        std::unique_ptr<char16_t[]> longName;
        char16_t* wide = buffer.data();
        if (member.size() > buffer.size()) {
            longName = std::make_unique_for_overwrite<char16_t[]>(member.size());
            wide = longName.get();
        }
        widen(member, wide);
        const std::u16string_view name(wide, member.size());
        if (const auto status = object_->lookup(name, id); automation::failed(status)) {
            throw automation::Error(status, "the driver has no member \"" + std::string(member) + "\" (" +
                                                automation::statusHex(status) + ")");
        }
    }
    // One record for every access, emptied rather than made anew.
    automation::ExceptionInfo& exception = exception_;
    exception.code = 0;
    exception.source.clear();
    exception.description.clear();
    const auto status = object_->invoke(id, flags, args, result, exception);
    if (automation::failed(status)) {
        std::string message =
            "call of \"" + std::string(member) + "\" failed: " + automation::statusHex(status);
        if (const auto name = automation::statusName(status); !name.empty())
            message += " " + name;
        // The technical account goes to standard error and into logs: a
        // component's control characters (a NUL, escape sequences) are shown,
        // not obeyed.
        if (!exception.description.empty())
            message += ": " + automation::visibleText(automation::toUtf8(exception.description));
        else if (status == automation::status::exception && exception.code != 0)
            message += ": " + serverCode(exception.code);
        throw CallFailure(status, message, exception.description);
    }
}

std::u16string operatorText(const std::exception& failure) {
    if (const auto* call = dynamic_cast<const CallFailure*>(&failure); call && !call->description().empty())
        return call->description();
    return u"Внешняя компонента не смогла выполнить запрос.";
}

} // namespace driver
