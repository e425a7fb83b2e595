#pragma once

#include "status.h"
#include "variant.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace automation {

using DispId = std::int32_t;

// The default member (the platform's DISPID_VALUE), invoked by its id
// without a name lookup; the trace names it defaultMemberName.
inline constexpr DispId defaultMemberId = 0;
inline constexpr std::u16string_view defaultMemberName = u"(default)";

enum InvokeFlags : std::uint32_t {
    invokeMethod = 1,
    invokePropertyGet = 2,
    invokePropertyPut = 4,
};

// What a component reports with status::exception.
struct ExceptionInfo {
    std::int32_t code = 0;
    std::u16string source;
    std::u16string description;
};

// A late-bound automation object: look a member name up, then invoke it by
// id. Arguments are in natural order; a property put carries exactly one
// argument, the new value. By-reference arguments (Ref<T>) may be changed by
// the component; text put by reference is copied back only after a
// successful call.
class Dispatch {
public:
    virtual ~Dispatch() = default;

    virtual Status lookup(std::u16string_view name, DispId& id) = 0;
    virtual Status invoke(DispId id, std::uint32_t flags, std::span<Variant> args, Variant* result,
                          ExceptionInfo& exception) = 0;
};

} // namespace automation
