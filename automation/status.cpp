/*
 * Turns status codes into text for messages and traces, as a symbolic name where one is known and
 * as hexadecimal digits for any code.
 */
#include "automation/status.h"

#include <array>
#include <cstdio>
#include <utility>

namespace automation {

std::string statusName(Status s) {
    // A code added to status.h needs a row here and a larger count, or its name comes back empty.
    static constexpr std::array<std::pair<Status, const char*>, 15> names{{
        {status::ok, "S_OK"},
        {status::fail, "E_FAIL"},
        {status::invalidArg, "E_INVALIDARG"},
        {status::outOfMemory, "E_OUTOFMEMORY"},
        {status::memberNotFound, "DISP_E_MEMBERNOTFOUND"},
        {status::paramNotFound, "DISP_E_PARAMNOTFOUND"},
        {status::typeMismatch, "DISP_E_TYPEMISMATCH"},
        {status::unknownName, "DISP_E_UNKNOWNNAME"},
        {status::exception, "DISP_E_EXCEPTION"},
        {status::overflow, "DISP_E_OVERFLOW"},
        {status::badParamCount, "DISP_E_BADPARAMCOUNT"},
        {status::classNotRegistered, "REGDB_E_CLASSNOTREG"},
        {status::invalidClassString, "CO_E_CLASSSTRING"},
        {status::callFailed, "RPC_S_CALL_FAILED"},
        {status::disconnected, "RPC_E_DISCONNECTED"},
    }};
    for (const auto& [code, name] : names) {
        if (code == s) {
            return name;
        }
    }
    return {};
}

std::string statusHex(Status s) {
    char text[16];
    // The step through uint32_t shows the bit pattern of a negative code: -2147467259 prints as
    // 0x80004005.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(static_cast<std::uint32_t>(s)));
    return text;
}

} // namespace automation
