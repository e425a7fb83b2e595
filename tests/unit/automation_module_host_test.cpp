// The module host end to end: objects created through the registry from the
// scripted module, with every call checked on the component's side.
#include "automation/error.h"
#include "automation/module_host.h"
#include "automation/object_factory.h"
#include "scripted_client.h"

#include <drvtest/component_abi.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

using automation::Variant;
namespace status = automation::status;
namespace fs = std::filesystem;

namespace {

// The small test modules used below are expected in the same folder as the scripted module.
fs::path moduleDir() {
    return fs::path(DRVTEST_SCRIPTED_MODULE).parent_path();
}

// Resets the shared control before creating the object, so calls left by an earlier test are not
// counted. The object is created under the driver's ProgID, which the test registry has to map to
// the scripted module.
class ModuleHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        scripted::control().reset();
        object_ = automation::makeDefaultObjectFactory()->create("AddIn.tarvik_v2019y");
    }
    automation::Dispatch& object() { return *object_; }

    std::unique_ptr<automation::Dispatch> object_;
};

// Three spellings of two ProgIDs are created, and one put goes through each object. Three recorded
// NamePort calls show that the objects all report to the same control, whichever name they were
// created under.
TEST_F(ModuleHostTest, CreatesEveryProgIdOfTheRegistryCaseInsensitively) {
    auto factory = automation::makeDefaultObjectFactory();
    for (const char* progId : {"DrvTest.Scripted", "drvtest.scripted", "ADDIN.TARVIK_V2019Y"}) {
        SCOPED_TRACE(progId);
        auto created = factory->create(progId);
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(scripted::putByName(*created, u"NamePort", Variant(u"COM3")).status, status::ok);
    }
    EXPECT_EQ(scripted::callsTo("NamePort").size(), 3u);
}

TEST_F(ModuleHostTest, ReleasesTheObjectWhenTheDispatchGoesAway) {
    // The fixture's own object may already be counted, so the test compares with this starting
    // number and not with zero.
    const int before = scripted::control().liveObjects();
    auto extra = automation::makeDefaultObjectFactory()->create("DrvTest.Scripted");
    EXPECT_EQ(scripted::control().liveObjects(), before + 1);
    extra.reset();
    EXPECT_EQ(scripted::control().liveObjects(), before);
}

// Sends a value of each kind through a property put and checks both the type code and the value
// the component recorded. For a reference the two differ in form: the code keeps DT_VT_BYREF,
// while the value is the plain content, so a reference to 1500 is seen as DT_VT_I4 | DT_VT_BYREF
// with the value 1500.
TEST_F(ModuleHostTest, EveryArgumentFormArrivesWithItsKind) {
    std::u16string text = u"Товар";
    std::int32_t number = 1500;
    std::uint8_t byte = 3;
    std::int64_t wide = 1234567890123LL;
    struct Case {
        Variant sent;
        std::uint16_t vt;
        Variant seen;
    };
    const Case cases[] = {
        {Variant(u"COM1"), DT_VT_STR, Variant(u"COM1")},
        {Variant::byRef(&text), DT_VT_STR | DT_VT_BYREF, Variant(u"Товар")},
        {Variant(std::int32_t{19200}), DT_VT_I4, Variant(std::int32_t{19200})},
        {Variant(std::uint8_t{1}), DT_VT_UI1, Variant(std::uint8_t{1})},
        {Variant::byRef(&number), DT_VT_I4 | DT_VT_BYREF, Variant(std::int32_t{1500})},
        {Variant::byRef(&byte), DT_VT_UI1 | DT_VT_BYREF, Variant(std::uint8_t{3})},
        {Variant::byRef(&wide), DT_VT_I8 | DT_VT_BYREF, Variant(std::int64_t{1234567890123LL})},
        {Variant(true), DT_VT_BOOL, Variant(true)},
        {Variant(2.5), DT_VT_R8, Variant(2.5)},
        {Variant(), DT_VT_EMPTY, Variant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(automation::describe(c.sent));
        // Forgets the previous row's call, so that exactly one is expected below; the object
        // itself stays usable across the reset.
        scripted::control().reset();
        ASSERT_EQ(scripted::putByName(object(), u"PriceGoods", c.sent).status, status::ok);
        const auto calls = scripted::control().calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].member, "PriceGoods");
        EXPECT_TRUE(calls[0].isPut);
        EXPECT_EQ(calls[0].flags, automation::invokePropertyPut);
        ASSERT_EQ(calls[0].args.size(), 1u);
        EXPECT_EQ(calls[0].args[0].vt, c.vt);
        EXPECT_EQ(calls[0].args[0].value, c.seen);
    }
}

