#pragma once
// Helpers for writing a component module in C++ on top of the C ABI in
// <drvtest/component_abi.h>, so that a component deals in
// automation::Variant and plain C++ callables instead of raw dt_variant.
//
// A minimal module:
//
//     class Clock : public component::MemberTableObject {
//     public:
//         Clock() {
//             setMembers({
//                 {.name = "Hour", .get = [this] { return automation::Variant(hour_); },
//                  .put = [this](component::Param& p) { hour_ = automation::toInt32(p.value()); }},
//                 {.name = "Tick", .call = [this](std::span<component::Param>) {
//                      ++hour_;
//                      return automation::Variant(std::int32_t{0});
//                  }},
//             });
//         }
//     private:
//         std::int32_t hour_ = 0;
//     };
//     std::unique_ptr<component::Object> makeClock() { return std::make_unique<Clock>(); }
//     DRVTEST_COMPONENT_MODULE({"Demo.Clock", &makeClock})
//
// Link the module with the `component_support` target and build it with
// hidden symbol visibility; the macro exports only the entry point.
//
// Errors inside member code are reported by throwing:
//  - automation::Error(status, text) gives that status to the caller (with
//    status::exception the text becomes the exception description);
//  - component::Exception gives DISP_E_EXCEPTION with its code, source and
//    description;
//  - any other std::exception gives DISP_E_EXCEPTION with what() (UTF-8) as
//    the description; std::bad_alloc gives E_OUTOFMEMORY.
// Conversions (automation::toInt32, toText, ...) already throw the right
// type-mismatch and overflow statuses.

#include <drvtest/component_abi.h>

#include "automation/variant.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace component {

// ---- Text with the host's allocator --------------------------------------

// The host table received by the module entry (set by DRVTEST_COMPONENT_MODULE
// through moduleEntry). Throws automation::Error(status::fail) before that.
const dt_host& host();
void setHost(const dt_host* host);

// A new dt_str made with the host's allocator; throws automation::Error
// (status::outOfMemory) when the host has no memory.
dt_str makeStr(std::u16string_view text);
std::u16string strText(const dt_str text);

// ---- Values ---------------------------------------------------------------

// The plain value of a dt_variant; a by-reference one is read through its
// pointer. Throws automation::Error(status::typeMismatch) for a kind this ABI
// does not define and status::invalidArg for a null reference.
automation::Variant fromDt(const dt_variant& value);

// Fills `out` (assumed empty) with a plain value; text is made with the host's
// allocator. By-reference values cannot be results: status::typeMismatch.
void toDt(const automation::Variant& value, dt_variant& out);

// Stores `value`, converted to the target's kind, into the variable that a
// by-reference argument points at (replacing a by-reference text with a new
// host string). Throws status::typeMismatch for a by-value argument, and the
// conversion's status when the value does not convert.
void writeBack(dt_variant& arg, const automation::Variant& value);

// Fills an exception record; the host frees the texts.
void fillException(dt_exception& exc, std::int32_t code, std::u16string_view source,
                   std::u16string_view description);

// Thrown by member code to fail a call with DISP_E_EXCEPTION.
class Exception : public std::runtime_error {
public:
    explicit Exception(std::u16string description, std::int32_t code = 0, std::u16string source = {});
    std::int32_t code() const { return code_; }
    const std::u16string& source() const { return source_; }
    const std::u16string& description() const { return description_; }

private:
    std::int32_t code_;
    std::u16string source_;
    std::u16string description_;
};

// ---- Objects --------------------------------------------------------------

// One argument of a call, as the component sees it.
class Param {
public:
    explicit Param(dt_variant& raw);
    // The kind sent, with DT_VT_BYREF for a by-reference argument.
    std::uint16_t vt() const { return raw_->vt; }
    bool isByRef() const { return (raw_->vt & DT_VT_BYREF) != 0; }
    // The omitted-argument marker (VT_ERROR DISP_E_PARAMNOTFOUND).
    bool isOmitted() const;
    // The plain value (read through the reference for a by-reference one).
    const automation::Variant& value() const { return value_; }
    // Changes the caller's variable; see component::writeBack.
    void writeBack(const automation::Variant& value);

private:
    dt_variant* raw_;
    automation::Variant value_;
};

