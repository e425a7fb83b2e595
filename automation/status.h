#pragma once

#include <cstdint>
#include <string>

namespace automation {

// Status codes of automation calls, with the platform's HRESULT numbers so that
// a trace or a message reads the same on every backend.
using Status = std::int32_t;

namespace status {
inline constexpr Status ok = 0;
inline constexpr Status fail = static_cast<Status>(0x80004005u);
inline constexpr Status invalidArg = static_cast<Status>(0x80070057u);
inline constexpr Status outOfMemory = static_cast<Status>(0x8007000Eu);
inline constexpr Status memberNotFound = static_cast<Status>(0x80020003u);
inline constexpr Status paramNotFound = static_cast<Status>(0x80020004u);
inline constexpr Status typeMismatch = static_cast<Status>(0x80020005u);
inline constexpr Status unknownName = static_cast<Status>(0x80020006u);
inline constexpr Status exception = static_cast<Status>(0x80020009u);
inline constexpr Status overflow = static_cast<Status>(0x8002000Au);
inline constexpr Status badParamCount = static_cast<Status>(0x8002000Eu);
inline constexpr Status classNotRegistered = static_cast<Status>(0x80040154u);
inline constexpr Status invalidClassString = static_cast<Status>(0x800401F3u);
// The component's process ended (or was ended) during the call: the platform's
// RPC_S_CALL_FAILED, as for a COM local server that died inside a call.
inline constexpr Status callFailed = static_cast<Status>(0x800706BEu);
// The component's process had ended before the call: RPC_E_DISCONNECTED.
inline constexpr Status disconnected = static_cast<Status>(0x80010108u);
} // namespace status

// Whether a status says that the component is gone: no call reaches it any more.
inline bool componentGone(Status s) {
    return s == status::callFailed || s == status::disconnected;
}

inline bool failed(Status s) {
    return s < 0;
}

// Symbolic name of a known status ("DISP_E_UNKNOWNNAME"), or an empty string.
std::string statusName(Status s);

// "0x80020006" style text.
std::string statusHex(Status s);

} // namespace automation
