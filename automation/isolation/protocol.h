#pragma once
// The channel between the bench and the component host (drvtest-host): a
// binary, versioned, length-checked protocol of requests and answers, one
// answer per request, in order. Pure encoding and decoding, no I/O: both
// sides check everything they read and treat anything malformed as a failure
// of the other side, never as data.
//
// A frame is a 12-byte header, then `length` bytes of payload:
//
//     u16 version   (protocol::version)
//     u16 type      (protocol::Type)
//     u32 sequence  (a request's number; its answer carries the same)
//     u32 length    (of the payload, at most protocol::maxPayload)
//
// All numbers little-endian. Inside a payload:
//     text16 = u32 count, then count UTF-16 code units
//     text8  = u32 count, then count bytes (UTF-8)
//     value  = u16 vt (an ABI kind, | VT_BYREF for a by-reference argument),
//              then by kind: I2 i16, I4 i32, UI1 u8, I8 i64, R8 f64,
//              CY i64 (ten-thousandths), DATE f64 (days), BOOL u8 (0 or 1),
//              ERROR i32, STR text16, EMPTY and NULL nothing; EMPTY, NULL and
//              ERROR are never by reference. (A side that does not know a
//              kind refuses the message as malformed, so the kinds could be
//              added without a new version.)
//
// Requests and their answers:
//     create   text8 module, text8 progId      -> created   i32 status, text8 message
//     progIds  text8 module                    -> progIdList i32 status, text8 message,
//                                                            u32 count, count x text8
//     lookup   text16 name                     -> lookedUp  i32 status
//     invoke   text16 name (automation::defaultMemberName: the default member,
//              invoked by its id without a lookup), u32 flags,
//                                              -> invoked   i32 status, value result,
//              u8 wantResult, u32 count,                    u32 count, count x value (by-reference
//              count x value                                values after the call), i32 code,
//                                                           text16 source, text16 description
//     ping     any bytes                       -> pong      the same bytes
//     owner    u64 window (the bench's main    -> ownerTaken i32 status, text8 message
//              window's native id; 0: none)
//              The host makes the window known to the component in its
//              process as the owner of the windows the component shows
//              (automation/owner_window.h); a window that is none is the
//              answer's failure, and the host serves on without an owner.
// and, for any request the host cannot read: refused text8 reason.

#include "automation/dispatch.h"
#include "automation/variant.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace automation::protocol {

inline constexpr std::uint16_t version = 1;
inline constexpr std::size_t headerSize = 12;
// A payload larger than this is refused: a text of 32 million characters.
inline constexpr std::uint32_t maxPayload = 64u << 20;
// At most this many arguments in one call.
inline constexpr std::uint32_t maxArgs = 64;

enum class Type : std::uint16_t {
    create = 1,
    progIds = 2,
    lookup = 3,
    invoke = 4,
    ping = 5,
    owner = 6,
    created = 0x81,
    progIdList = 0x82,
    lookedUp = 0x83,
    invoked = 0x84,
    pong = 0x85,
    ownerTaken = 0x86,
    refused = 0x8F,
};

// The answer type of a request type.
Type answerTo(Type request);

struct Header {
    std::uint16_t version = protocol::version;
    Type type = Type::ping;
    std::uint32_t sequence = 0;
    std::uint32_t length = 0;
};

// Reads a header; nullopt and `problem` set when it is not one this side can
// take (another version, a type it does not know, a payload too large).
std::optional<Header> readHeader(std::span<const unsigned char> bytes, std::string& problem);

// ---- Writing ----------------------------------------------------------------

// Appends one frame to a buffer that is reused from call to call.
class Writer {
public:
    explicit Writer(std::vector<unsigned char>& out) : out_(out) {}
    // Starts a frame (the buffer is emptied first).
    void begin(Type type, std::uint32_t sequence);
    // Sets the header's length; false when the payload is too large.
    bool finish();

    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v);
    void u32(std::uint32_t v);
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void i64(std::int64_t v);
    void u64(std::uint64_t v) { i64(static_cast<std::int64_t>(v)); }
    void f64(double v);
    void text16(std::u16string_view text);
    void text8(std::string_view text);
    // A plain value as itself; a by-reference one as its kind with the
    // by-reference flag and the value it points at (which must be there).
    void value(const Variant& v);

private:
    void plain(const std::monostate&);
    void plain(const Null&);
    void plain(const std::int32_t& v);
    void plain(const std::uint8_t& v);
    void plain(const std::int16_t& v);
    void plain(const std::int64_t& v);
    void plain(const double& v);
    void plain(const bool& v);
    void plain(const ErrorCode& v);
    void plain(const Currency& v);
    void plain(const Date& v);
    void plain(const std::u16string& v);

    std::vector<unsigned char>& out_;
};

// ---- Reading ----------------------------------------------------------------

// Reads a payload front to back. Every read checks that the bytes are there;
// after the first failure every read fails and problem() tells the first.
class Reader {
public:
    explicit Reader(std::span<const unsigned char> payload) : data_(payload) {}

    bool u8(std::uint8_t& v);
    bool u16(std::uint16_t& v);
    bool u32(std::uint32_t& v);
    bool i32(std::int32_t& v);
    bool i64(std::int64_t& v);
    bool u64(std::uint64_t& v);
    bool f64(double& v);
    bool text16(std::u16string& text);
    bool text8(std::string& text);
    // A plain value into `out`; `vt` gets the kind as sent, with the
    // by-reference flag. Refuses an unknown kind, a boolean other than 0 or
    // 1, and a by-reference flag where `byRefAllowed` is false.
    bool value(std::uint16_t& vt, Variant& out, bool byRefAllowed);
    // Whether every byte was read; a payload with bytes left over is malformed.
    bool atEnd();

    bool ok() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }
    bool fail(std::string problem);

private:
    bool take(void* out, std::size_t size, const char* what);

    std::span<const unsigned char> data_;
    std::size_t at_ = 0;
    std::string problem_;
};

// ---- Messages -----------------------------------------------------------------

struct InvokeAnswer {
    Status status = status::ok;
    std::uint16_t resultVt = 0;
    Variant result;
    std::vector<Variant> after; // the by-reference arguments' values after the call
    ExceptionInfo exception;
};

// The owner request: the bench's window, 0 for none.
void writeOwner(Writer& writer, std::uint64_t window);
bool readOwner(Reader& reader, std::uint64_t& window);

// Its answer: whether the host could take the window, and why not.
struct OwnerAnswer {
    Status status = status::ok;
    std::string message;
};
void writeOwnerAnswer(Writer& writer, const OwnerAnswer& answer);
bool readOwnerAnswer(Reader& reader, OwnerAnswer& answer);

// The invoke answer, read into `answer` (whose buffers are reused). False
// with reader.problem() when malformed.
bool readInvokeAnswer(Reader& reader, InvokeAnswer& answer);
void writeInvokeAnswer(Writer& writer, const InvokeAnswer& answer);

} // namespace automation::protocol