// The two ways of calling differ in what the component sees. A method call carries one argument of
// type DT_VT_ERROR, the mark of an omitted value, and the METHOD flag alone; a read carries no
// arguments and both METHOD and PROPERTYGET.
TEST_F(ModuleHostTest, MethodCallSendsOneOmittedArgumentAndReadSendsNone) {
    scripted::control().setResult("Sale", Variant(std::int32_t{0x1205}));
    const auto sale = scripted::callByName(object(), u"Sale");
    EXPECT_EQ(sale.status, status::ok);
    EXPECT_EQ(sale.result, Variant(std::int32_t{0x1205}));
    scripted::readByName(object(), u"DescriptionError");

    const auto calls = scripted::control().calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].flags, automation::invokeMethod);
    ASSERT_EQ(calls[0].args.size(), 1u);
    EXPECT_EQ(calls[0].args[0].vt, DT_VT_ERROR);
    EXPECT_EQ(calls[0].args[0].value, Variant::omitted());
    EXPECT_EQ(calls[1].flags, automation::invokeMethod | automation::invokePropertyGet);
    EXPECT_TRUE(calls[1].args.empty());
    EXPECT_FALSE(calls[1].isPut);
}

// Pins the answers other tests rely on: a property never put reads as empty, a method without a
// scripted result returns 0, and a put value is read back. A result set with setResult wins over
// the stored value, here COM9 over COM7, and names match in any case.
TEST_F(ModuleHostTest, DefaultAnswersOfTheScriptedComponent) {
    EXPECT_EQ(scripted::readByName(object(), u"NamePort").result, Variant()) << "never put";
    EXPECT_EQ(scripted::callByName(object(), u"OpenCheck").result, Variant(std::int32_t{0}));

    scripted::putByName(object(), u"NamePort", Variant(u"COM7"));
    EXPECT_EQ(scripted::readByName(object(), u"nameport").result, Variant(u"COM7"));
    scripted::control().setResult("NAMEPORT", Variant(u"COM9"));
    EXPECT_EQ(scripted::readByName(object(), u"NamePort").result, Variant(u"COM9"));

    std::u16string kept = u"COM2";
    scripted::putByName(object(), u"Port2", Variant::byRef(&kept));
    EXPECT_EQ(scripted::readByName(object(), u"Port2").result, Variant(u"COM2")) << "stores the plain value";

    // The record keeps the spelling the caller used, hence "nameport" among the others. Setting a
    // result is not a call and leaves no entry.
    EXPECT_EQ(scripted::memberSequence(),
              (std::vector<std::string>{"NamePort", "OpenCheck", "NamePort", "nameport", "NamePort", "Port2",
                                        "Port2"}));
}

// The scripted write-back need not have the variable's type: the 32-bit value 200 is converted to
// fit the byte. 2^40 in Total shows that a 64-bit variable is written in full width.
TEST_F(ModuleHostTest, ByReferenceNumbersChangedByTheComponentReachTheCaller) {
    std::int32_t number = 5;
    std::uint8_t byte = 1;
    std::int64_t wide = 0;
    scripted::control().setWriteBack("KolGoods", Variant(std::int32_t{1234}));
    scripted::control().setWriteBack("Section", Variant(std::int32_t{200}));
    scripted::control().setWriteBack("Total", Variant(std::int64_t{1} << 40));
    EXPECT_EQ(scripted::putByName(object(), u"KolGoods", Variant::byRef(&number)).status, status::ok);
    EXPECT_EQ(scripted::putByName(object(), u"Section", Variant::byRef(&byte)).status, status::ok);
    EXPECT_EQ(scripted::putByName(object(), u"Total", Variant::byRef(&wide)).status, status::ok);
    EXPECT_EQ(number, 1234);
    EXPECT_EQ(byte, 200);
    EXPECT_EQ(wide, std::int64_t{1} << 40);
    // What the component saw on entry is the caller's value before the write.
    EXPECT_EQ(scripted::callsTo("KolGoods").at(0).args.at(0).value, Variant(std::int32_t{5}));
}