// A dt_object implemented in C++: reference counting and the translation of
// C++ exceptions into statuses. Subclasses name members and run them.
class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // The C face of the object, as handed to the host. It holds the one
    // reference the object starts with.
    dt_object* handle() { return &handle_; }

    // The object's members, case-insensitively: an id, or nothing for
    // DISP_E_UNKNOWNNAME.
    virtual std::optional<dt_dispid> findMember(std::u16string_view name) = 0;
    // Runs a member. `args` are in natural order; for a property put there
    // is exactly one, the new value. Returns the result (ignored when the
    // caller wants none).
    virtual automation::Variant invokeMember(dt_dispid id, std::uint32_t flags, std::span<Param> args) = 0;

private:
    struct Handle : dt_object {
        Object* owner;
    };
    Handle handle_;
    std::atomic<std::uint32_t> references_{1};
    friend struct ObjectCalls;
};

// One member of a MemberTableObject. Fill what the member supports:
//  - get: a property read (DISPATCH_PROPERTYGET, no arguments);
//  - put: a property put, given the one new value;
//  - call: a method (DISPATCH_METHOD), given its arguments with trailing
//    omitted ones dropped, whose count must lie in [minArgs, maxArgs].
// A read of a member without `get` but with `call` runs the method, as the
// platform does for DISPATCH_METHOD|DISPATCH_PROPERTYGET.
struct Member {
    std::string name;
    std::function<automation::Variant()> get{};
    std::function<void(Param&)> put{};
    std::function<automation::Variant(std::span<Param>)> call{};
    std::size_t minArgs = 0;
    std::size_t maxArgs = 0;
};

// An object over a fixed table of members with case-insensitive (ASCII)
// lookup and the platform's statuses: DISP_E_UNKNOWNNAME for a name not in the
// table, DISP_E_MEMBERNOTFOUND for an access the member does not support,
// DISP_E_BADPARAMCOUNT for a wrong number of arguments.
class MemberTableObject : public Object {
public:
    MemberTableObject() = default;
    explicit MemberTableObject(std::vector<Member> members);

    // Looks the name up by the hash of its folded form, so that every member
    // costs the same to find however long the table is.
    std::optional<dt_dispid> findMember(std::u16string_view name) override;
    automation::Variant invokeMember(dt_dispid id, std::uint32_t flags, std::span<Param> args) override;

protected:
    void setMembers(std::vector<Member> members);

private:
    std::vector<Member> members_;
    // Folded-name hash and id, sorted by hash: a few comparisons find a name
    // among any number of members, with no allocation and no division.
    std::vector<std::pair<std::uint64_t, dt_dispid>> byName_;
};

// ASCII case-insensitive equality of a UTF-16 name and an ASCII name.
bool sameName(std::u16string_view a, std::string_view b);

// A hash of a name with ASCII letters folded to lower case, equal for names
// that sameName calls equal (an ASCII name's bytes are its code units).
std::uint64_t foldedNameHash(std::u16string_view name);
std::uint64_t foldedNameHash(std::string_view name);

// ---- Module entry ---------------------------------------------------------

struct Factory {
    const char* progId;
    std::unique_ptr<Object> (*create)();
};

// What the exported entry point does: checks the host's ABI version, keeps
// the host table, and describes the module by its factories (which must stay
// valid for the module's lifetime). Returns null for a host of another ABI
// version.
const dt_module* moduleEntry(const dt_host* host, std::span<const Factory> factories);

} // namespace component

// Defines the module's exported entry point for a list of
// {"ProgID", &factoryFunction} pairs.
#define DRVTEST_COMPONENT_MODULE(...)                                                                        \
    extern "C" DT_EXPORT const dt_module* drvtest_module_entry(const dt_host* host) {                        \
        static const ::component::Factory factories[] = {__VA_ARGS__};                                       \
        return ::component::moduleEntry(host, factories);                                                    \
    }
