// The component host's channel protocol: what both sides write reads back
// the same, and every malformed frame or payload is refused with a reason.
#include "automation/isolation/protocol.h"
#include "automation/visible_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

using automation::Variant;
namespace protocol = automation::protocol;

std::vector<unsigned char> bytes(std::initializer_list<int> values) {
    std::vector<unsigned char> out;
    for (const int v : values)
        out.push_back(static_cast<unsigned char>(v));
    return out;
}

// Builds a bare header by hand, so a test can put in versions and types that the Writer's named
// types do not offer. Version is at offset 0, type at 2, sequence at 4 and length at 8: twelve
// bytes in the machine's own byte order. protocol::headerSize must be at least that, or the last
// copy runs past the buffer.
std::vector<unsigned char> header(int version, int type, std::uint32_t sequence, std::uint32_t length) {
    std::vector<unsigned char> out(protocol::headerSize);
    const auto v = static_cast<std::uint16_t>(version);
    const auto t = static_cast<std::uint16_t>(type);
    std::memcpy(out.data(), &v, 2);
    std::memcpy(out.data() + 2, &t, 2);
    std::memcpy(out.data() + 4, &sequence, 4);
    std::memcpy(out.data() + 8, &length, 4);
    return out;
}

// The Writer fills the buffer between begin() and finish(). The Reader is given the payload alone,
// so the header has to be cut off first, and the fields are read in the order they were written.
TEST(IsolationProtocol, AFrameReadsBackAsWritten) {
    std::vector<unsigned char> buffer;
    protocol::Writer writer(buffer);
    writer.begin(protocol::Type::invoke, 42);
    writer.text16(u"NamePort");
    writer.u32(4);
    writer.finish();
    std::string problem;
    const auto read = protocol::readHeader(buffer, problem);
    ASSERT_TRUE(read) << problem;
    EXPECT_EQ(read->type, protocol::Type::invoke);
    EXPECT_EQ(read->sequence, 42u);
    EXPECT_EQ(read->length, buffer.size() - protocol::headerSize);
    protocol::Reader reader(std::span<const unsigned char>(buffer).subspan(protocol::headerSize));
    std::u16string name;
    std::uint32_t flags = 0;
    // The chain stops at the first read that fails, so problem() tells about that one; atEnd()
    // comes last to show that no byte is left over.
    EXPECT_TRUE(reader.text16(name) && reader.u32(flags) && reader.atEnd()) << reader.problem();
    EXPECT_EQ(name, u"NamePort");
    EXPECT_EQ(flags, 4u);
}