// Argument lists live on the stack up to six entries and on the heap beyond,
// on the host's side and on the component helper's: a long list arrives
// whole and in order either way, and a reference in it still comes back.
TEST_F(ModuleHostTest, ArgumentListsOfAnyLengthArriveInOrder) {
    // Covers an empty list, a single reference, and both sides of the limit: 6 is the last length
    // kept on the stack, 7 the first on the heap.
    for (const std::size_t count : {0u, 1u, 6u, 7u, 12u}) {
        SCOPED_TRACE(count);
        scripted::control().reset();
        std::int32_t first = -1;
        std::vector<Variant> args;
        for (std::size_t i = 0; i < count; ++i) {
            // The first argument is the reference and the rest are 10, 20, 30 and so on, so a
            // swapped or lost entry shows up as a wrong value at its position.
            args.push_back(i == 0 ? Variant::byRef(&first) : Variant(static_cast<std::int32_t>(i * 10)));
        }
        scripted::control().setWriteBack("Sale", Variant(std::int32_t{99}));
        automation::DispId id = 0;
        ASSERT_EQ(object().lookup(u"Sale", id), status::ok);
        Variant result;
        automation::ExceptionInfo exception;
        EXPECT_EQ(object().invoke(id, automation::invokeMethod, args, &result, exception), status::ok);

        const auto calls = scripted::callsTo("Sale");
        ASSERT_EQ(calls.size(), 1u);
        ASSERT_EQ(calls[0].args.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(calls[0].args[i].vt, i == 0 ? (DT_VT_I4 | DT_VT_BYREF) : DT_VT_I4) << i;
            // The record holds the value on entry, so position 0 is still -1 although 99 is
            // written back during the call.
            EXPECT_EQ(calls[0].args[i].value, Variant(static_cast<std::int32_t>(i == 0 ? -1 : i * 10))) << i;
        }
        // With no arguments there is nothing to write back into: the call still succeeds and the
        // variable keeps -1.
        EXPECT_EQ(first, count > 0 ? 99 : -1);
    }
}

// The status decides whether the caller's text changes. A successful put replaces it with the
// component's text, while a failed one leaves it as it was, so the caller never sees a value from
// a call that did not succeed.
TEST_F(ModuleHostTest, ByReferenceTextIsCopiedBackOnlyAfterSuccess) {
    std::u16string text = u"старое";
    scripted::control().setWriteBack("NameGoods", Variant(u"новое значение"));
    EXPECT_EQ(scripted::putByName(object(), u"NameGoods", Variant::byRef(&text)).status, status::ok);
    EXPECT_EQ(text, u"новое значение");

    // The component writes the text and then fails: the caller keeps its text.
    text = u"старое";
    scripted::control().failInvoke("NameGoods", status::exception, u"Ошибка записи");
    EXPECT_EQ(scripted::putByName(object(), u"NameGoods", Variant::byRef(&text)).status, status::exception);
    EXPECT_EQ(text, u"старое");
}

// The last argument of failInvoke picks the call that fails: with 2 the first Sale succeeds, the
// second fails and the third succeeds again. Without it the next call fails, as GetLastErr shows.
TEST_F(ModuleHostTest, FailuresCarryTheirStatusAndExceptionDescription) {
    scripted::control().failInvoke("Sale", status::exception, u"Нет бумаги", 2);
    scripted::control().failInvoke("GetLastErr", status::typeMismatch);

    EXPECT_EQ(scripted::callByName(object(), u"Sale").status, status::ok);
    const auto second = scripted::callByName(object(), u"Sale");
    EXPECT_EQ(second.status, status::exception);
    EXPECT_EQ(second.exception.description, u"Нет бумаги");
    // The source is the component's own name, although the object was created as
    // AddIn.tarvik_v2019y.
    EXPECT_EQ(second.exception.source, u"DrvTest.Scripted");
    EXPECT_EQ(second.result, Variant()) << "no result from a failed call";
    EXPECT_EQ(scripted::callByName(object(), u"Sale").status, status::ok) << "only the second call fails";

    const auto mismatch = scripted::callByName(object(), u"GetLastErr");
    EXPECT_EQ(mismatch.status, status::typeMismatch);
    // A status other than exception brings no description.
    EXPECT_TRUE(mismatch.exception.description.empty());
    EXPECT_EQ(scripted::callsTo("Sale").size(), 3u) << "failed invokes are recorded too";
}

// The failure is set as "NoSuchMember" and hit by "nosuchmember", so the match ignores case. Both
// lookups are recorded in the caller's spelling, the failed one included, and neither counts as a
// call because nothing was invoked.
TEST_F(ModuleHostTest, UnknownNamesFailTheLookupAndAreRecordedAsLookups) {
    scripted::control().failLookup("NoSuchMember");
    automation::DispId id = 0;
    EXPECT_EQ(object().lookup(u"nosuchmember", id), status::unknownName);
    EXPECT_EQ(object().lookup(u"Sale", id), status::ok);
    EXPECT_EQ(scripted::control().lookups(), (std::vector<std::string>{"nosuchmember", "Sale"}));
    EXPECT_TRUE(scripted::control().calls().empty());
}

