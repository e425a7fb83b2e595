/*
 * Drives driver::DriverObject against a scripted component and checks what reaches that component,
 * how its failures come back as exceptions, and how readConnection() fills a TCOM from it. The
 * script and the record of lookups and calls sit in one shared scripted::control(). makeDriver()
 * resets it, so a test must script its answers and failures after makeDriver() and before the
 * access that meets them. Afterwards the test compares the recorded lookups and calls, the
 * exception or the settings that were read.
 */
#include "scripted_client.h"

#include "automation/error.h"
#include "automation/object_factory.h"
#include "driver/connection.h"
#include "driver/driver_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using automation::Variant;

namespace {

// Resets the shared script first, so nothing from an earlier test is left in it. The factory is
// handed out through the reference; callers declare it before the object, so it is destroyed after
// the object.
driver::DriverObject makeDriver(std::unique_ptr<automation::ObjectFactory>& factory) {
    scripted::control().reset();
    factory = automation::makeDefaultObjectFactory();
    return driver::DriverObject(factory->create("AddIn.tarvik_v2019y"));
}

} // namespace

TEST(DriverObject, EachAccessLooksTheNameUpAgain) {
    std::unique_ptr<automation::ObjectFactory> factory;
    auto object = makeDriver(factory);
    object.put("Text", Variant(std::u16string(u"а")));
    object.put("Text", Variant(std::u16string(u"б")));
    (void)object.call("PrintText");
    // Two puts of "Text" give two lookups; a remembered member id would leave only "Text" and
    // "PrintText".
    EXPECT_EQ(scripted::control().lookups(), (std::vector<std::string>{"Text", "Text", "PrintText"}));
}

TEST(DriverObject, PutReadAndCallUseTheirFlagsAndArguments) {
    std::unique_ptr<automation::ObjectFactory> factory;
    auto object = makeDriver(factory);
    std::int64_t inn = 123456789012;
    object.put("IsMark", Variant(std::uint8_t{1}));
    object.put("Inn_V2019Y", automation::Variant::byRef(&inn));
    (void)object.read("DescriptionError");
    (void)object.call("Sale");
    // The record is in the order of access: two puts, the read, then the call.
    const auto calls = scripted::control().calls();
    ASSERT_EQ(calls.size(), 4u);
    // A put goes out with flag 4, a read with 3 and a call with 1. In Automation 3 is method and
    // property-get together, so a member of either sort can answer a read.
    EXPECT_EQ(calls[0].flags, 4u);
    EXPECT_TRUE(calls[0].isPut);
    EXPECT_EQ(calls[0].args.at(0).vt, 17);
    // The kind of a 64-bit integer, 20, with the by-reference bit 0x4000 added. The recorded value
    // is the number behind the pointer, not the pointer.
    EXPECT_EQ(calls[1].args.at(0).vt, 20 | 0x4000);
    EXPECT_EQ(calls[1].args.at(0).value, Variant(std::int64_t{123456789012}));
    EXPECT_EQ(calls[2].flags, 3u);
    EXPECT_TRUE(calls[2].args.empty());
    EXPECT_EQ(calls[3].flags, 1u);
    // A call without arguments still sends one, the "omitted" marker of kind 10 (VT_ERROR), while
    // the read above sends none.
    ASSERT_EQ(calls[3].args.size(), 1u);
    EXPECT_EQ(calls[3].args[0].vt, 10);
    EXPECT_EQ(calls[3].args[0].value, Variant::omitted());
}

TEST(DriverObject, FailuresCarryTheMemberAndTheComponentsDescription) {
    std::unique_ptr<automation::ObjectFactory> factory;
    auto object = makeDriver(factory);
    scripted::control().failInvoke("Sale", automation::status::exception, u"Смена превысила 24 часа");
    scripted::control().failLookup("Nope");
    try {
        (void)object.call("Sale");
        FAIL() << "no exception";
    } catch (const automation::Error& error) {
        EXPECT_EQ(error.status(), automation::status::exception);
        EXPECT_NE(std::string(error.what()).find("Sale"), std::string::npos);
        EXPECT_NE(std::string(error.what()).find("Смена превысила 24 часа"), std::string::npos);
    }
    EXPECT_THROW(object.put("Nope", Variant(std::int32_t{1})), automation::Error);
    // Here the call itself succeeds; the error comes from converting the text "x" to a number.
    scripted::control().setResult("GetLastErr", Variant(std::u16string(u"x")));
    EXPECT_THROW((void)object.callInt32("GetLastErr"), automation::Error);
}