TEST(IsolationProtocol, MalformedHeadersAreRefused) {
    struct Case {
        const char* name;
        std::vector<unsigned char> frame;
        const char* problem;
    };
    // After the two short frames, each header is wrong in one field, so the expected text shows
    // which check refused it. The last two are headers without a payload: the announced length
    // alone must be enough. 0xFFFFFFFF is the 4294967295 in the message; adding the header's size
    // to it in 32 bits would wrap to a small number.
    const Case cases[] = {
        {"too short", bytes({1, 0, 4, 0}), "a frame header of 4 bytes"},
        {"empty", {}, "a frame header of 0 bytes"},
        {"another version", header(2, 4, 1, 0), "protocol version 2, this side speaks version 1"},
        {"version zero", header(0, 4, 1, 0), "protocol version 0"},
        {"unknown type", header(1, 77, 1, 0), "unknown type 77"},
        {"type zero", header(1, 0, 1, 0), "unknown type 0"},
        {"too long", header(1, 4, 1, protocol::maxPayload + 1), "more than the"},
        {"length of all ones", header(1, 0x84, 1, 0xFFFFFFFFu), "4294967295 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string problem;
        EXPECT_FALSE(protocol::readHeader(c.frame, problem));
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
}

// All values go into one frame and are read back by one Reader, so a value that takes a byte too
// many or too few upsets those after it. A by-reference value keeps its by-reference kind in vt,
// while read gets a plain value.
TEST(IsolationProtocol, ValuesOfEveryKindReadBack) {
    std::vector<unsigned char> buffer;
    protocol::Writer writer(buffer);
    writer.begin(protocol::Type::invoke, 1);
    // The by-reference values below point at these variables, so they must outlive the vector.
    Variant i4(std::int32_t{-7});
    Variant text(u"Хлеб");
    Variant flag(true);
    Variant rate(-0.125);
    Variant small(std::int16_t{-32768});
    Variant amount(automation::Currency{std::numeric_limits<std::int64_t>::min()});
    Variant when(automation::Date{46391.4375});
    // Many values sit at an edge: 1 << 40 does not fit 32 bits, an empty text has a length but no
    // characters, and the amount -123456 means -12.3456, counted in ten-thousandths.
    const std::vector<Variant> values{Variant(),
                                      Variant(automation::Null{}),
                                      Variant(std::int16_t{32767}),
                                      Variant(automation::Currency{-123456}),
                                      Variant(automation::Date{-1.25}),
                                      Variant(std::int32_t{-5}),
                                      Variant(std::uint8_t{200}),
                                      Variant(std::int64_t{1} << 40),
                                      Variant(4.5),
                                      Variant(true),
                                      Variant(false),
                                      Variant(automation::ErrorCode{}),
                                      Variant(u"текст"),
                                      Variant(std::u16string()),
                                      automation::referenceTo(i4),
                                      automation::referenceTo(text),
                                      automation::referenceTo(flag),
                                      automation::referenceTo(rate),
                                      automation::referenceTo(small),
                                      automation::referenceTo(amount),
                                      automation::referenceTo(when)};
    for (const auto& v : values)
        writer.value(v);
    writer.finish();
    protocol::Reader reader(std::span<const unsigned char>(buffer).subspan(protocol::headerSize));
    for (const auto& v : values) {
        std::uint16_t vt = 0;
        Variant read;
        // The true allows by-reference kinds, which the second part of the list needs. A failed
        // read ends the test, since the reader refuses everything after it.
        ASSERT_TRUE(reader.value(vt, read, true)) << reader.problem();
        EXPECT_EQ(vt, v.vt());
        if (v.isByRef()) {
            // A by-reference value travels as the value it points at.
            EXPECT_EQ(read, automation::dereferenced(v));
        } else {
            EXPECT_EQ(read, v);
        }
    }
    EXPECT_TRUE(reader.atEnd());
}

std::vector<unsigned char> payload(std::initializer_list<int> values) {
    return bytes(values);
}

// The payloads are spelled out low byte first: two bytes of kind, then the value. 3, 0x40 is
// 0x4003, the kind 3 of a 32-bit integer with the by-reference bit 0x4000 set. A text is kind 8, a
// 32-bit count and then 16-bit characters.
TEST(IsolationProtocol, MalformedValuesAreRefused) {
    struct Case {
        const char* name;
        std::vector<unsigned char> payload;
        bool byRefAllowed;
        const char* problem;
    };
    // Empty, null and error code have no by-reference form, so the bit makes them unknown kinds.
    // The text of 5 characters needs ten bytes where two are left. A count of 2^32-1 doubles to
    // 8589934590 bytes, which 32 bits cannot hold, so the size check must not be done in that
    // width.
    const Case cases[] = {
        {"nothing", payload({}), true, "ends inside a 16-bit number"},
        {"half a kind", payload({3}), true, "ends inside a 16-bit number"},
        {"unknown kind", payload({0x34, 0x12}), true, "unknown kind"},
        {"an int32 cut short", payload({3, 0, 1, 2}), true, "ends inside a 32-bit number"},
        {"a boolean of 2", payload({11, 0, 2}), true, "a boolean of 2"},
        {"a by-reference error code", payload({10, 0x40, 0, 0, 0, 0}), true, "unknown kind"},
        {"a by-reference empty", payload({0, 0x40}), true, "unknown kind"},
        {"a by-reference null", payload({1, 0x40}), true, "unknown kind"},
        {"an int16 cut short", payload({2, 0, 1}), true, "ends inside a 16-bit number"},
        {"a currency amount cut short", payload({6, 0x40, 1, 2, 3, 4}), true, "ends inside a 64-bit number"},
        {"a date cut short", payload({7, 0, 1, 2, 3}), true, "ends inside a double"},
        {"a by-reference boolean of 255", payload({11, 0x40, 0xFF}), true, "a boolean of 255"},
        {"a by-reference value where none goes", payload({3, 0x40, 1, 0, 0, 0}), false, "only plain values"},
        {"a text longer than the payload", payload({8, 0, 5, 0, 0, 0, 'a', 0}), true,
         "a text of 5 characters reaches past"},
        {"a text of 2^32-1 characters", payload({8, 0, 0xFF, 0xFF, 0xFF, 0xFF}), true,
         "4294967295 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        protocol::Reader reader(c.payload);
        std::uint16_t vt = 0;
        Variant value;
        EXPECT_FALSE(reader.value(vt, value, c.byRefAllowed));
        EXPECT_NE(reader.problem().find(c.problem), std::string::npos) << reader.problem();
        // After the first failure, every read fails.
        std::uint8_t more = 0;
        // One byte is the smallest read there is. In the int32 cut short two bytes are still left,
        // so this read would succeed if the reader did not remember its failure.
        EXPECT_FALSE(reader.u8(more));
    }
}

// One buffer serves all the frames, so begin() has to start it over: each pass takes the header
// from the front and would otherwise find the first frame again.
TEST(IsolationProtocol, TheOwnerRequestAndItsAnswerReadBack) {
    EXPECT_EQ(protocol::answerTo(protocol::Type::owner), protocol::Type::ownerTaken);
    std::vector<unsigned char> buffer;
    protocol::Writer writer(buffer);
    for (const std::uint64_t window :
         {std::uint64_t{0}, std::uint64_t{0x2200007}, std::numeric_limits<std::uint64_t>::max()}) {
        writer.begin(protocol::Type::owner, 3);
        protocol::writeOwner(writer, window);
        ASSERT_TRUE(writer.finish());
        std::string problem;
        const auto read = protocol::readHeader(buffer, problem);
        ASSERT_TRUE(read) << problem;
        EXPECT_EQ(read->type, protocol::Type::owner);
        protocol::Reader reader(std::span<const unsigned char>(buffer).subspan(protocol::headerSize));
        // Starts at 1, which is not in the list, so a readOwner that leaves it untouched fails
        // even for window 0.
        std::uint64_t back = 1;
        EXPECT_TRUE(protocol::readOwner(reader, back)) << reader.problem();
        EXPECT_EQ(back, window);
    }
    writer.begin(protocol::Type::ownerTaken, 3);
    protocol::writeOwnerAnswer(writer, {automation::status::invalidArg, "window 7 is no window"});
    ASSERT_TRUE(writer.finish());
    protocol::Reader reader(std::span<const unsigned char>(buffer).subspan(protocol::headerSize));
    protocol::OwnerAnswer answer;
    EXPECT_TRUE(protocol::readOwnerAnswer(reader, answer)) << reader.problem();
    EXPECT_EQ(answer.status, automation::status::invalidArg);
    EXPECT_EQ(answer.message, "window 7 is no window");
}

// Both readers take the payload as one whole message and refuse leftovers, where Reader::value
// leaves the rest to the next read. A window takes 8 bytes, so the ninth is the one reported. An
// answer is a 4-byte status, a 4-byte length and that many bytes of text.
TEST(IsolationProtocol, MalformedOwnerRequestsAndAnswersAreRefused) {
    struct Case {
        const char* name;
        std::vector<unsigned char> payload;
        bool request; // else the answer
        const char* problem;
    };
    const Case cases[] = {
        {"a request without its window", payload({}), true, "ends inside a 64-bit number"},
        {"a window cut short", payload({7, 0, 0, 0}), true, "ends inside a 64-bit number"},
        {"a request with bytes after the window", payload({7, 0, 0, 0, 0, 0, 0, 0, 1}), true,
         "1 bytes after the end"},
        {"an answer without its message", payload({0, 0, 0, 0}), false, "ends inside a 32-bit number"},
        {"a message longer than the answer", payload({0, 0, 0, 0, 9, 0, 0, 0, 'a'}), false,
         "a text of 9 bytes reaches past"},
        {"an answer with bytes after the message", payload({0, 0, 0, 0, 1, 0, 0, 0, 'a', 'b'}), false,
         "1 bytes after the end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        protocol::Reader reader(c.payload);
        std::uint64_t window = 0;
        protocol::OwnerAnswer answer;
        EXPECT_FALSE(c.request ? protocol::readOwner(reader, window)
                               : protocol::readOwnerAnswer(reader, answer));
        EXPECT_NE(reader.problem().find(c.problem), std::string::npos) << reader.problem();
    }
}

TEST(IsolationProtocol, InvokeAnswersReadBackAndMalformedOnesAreRefused) {
    std::vector<unsigned char> buffer;
    protocol::Writer writer(buffer);
    writer.begin(protocol::Type::invoked, 9);
    protocol::InvokeAnswer sent;
    sent.status = automation::status::exception;
    sent.result = Variant(std::int32_t{3});
    sent.after = {Variant(u"COM9"), Variant(std::int32_t{115200})};
    sent.exception = automation::ExceptionInfo{12, u"Driver", u"Нет связи"};
    protocol::writeInvokeAnswer(writer, sent);
    writer.finish();
    const std::span<const unsigned char> payloadBytes =
        std::span<const unsigned char>(buffer).subspan(protocol::headerSize);
    {
        protocol::Reader reader(payloadBytes);
        protocol::InvokeAnswer read;
        ASSERT_TRUE(protocol::readInvokeAnswer(reader, read)) << reader.problem();
        EXPECT_EQ(read.status, sent.status);
        EXPECT_EQ(read.result, sent.result);
        EXPECT_EQ(read.after, sent.after);
        EXPECT_EQ(read.exception.code, 12);
        EXPECT_EQ(read.exception.source, u"Driver");
        EXPECT_EQ(read.exception.description, u"Нет связи");
    }
    // Every cut of a good answer is refused, and so is one with a byte too many.
    for (std::size_t size = 0; size < payloadBytes.size(); ++size) {
        protocol::Reader reader(payloadBytes.first(size));
        protocol::InvokeAnswer read;
        EXPECT_FALSE(protocol::readInvokeAnswer(reader, read)) << size;
        EXPECT_FALSE(reader.problem().empty());
    }
    std::vector<unsigned char> longer(payloadBytes.begin(), payloadBytes.end());
    longer.push_back(0);
    protocol::Reader reader(longer);
    protocol::InvokeAnswer read;
    EXPECT_FALSE(protocol::readInvokeAnswer(reader, read));
    EXPECT_EQ(reader.problem(), "1 bytes after the end of the message");
}

// The bytes 0x40, 0x42, 0x0F, 0 are 0x000F4240, or 1000000. No value follows, yet the message
// names the count and not the missing data, so the count has to be checked before the first value
// is read.
TEST(IsolationProtocol, AnAnswerWithTooManyValuesIsRefused) {
    // status 0, result EMPTY, then a count of a million values.
    const auto bytes = payload({0, 0, 0, 0, 0, 0, 0x40, 0x42, 0x0F, 0});
    protocol::Reader reader(bytes);
    protocol::InvokeAnswer read;
    EXPECT_FALSE(protocol::readInvokeAnswer(reader, read));
    EXPECT_NE(reader.problem().find("1000000 by-reference values"), std::string::npos) << reader.problem();
}

// After the zero status comes kind 0x4003 with the value 1. It is complete, so it is refused for
// its kind: by-reference values have their place in the list after the result.
TEST(IsolationProtocol, AnAnswerWithAByReferenceResultIsRefused) {
    const auto bytes = payload({0, 0, 0, 0, 3, 0x40, 1, 0, 0, 0});
    protocol::Reader reader(bytes);
    protocol::InvokeAnswer read;
    EXPECT_FALSE(protocol::readInvokeAnswer(reader, read));
    EXPECT_NE(reader.problem().find("only plain values"), std::string::npos) << reader.problem();
}

TEST(VisibleText, ControlCharactersBecomeVisible) {
    using automation::visibleText;
    EXPECT_EQ(visibleText("plain text, Хлеб"), "plain text, Хлеб");
    EXPECT_EQ(visibleText("\x1b[31mred\x1b[0m"), "\\x1B[31mred\\x1B[0m");
    EXPECT_EQ(visibleText("bell\a cr\r tab\t lf\n"), "bell\\x07 cr\\x0D tab\\x09 lf\\x0A");
    // The length is given because a view of the literal alone would end at the zero byte: 6
    // characters, the zero and 5 more make 12.
    EXPECT_EQ(visibleText(std::string_view("before\0after", 12)), "before\\x00after");
    EXPECT_EQ(visibleText("\x7f"), "\\x7F");
    // C2 9B is the UTF-8 form of U+009B, which terminals may take for ESC [. The literal is split
    // because the 2 would otherwise be read as one more digit of \x9b.
    EXPECT_EQ(visibleText("\xc2\x9b"
                          "2J"),
              "\\u009B2J");
    EXPECT_EQ(visibleText("bad \xff\xfe byte"), "bad \\xFF\\xFE byte");
    EXPECT_EQ(visibleText("cut \xd0"), "cut \\xD0");
}

} // namespace