// The cast makes this a reference to a 32-bit number that points nowhere. The name is found, but
// the invoke ends with invalidArg and the component records no call.
TEST_F(ModuleHostTest, ReferenceWithoutVariableIsRejectedBeforeTheCall) {
    const auto outcome =
        scripted::putByName(object(), u"KolGoods", Variant::byRef(static_cast<std::int32_t*>(nullptr)));
    EXPECT_EQ(outcome.status, status::invalidArg);
    EXPECT_TRUE(scripted::control().calls().empty());
}

// One way of failing to create an object. An empty module means that the ProgID has no
// registration, as opposed to a path that leads to no usable file; mentions lists the pieces of
// text the error message must contain.
struct CreationFailure {
    const char* name;
    std::string progId;
    std::optional<fs::path> module;
    automation::Status status;
    std::vector<std::string> mentions;
};

TEST(ModuleHostCreation, EachFailureNamesItsCause) {
    // The process id keeps test processes running at the same time from sharing, or deleting, each
    // other's file.
    const fs::path notElf =
        fs::temp_directory_path() / ("drvtest-not-a-module-" + std::to_string(getpid()) + ".so");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // host tries to load it.
    std::ofstream(notElf) << "plain text, no machine code\n";
    const fs::path missing = moduleDir() / "no-such-module.so";
    // The rows follow creation step by step: finding the file, loading it, finding the entry
    // point, comparing ABI versions, being accepted by the module, and asking it for the ProgID.
    // Failures up to there give classNotRegistered. When the module itself fails to create the
    // object its own status comes through, here outOfMemory, and a ProgID without registration
    // gives invalidClassString.
    const CreationFailure cases[] = {
        {"missing file",
         "Missing.File",
         missing,
         status::classNotRegistered,
         {"Missing.File", missing.string(), "does not exist"}},
        {"not a shared library",
         "Not.Elf",
         notElf,
         status::classNotRegistered,
         {"Not.Elf", notElf.string(), "cannot load module"}},
        {"no entry point",
         "No.Entry",
         moduleDir() / "drvtest_test_no_entry.so",
         status::classNotRegistered,
         {"No.Entry", "drvtest_test_no_entry.so", DT_MODULE_ENTRY_NAME}},
        {"other ABI version",
         "DrvTest.OtherAbi",
         moduleDir() / "drvtest_test_other_abi.so",
         status::classNotRegistered,
         {"ABI version 2", "drvtest_test_other_abi.so"}},
        {"refused host",
         "Any.Thing",
         moduleDir() / "drvtest_test_refusing.so",
         status::classNotRegistered,
         {"refused", "drvtest_test_refusing.so"}},
        {"ProgID not served",
         "Other.Thing",
         fs::path(DRVTEST_SCRIPTED_MODULE),
         status::classNotRegistered,
         {"does not serve", "Other.Thing", "DrvTest.Scripted", "AddIn.tarvik_v2019y"}},
        {"create fails",
         "DrvTest.FailingCreate",
         moduleDir() / "drvtest_test_failing_create.so",
         status::outOfMemory,
         {"failed to create", "DrvTest.FailingCreate", "E_OUTOFMEMORY"}},
        {"unregistered ProgID",
         "No.Such.ProgId",
         std::nullopt,
         status::invalidClassString,
         {"No.Such.ProgId", "not registered"}},
    };
    for (const CreationFailure& c : cases) {
        SCOPED_TRACE(c.name);
        // The resolver ignores the ProgID and returns the row's module, so no registry file is
        // involved. A new host per row keeps one case from affecting the next.
        automation::ModuleHost host([&](const std::string&) { return c.module; });
        try {
            host.create(c.progId);
            // A creation that succeeds is reported without ending the test, so the remaining rows
            // still run and the file is still removed.
            ADD_FAILURE() << "created";
        } catch (const automation::Error& e) {
            EXPECT_EQ(e.status(), c.status) << e.what();
            for (const std::string& part : c.mentions) {
                EXPECT_NE(std::string(e.what()).find(part), std::string::npos)
                    << e.what() << " lacks " << part;
            }
        }
    }
    fs::remove(notElf);
}

TEST(ModuleHostCreation, UnregisteredProgIdMessageListsTheRegistriesSearched) {
    try {
        automation::makeDefaultObjectFactory()->create("No.Such.ProgId");
        ADD_FAILURE() << "created";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.status(), status::invalidClassString);
        // The variable holds the registry path: scripted_client.cpp sets it while the program
        // starts, before the tests run. The message has to contain that path, so that a reader can
        // tell which registry was searched.
        EXPECT_NE(std::string(e.what()).find(std::getenv("DRVTEST_COMPONENTS")), std::string::npos)
            << e.what();
    }
}

} // namespace