// Without a description the component's own number is all the operator has.
TEST(DriverObject, ExceptionWithoutDescriptionNamesTheComponentsCode) {
    std::unique_ptr<automation::ObjectFactory> factory;
    auto object = makeDriver(factory);
    // The last argument is the component's code: 3 is shown in decimal, while 0x80040154 in the
    // next script is shown in hex. "OpenCheck" has a code and a description, and then the code is
    // left out of the message.
    scripted::control().failInvoke("Sale", automation::status::exception, u"", 0, 3);
    scripted::control().failInvoke("CloseCheck", automation::status::exception, u"", 0,
                                   static_cast<std::int32_t>(0x80040154u));
    scripted::control().failInvoke("OpenCheck", automation::status::exception, u"Нет бумаги", 0, 3);
    // Returns a plain text when nothing is thrown, so a missing exception shows up in the failed
    // comparison.
    const auto message = [&object](const char* member) {
        try {
            (void)object.call(member);
        } catch (const automation::Error& error) {
            return std::string(error.what());
        }
        return std::string("no exception");
    };

    EXPECT_NE(message("Sale").find("DISP_E_EXCEPTION: server code 3"), std::string::npos) << message("Sale");
    EXPECT_NE(message("CloseCheck").find("DISP_E_EXCEPTION: server code 0x80040154"), std::string::npos)
        << message("CloseCheck");
    EXPECT_EQ(message("OpenCheck").find("server code"), std::string::npos) << "the description says it";
}

// Names are widened in blocks of eight on the stack and on the heap beyond
// 64 characters: every length around those limits arrives whole.
TEST(DriverObject, MemberNamesOfAnyLengthArriveWhole) {
    std::unique_ptr<automation::ObjectFactory> factory;
    auto object = makeDriver(factory);
    std::vector<std::string> names;
    for (const std::size_t length : {1u, 7u, 8u, 9u, 16u, 17u, 63u, 64u, 65u, 200u}) {
        std::string name;
        for (std::size_t i = 0; i < length; ++i) {
            // Even places climb from 'A' and odd ones fall from 'z', giving "AyCw" for length 4,
            // so a lost, doubled or shifted block of eight changes the name.
            name += static_cast<char>(i % 2 == 0 ? 'A' + i % 26 : 'z' - i % 26);
        }
        object.put(name, Variant(std::int32_t{1}));
        names.push_back(name);
    }
    EXPECT_EQ(scripted::control().lookups(), names);
}

// The failure record is kept from one access to the next: what one failure
// said never reaches the message of the next.
TEST(DriverObject, AFailureCarriesOnlyItsOwnDescription) {
    std::unique_ptr<automation::ObjectFactory> factory;
    auto object = makeDriver(factory);
    // The first failure fills the record with a text and a code, the read in between succeeds, and
    // the second failure brings no text of its own. Anything found in the second message would be
    // left over from the first.
    scripted::control().failInvoke("OpenCheck", automation::status::exception, u"Нет бумаги", 0, 3);
    scripted::control().failInvoke("Sale", automation::status::fail, u"");
    EXPECT_THROW((void)object.call("OpenCheck"), automation::Error);
    (void)object.read("DescriptionError");
    try {
        (void)object.call("Sale");
        FAIL() << "no exception";
    } catch (const driver::CallFailure& failure) {
        EXPECT_EQ(failure.status(), automation::status::fail);
        EXPECT_TRUE(failure.description().empty()) << automation::toUtf8(failure.description());
        EXPECT_EQ(std::string(failure.what()).find("Нет бумаги"), std::string::npos) << failure.what();
    }
}

TEST(Connection, ReadsTheLow32BitsOfEachNumber) {
    std::unique_ptr<automation::ObjectFactory> factory;
    auto object = makeDriver(factory);
    scripted::control().setResult("NamePort", Variant(std::u16string(u"/dev/ttyS0")));
    // Bit 32 is dropped and 9600 remains. In the same way -1 becomes 4294967295 as an unsigned
    // value, and the text "42" is converted to the number 42.
    scripted::control().setResult("SpeedPort", Variant(std::int64_t{0x100000000LL + 9600}));
    scripted::control().setResult("TimeOut", Variant(std::int32_t{-1}));
    scripted::control().setResult("NumKKM", Variant(std::u16string(u"42")));
    driver::TCOM settings;
    driver::readConnection(object, settings);
    EXPECT_EQ(settings, (driver::TCOM{u"/dev/ttyS0", 9600, 4294967295u, 42}));
}

TEST(Connection, AFailedReadKeepsWhatWasReadBefore) {
    std::unique_ptr<automation::ObjectFactory> factory;
    auto object = makeDriver(factory);
    scripted::control().setResult("NamePort", Variant(std::u16string(u"COM6")));
    scripted::control().setResult("SpeedPort", Variant(std::int32_t{4800}));
    scripted::control().failLookup("TimeOut");
    driver::TCOM settings;
    EXPECT_THROW(driver::readConnection(object, settings), automation::Error);
    // The name and speed were read before "TimeOut" failed and stay in place. The 7500 and 0 are
    // what a fresh TCOM holds, so neither the failed field nor the one after it was touched.
    EXPECT_EQ(settings, (driver::TCOM{u"COM6", 4800, 7500, 0}));
}
