#pragma once
// The control surface of the scripted component: tests set its answers and
// failures and read back every call it received. The module exports it as
// `extern "C" scripted::Control* drvtest_scripted_control()`; all objects of
// the module share this one state.

#include "automation/status.h"
#include "automation/variant.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace scripted {

struct Arg {
    std::uint16_t vt;          // incl. 0x4000 when by reference
    automation::Variant value; // the plain value seen on entry
};

struct Call {
    std::string member; // as looked up
    std::uint32_t flags;
    std::vector<Arg> args;
    bool isPut;
};

class Control {
public:
    virtual ~Control() = default;
    virtual void reset() = 0; // forget answers, failures, calls, property values
    // Value answered by a read or a method call of the member (by name, case-insensitive).
    virtual void setResult(const std::string& member, automation::Variant value) = 0;
    // Name lookup of the member fails with DISP_E_UNKNOWNNAME.
    virtual void failLookup(const std::string& member) = 0;
    // The occurrence-th (1-based; 0 = every) invoke of the member fails with `status`; with
    // DISP_E_EXCEPTION it carries `description` and the component's own error number `code`.
    virtual void failInvoke(const std::string& member, automation::Status status,
                            std::u16string description = {}, int occurrence = 0, std::int32_t code = 0) = 0;
    // An invoke of this member whose first argument is a variable (a put by reference, or a method
    // call) writes `value` back into it. The write happens before a failure set with failInvoke, as
    // a real component may change the variable and still fail.
    virtual void setWriteBack(const std::string& member, automation::Variant value) = 0;
    // An invoke of this member writes values[i] into its (i+1)-th argument when that one is a
    // variable, converted to the variable's kind (an empty value leaves that argument alone).
    virtual void setWriteBacks(const std::string& member, std::vector<automation::Variant> values) = 0;
    // Every invoke of the member runs `action` before it answers, the way a
    // slow device keeps the caller waiting (a test posts input meanwhile).
    virtual void setDuringCall(const std::string& member, std::function<void()> action) = 0;
    virtual std::vector<Call> calls() const = 0;          // in order, lookups excluded
    virtual std::vector<std::string> lookups() const = 0; // every looked-up name, in order
    // Objects created and not yet released, so tests can see that the host lets go.
    virtual int liveObjects() const = 0;
};

} // namespace scripted

// The name under which the module exports its control function.
#define DRVTEST_SCRIPTED_CONTROL_NAME "drvtest_scripted_control"
