/*
 * Encodes and decodes the frames that the two sides of the channel exchange. A Writer fills a
 * caller's buffer in three steps: begin() lays down the header with an empty length, the field
 * writers append the payload, and finish() puts the real length in. On the receiving side
 * readHeader() judges the 12 header bytes first, then a Reader walks the payload with a position
 * that only moves forward and an error that sticks. The message functions at the end chain these
 * calls, so the write and read of one message must keep the same field order.
 */
#include "automation/isolation/protocol.h"

#include <bit>
#include <cstring>

namespace automation::protocol {

// Numbers are copied with memcpy in the machine's own byte order and never swapped, so a
// big-endian build would send different bytes.
static_assert(std::endian::native == std::endian::little, "the channel's numbers are little-endian");

namespace {

// Type has a fixed underlying type, so casting any 16-bit number to it is well defined. A type
// added to the enum must be listed here too, or readHeader() refuses its frames.
bool knownType(std::uint16_t type) {
    switch (static_cast<Type>(type)) {
    case Type::create:
    case Type::progIds:
    case Type::lookup:
    case Type::invoke:
    case Type::ping:
    case Type::owner:
    case Type::created:
    case Type::progIdList:
    case Type::lookedUp:
    case Type::invoked:
    case Type::pong:
    case Type::ownerTaken:
    case Type::refused:
        return true;
    }
    return false;
}

// The argument's type alone decides how many bytes go out: an int16_t adds two, a double eight.
// Passing a wider type by accident would shift every field after it.
template <class T> void append(std::vector<unsigned char>& out, T v) {
    unsigned char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    out.insert(out.end(), bytes, bytes + sizeof v);
}

} // namespace

// Each answer is its request's number with 0x80 added, for example invoke 4 and invoked 0x84. A
// value that is not a request, such as pong, yields refused.
Type answerTo(Type request) {
    switch (request) {
    case Type::create:
        return Type::created;
    case Type::progIds:
        return Type::progIdList;
    case Type::lookup:
        return Type::lookedUp;
    case Type::invoke:
        return Type::invoked;
    case Type::ping:
        return Type::pong;
    case Type::owner:
        return Type::ownerTaken;
    default:
        return Type::refused;
    }
}

std::optional<Header> readHeader(std::span<const unsigned char> bytes, std::string& problem) {
    if (bytes.size() < headerSize) {
        problem = "a frame header of " + std::to_string(bytes.size()) + " bytes";
        return std::nullopt;
    }
    Header header;
    std::uint16_t type = 0;
    std::memcpy(&header.version, bytes.data(), 2);
    std::memcpy(&type, bytes.data() + 2, 2);
    std::memcpy(&header.sequence, bytes.data() + 4, 4);
    std::memcpy(&header.length, bytes.data() + 8, 4);
    // The version is judged before type and length, since those fields need not mean the same in
    // another version.
    if (header.version != version) {
        problem = "protocol version " + std::to_string(header.version) + ", this side speaks version " +
                  std::to_string(version);
        return std::nullopt;
    }
    if (!knownType(type)) {
        problem = "a frame of unknown type " + std::to_string(type);
        return std::nullopt;
    }
    // Checked here so that a caller who sizes a buffer by header.length never asks for more than
    // 64 MiB.
    if (header.length > maxPayload) {
        problem = "a frame of " + std::to_string(header.length) + " bytes, more than the " +
                  std::to_string(maxPayload) + " allowed";
        return std::nullopt;
    }
    header.type = static_cast<Type>(type);
    return header;
}

// ---- Writer -------------------------------------------------------------------

void Writer::begin(Type type, std::uint32_t sequence) {
    out_.clear();
    u16(version);
    u16(static_cast<std::uint16_t>(type));
    u32(sequence);
    // A placeholder at bytes 8 to 11, overwritten by finish() once the payload's size is known.
    u32(0);
}

bool Writer::finish() {
    // Needs a begin() before it: with fewer than 12 bytes in the buffer this subtraction would
    // wrap around. A buffer of 20 bytes gives a length of 8.
    const std::size_t payload = out_.size() - headerSize;
    if (payload > maxPayload) {
        // The header still says length 0 here, so the frame must not be sent.
        return false;
    }
    const auto length = static_cast<std::uint32_t>(payload);
    std::memcpy(out_.data() + 8, &length, sizeof length);
    return true;
}

void Writer::u16(std::uint16_t v) {
    append(out_, v);
}

void Writer::u32(std::uint32_t v) {
    append(out_, v);
}

void Writer::i64(std::int64_t v) {
    append(out_, v);
}

void Writer::f64(double v) {
    append(out_, v);
}

// The count is in code units, not bytes: a text of 3 units writes the count 3 and then 6 bytes.
void Writer::text16(std::u16string_view text) {
    u32(static_cast<std::uint32_t>(text.size()));
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    out_.insert(out_.end(), bytes, bytes + text.size() * sizeof(char16_t));
}

void Writer::text8(std::string_view text) {
    u32(static_cast<std::uint32_t>(text.size()));
    out_.insert(out_.end(), text.begin(), text.end());
}

// Empty and Null have no payload; the kind that value() wrote before is their whole encoding.
void Writer::plain(const std::monostate&) {}
void Writer::plain(const Null&) {}
void Writer::plain(const std::int32_t& v) {
    i32(v);
}
void Writer::plain(const std::uint8_t& v) {
    u8(v);
}
void Writer::plain(const std::int16_t& v) {
    append(out_, v);
}
void Writer::plain(const std::int64_t& v) {
    i64(v);
}
void Writer::plain(const double& v) {
    f64(v);
}
// Sent as one byte, 0 or 1, the only two that Reader::value() accepts.
void Writer::plain(const bool& v) {
    u8(v ? 1 : 0);
}
void Writer::plain(const ErrorCode& v) {
    i32(v.code);
}
void Writer::plain(const Currency& v) {
    i64(v.units);
}
void Writer::plain(const Date& v) {
    f64(v.days);
}
void Writer::plain(const std::u16string& v) {
    text16(v);
}

void Writer::value(const Variant& v) {
    // The kind goes first because the reader picks the width of what follows by it.
    u16(v.vt());
    visitValue(v, [&](const auto& x) {
        // Only by-reference alternatives have a target member. The value behind it is sent, never
        // the pointer, which would mean nothing in another process.
        if constexpr (requires { x.target; }) {
            plain(*x.target);
        } else {
            plain(x);
        }
    });
}

// ---- Reader -------------------------------------------------------------------

bool Reader::fail(std::string problem) {
    // Keeps the first problem, as later ones merely follow from it. The text must not be empty,
    // since ok() takes an empty problem_ for success. Returning false lets callers write "return
    // fail(...)".
    if (problem_.empty()) {
        problem_ = std::move(problem);
    }
    return false;
}

bool Reader::take(void* out, std::size_t size, const char* what) {
    if (!ok()) {
        return false;
    }
    // at_ never exceeds the payload's size, so the subtraction cannot wrap, whereas at_ + size
    // could overflow. With 10 bytes and at_ at 8, a 32-bit read finds 2 bytes left and fails
    // without moving at_.
    if (data_.size() - at_ < size) {
        return fail(std::string("the payload ends inside ") + what + " at byte " + std::to_string(at_));
    }
    std::memcpy(out, data_.data() + at_, size);
    at_ += size;
    return true;
}

bool Reader::u8(std::uint8_t& v) {
    return take(&v, sizeof v, "a byte");
}

bool Reader::u16(std::uint16_t& v) {
    return take(&v, sizeof v, "a 16-bit number");
}

bool Reader::u32(std::uint32_t& v) {
    return take(&v, sizeof v, "a 32-bit number");
}

bool Reader::i32(std::int32_t& v) {
    return take(&v, sizeof v, "a 32-bit number");
}

bool Reader::i64(std::int64_t& v) {
    return take(&v, sizeof v, "a 64-bit number");
}

bool Reader::u64(std::uint64_t& v) {
    return take(&v, sizeof v, "a 64-bit number");
}

bool Reader::f64(double& v) {
    return take(&v, sizeof v, "a double");
}

bool Reader::text16(std::u16string& text) {
    std::uint32_t count = 0;
    if (!u32(count)) {
        return false;
    }
    // The count is checked before the resize, so a false one cannot cause a huge allocation.
    // Dividing the bytes left avoids overflow in a multiplication: 9 bytes hold 4 units, so a
    // count of 5 is refused.
    if ((data_.size() - at_) / sizeof(char16_t) < count) {
        return fail("a text of " + std::to_string(count) + " characters reaches past the payload's end");
    }
    text.resize(count);
    return take(text.data(), count * sizeof(char16_t), "a text");
}

bool Reader::text8(std::string& text) {
    std::uint32_t count = 0;
    if (!u32(count)) {
        return false;
    }
    // As in text16(), the count must fit the bytes left before any memory is taken for it.
    if (data_.size() - at_ < count) {
        return fail("a text of " + std::to_string(count) + " bytes reaches past the payload's end");
    }
    text.resize(count);
    return take(text.data(), count, "a text");
}

bool Reader::value(std::uint16_t& vt, Variant& out, bool byRefAllowed) {
    if (!u16(vt)) {
        return false;
    }
    const bool byRef = (vt & byRefFlag) != 0;
    if (byRef && !byRefAllowed) {
        return fail("a by-reference value (" + kindName(vt) + ") where only plain values go");
    }
    // The type of the first argument sets both the width read and the alternative stored in out.
    // out is assigned only after a full read, and the comma makes the expression true whatever was
    // assigned.
    const auto number = [&](auto v, const char* what) { return take(&v, sizeof v, what) && (out = v, true); };
    switch (static_cast<VarKind>(vt & ~byRefFlag)) {
    case VarKind::Empty:
        if (byRef) {
            break;
        }
        out = Variant();
        return true;
    case VarKind::Null:
        if (byRef) {
            break;
        }
        out = Null{};
        return true;
    case VarKind::Int16:
        return number(std::int16_t{0}, "a 16-bit number");
    case VarKind::Int32:
        return number(std::int32_t{0}, "a 32-bit number");
    case VarKind::Byte:
        return number(std::uint8_t{0}, "a byte");
    case VarKind::Int64:
        return number(std::int64_t{0}, "a 64-bit number");
    case VarKind::Double:
        return number(0.0, "a double");
    case VarKind::Currency: {
        std::int64_t v = 0;
        return i64(v) && (out = Currency{v}, true);
    }
    case VarKind::Date: {
        double v = 0;
        return f64(v) && (out = Date{v}, true);
    }
    case VarKind::Bool: {
        std::uint8_t v = 0;
        if (!u8(v)) {
            return false;
        }
        // Any other byte is malformed rather than taken as true, so each boolean has exactly one
        // encoding.
        if (v > 1) {
            return fail("a boolean of " + std::to_string(v));
        }
        out = v == 1;
        return true;
    }
    case VarKind::Error: {
        if (byRef) {
            break;
        }
        std::int32_t v = 0;
        return i32(v) && (out = ErrorCode{v}, true);
    }
    case VarKind::Text: {
        // A text result reuses the string the variant holds already.
        if (auto* text = std::get_if<std::u16string>(&out.storage())) {
            return text16(*text);
        }
        std::u16string text;
        if (!text16(text)) {
            return false;
        }
        out = std::move(text);
        return true;
    }
    }
    // Reached by kinds without a case, and by Empty, Null and Error with the by-reference flag,
    // which leave the switch through break.
    return fail("a value of unknown kind " + kindName(vt));
}

bool Reader::atEnd() {
    if (!ok()) {
        return false;
    }
    // Leftover bytes mean that the two sides disagree about the message's layout, so the fields
    // already read cannot be relied on either.
    if (at_ != data_.size()) {
        return fail(std::to_string(data_.size() - at_) + " bytes after the end of the message");
    }
    return true;
}

// ---- Messages -----------------------------------------------------------------

void writeOwner(Writer& writer, std::uint64_t window) {
    writer.u64(window);
}

bool readOwner(Reader& reader, std::uint64_t& window) {
    // window may be set even when this returns false, because the check for leftover bytes comes
    // last; use it only on true.
    return reader.u64(window) && reader.atEnd();
}

void writeOwnerAnswer(Writer& writer, const OwnerAnswer& answer) {
    writer.i32(answer.status);
    writer.text8(answer.message);
}

bool readOwnerAnswer(Reader& reader, OwnerAnswer& answer) {
    return reader.i32(answer.status) && reader.text8(answer.message) && reader.atEnd();
}

bool readInvokeAnswer(Reader& reader, InvokeAnswer& answer) {
    std::uint32_t count = 0;
    // The result is read as a plain value, so a by-reference flag here fails the message. After
    // any failure answer may be partly overwritten.
    if (!reader.i32(answer.status) || !reader.value(answer.resultVt, answer.result, false) ||
        !reader.u32(count)) {
        return false;
    }
    // Checked before the resize, so a false count creates no more than 64 variants.
    if (count > maxArgs) {
        return reader.fail(std::to_string(count) + " by-reference values, more than " +
                           std::to_string(maxArgs));
    }
    // Elements that survive the resize keep their old values, which lets value() reuse the strings
    // they hold.
    answer.after.resize(count);
    for (auto& after : answer.after) {
        std::uint16_t vt = 0;
        if (!reader.value(vt, after, false)) {
            return false;
        }
    }
    return reader.i32(answer.exception.code) && reader.text16(answer.exception.source) &&
           reader.text16(answer.exception.description) && reader.atEnd();
}

// Field order mirrors readInvokeAnswer(). resultVt is not consulted: value() takes the kind from
// the result itself, and the reading side fills resultVt from that.
void writeInvokeAnswer(Writer& writer, const InvokeAnswer& answer) {
    writer.i32(answer.status);
    writer.value(answer.result);
    writer.u32(static_cast<std::uint32_t>(answer.after.size()));
    for (const auto& after : answer.after) {
        writer.value(after);
    }
    writer.i32(answer.exception.code);
    writer.text16(answer.exception.source);
    writer.text16(answer.exception.description);
}

} // namespace automation::protocol
