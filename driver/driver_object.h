#pragma once

#include "automation/dispatch.h"
#include "automation/error.h"
#include "automation/variant.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace driver {

// The member name that stands for an object's default member (the
// platform's DISPID_VALUE), which is invoked without a name lookup.
inline constexpr std::string_view defaultMember = "(default)";

// The ProgID under which the driver component is registered.
inline constexpr const char* driverProgId = "AddIn.tarvik_v2019y";

// Why `text` cannot be a ProgID to create (empty when it can): 1 to 39
// ASCII letters, digits, dots and underscores, starting with a letter, as
// the platform's ProgIDs are. Checked before the text reaches a registry or
// the platform's class lookup.
std::string progIdProblem(std::string_view text);

// A member access the component refused: what() is the technical text; the
// component's own description (empty when it gave none) is kept apart, since
// that is what the operator is shown.
class CallFailure : public automation::Error {
public:
    CallFailure(automation::Status status, const std::string& message, std::u16string description)
        : automation::Error(status, message), description_(std::move(description)) {}
    const std::u16string& description() const { return description_; }

private:
    std::u16string description_;
};

// What the operator reads about a failed driver access: the component's
// description, or a Russian sentence when it gave none.
std::u16string operatorText(const std::exception& failure);

// The driver component's object, reached only by late binding: every access
// looks the member name up again, then invokes it. Every failure (unknown
// name, failed invoke, a result that does not convert) throws
// automation::Error whose message names the member and carries the
// component's description.
class DriverObject {
public:
    explicit DriverObject(std::unique_ptr<automation::Dispatch> object);

    // Property put. A by-reference Variant (Variant::byRef) is put by reference:
    // the component may change the caller's variable.
    void put(std::string_view member, automation::Variant value);
    // Property read (method or property get, no arguments).
    automation::Variant read(std::string_view member);
    // Property read with arguments (an indexed property: Item("key")).
    automation::Variant read(std::string_view member, std::span<automation::Variant> args);
    // Method call with the one omitted argument.
    automation::Variant call(std::string_view member);
    // Method call with these arguments, in order (by-reference ones may be
    // changed by the component).
    automation::Variant call(std::string_view member, std::span<automation::Variant> args);

    // The answer converted; a failed conversion names the member too.
    std::int32_t callInt32(std::string_view member);
    std::int32_t readInt32(std::string_view member);
    std::int64_t readInt64(std::string_view member);
    std::u16string readText(std::string_view member);

private:
    // A property read, its answer converted by convert.
    template <typename Convert> auto readConverted(std::string_view member, Convert convert);
    // Stores the answer in *result when one is wanted. A member is looked up
    // by its name; the default member (ByName false) is invoked by its id:
    // apart, so that the accesses by name pay nothing for it.
    template <bool ByName = true>
    void invoke(std::string_view member, std::uint32_t flags, std::span<automation::Variant> args,
                automation::Variant* result);
    // The same for a member that may be the default member (the runner's
    // member steps).
    void invokeAny(std::string_view member, std::uint32_t flags, std::span<automation::Variant> args,
                   automation::Variant* result);

    std::unique_ptr<automation::Dispatch> object_;
    automation::ExceptionInfo exception_;
};

} // namespace driver
