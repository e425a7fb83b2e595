// The driver layer over the Windows COM backend, against the scripted
// component served as a COM in-process server: what the server receives for
// every argument form, what comes back, and how failures reach the caller.
#include "com_test_support.h"

#include "automation/com/com_apartment.h"
#include "automation/com/com_dispatch.h"
#include "automation/error.h"
#include "automation/isolation/isolated_factory.h"
#include "automation/object_factory.h"
#include "driver/driver_object.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using automation::Variant;
using automation::status::exception;
using comtest::callsTo;
using comtest::scriptedControl;

// Drives property puts, calls and reads through DriverObject into a scripted component and
// compares both ends: the types, flags and values the server recorded, and the results, changed
// variables or automation::Error the caller gets. The parameterized fixtures run tables of cases
// on top of DriverOverCom, which clears the shared script before it makes a driver. Later tests go
// below the driver layer: ComDispatch against a hand-written IDispatch, and the object factories
// against ProgIDs that are missing or registered just for the test. Where a test joins the
// apartment, it does so before COM objects are made and leaves it after they are released.
constexpr std::uint16_t byRef = 0x4000;
// The VARTYPE numbers as the server sees them. Or'ed with byRef, which is VT_BYREF, they mark a
// reference: an integer variable is 3 | 0x4000 = 0x4003.
constexpr std::uint16_t vtI4 = 3, vtBstr = 8, vtError = 10, vtUi1 = 17, vtI8 = 20;

class DriverOverCom : public testing::Test {
protected:
    void SetUp() override {
        scriptedControl().reset();
        driver = comtest::makeScriptedDriver();
    }

    // Declared before the driver and so destroyed after it: a COM object has to be released while
    // its apartment still exists.
    std::shared_ptr<automation::ComApartment> apartment = automation::joinApartment();
    std::unique_ptr<driver::DriverObject> driver;
};

// ---- Argument forms, as the server receives them ---------------------------

struct PutCase {
    // Also the source of the test's name, so it has to be unique within the table.
    const char* form;
    std::function<void(driver::DriverObject&)> put;
    std::uint16_t vt;
    // The value itself, also when a reference was sent; whether it was one shows in vt alone.
    Variant received;
};

class PutForms : public DriverOverCom, public testing::WithParamInterface<PutCase> {};

// These need static storage: the lambdas in the table capture nothing and take the addresses when
// a test runs, long after the table was built.
std::u16string textVariable = u"COM3";
// Too wide for 16 bits, so a short integer on the way would show. The byte below would turn from
// 200 into -56 if it were read as signed.
std::int32_t intVariable = -70000;
std::uint8_t byteVariable = 200;
// Cut to 32 bits this would arrive as 705'032'704.
std::int64_t int64Variable = 5'000'000'000;

INSTANTIATE_TEST_SUITE_P(
    EveryForm, PutForms,
    testing::Values(PutCase{"text expression", [](auto& d) { d.put("Member", Variant(u"Молоко 3,2%")); },
                            vtBstr, Variant(u"Молоко 3,2%")},
                    PutCase{"text variable",
                            [](auto& d) { d.put("Member", automation::Variant::byRef(&textVariable)); },
                            vtBstr | byRef, Variant(u"COM3")},
                    PutCase{"integer", [](auto& d) { d.put("Member", Variant(std::int32_t{-1})); }, vtI4,
                            Variant(std::int32_t{-1})},
                    PutCase{"byte", [](auto& d) { d.put("Member", Variant(std::uint8_t{255})); }, vtUi1,
                            Variant(std::uint8_t{255})},
                    PutCase{"integer variable",
                            [](auto& d) { d.put("Member", automation::Variant::byRef(&intVariable)); },
                            vtI4 | byRef, Variant(std::int32_t{-70000})},
                    PutCase{"byte variable",
                            [](auto& d) { d.put("Member", automation::Variant::byRef(&byteVariable)); },
                            vtUi1 | byRef, Variant(std::uint8_t{200})},
                    PutCase{"64-bit variable",
                            [](auto& d) { d.put("Member", automation::Variant::byRef(&int64Variable)); },
                            vtI8 | byRef, Variant(std::int64_t{5'000'000'000})}),
    [](const auto& info) {
        // GoogleTest allows letters, digits and underscores in these names: "64-bit variable"
        // becomes "64bit_variable".
        std::string name = info.param.form;
        std::replace(name.begin(), name.end(), ' ', '_');
        std::erase(name, '-');
        return name;
    });

TEST_P(PutForms, ArrivesAsOneNamedPutValueOfItsKind) {
    GetParam().put(*driver);

    const auto calls = callsTo("Member");
    // Has to stop the test, because the lines below index the first call.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].isPut);
    EXPECT_EQ(calls[0].flags, 4u); // DISPATCH_PROPERTYPUT
    ASSERT_EQ(calls[0].args.size(), 1u);
    // Checked apart from the value, since "COM3" sent as a copy and "COM3" sent by reference
    // compare equal as values.
    EXPECT_EQ(calls[0].args[0].vt, GetParam().vt) << automation::kindName(calls[0].args[0].vt);
    EXPECT_EQ(calls[0].args[0].value, GetParam().received) << automation::describe(calls[0].args[0].value);
}

// COM writes an omitted optional argument as VT_ERROR holding DISP_E_PARAMNOTFOUND, so the server
// sees one argument and not an empty list.
TEST_F(DriverOverCom, MethodCallSendsOneOmittedArgument) {
    driver->call("Sale");

    const auto calls = callsTo("Sale");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].flags, 1u); // DISPATCH_METHOD
    ASSERT_EQ(calls[0].args.size(), 1u);
    EXPECT_EQ(calls[0].args[0].vt, vtError);
    EXPECT_EQ(calls[0].args[0].value, Variant::omitted());
}

TEST_F(DriverOverCom, ReadIsMethodOrPropertyGetWithoutArguments) {
    driver->read("NamePort");

    const auto calls = callsTo("NamePort");
    ASSERT_EQ(calls.size(), 1u);
    // 1 | 2: the server may answer the name as a method or as a property, whichever it has.
    EXPECT_EQ(calls[0].flags, 3u); // DISPATCH_METHOD | DISPATCH_PROPERTYGET
    EXPECT_TRUE(calls[0].args.empty());
    EXPECT_FALSE(calls[0].isPut);
}

// A member's id must not be kept between accesses: three accesses, a put among them, make three
// lookups of the same name.
TEST_F(DriverOverCom, EveryAccessLooksTheNameUpAgain) {
    driver->read("TimeOut");
    driver->put("TimeOut", Variant(std::int32_t{7500}));
    driver->read("TimeOut");

    EXPECT_EQ(scriptedControl().lookups(), (std::vector<std::string>{"TimeOut", "TimeOut", "TimeOut"}));
}

// ---- Variables changed by the component ------------------------------------

TEST_F(DriverOverCom, ComponentChangesTheCallersVariables) {
    scriptedControl().setWriteBack("NamePort", Variant(u"Порт №5"));
    scriptedControl().setWriteBack("SpeedPort", Variant(std::int32_t{115200}));
    // Scripted as a 32-bit integer although the caller's variable is a byte: the 9 has to be
    // converted to fit the referenced type.
    scriptedControl().setWriteBack("Section", Variant(std::int32_t{9}));
    // Beyond 32 bits and negative, so both the upper half and the sign have to come back.
    scriptedControl().setWriteBack("Total", Variant(std::int64_t{-5'000'000'000}));
    std::u16string port = u"COM1";
    std::int32_t speed = 19200;
    std::uint8_t section = 1;
    std::int64_t total = 0;

    driver->put("NamePort", automation::Variant::byRef(&port));
    driver->put("SpeedPort", automation::Variant::byRef(&speed));
    driver->put("Section", automation::Variant::byRef(&section));
    driver->put("Total", automation::Variant::byRef(&total));

    EXPECT_EQ(port, u"Порт №5");
    EXPECT_EQ(speed, 115200);
    EXPECT_EQ(section, 9);
    EXPECT_EQ(total, -5'000'000'000);
}

TEST_F(DriverOverCom, TextVariableKeepsItsValueWhenThePutFails) {
    // The write-back and the failure are scripted for the same member: whatever the server does
    // with the reference, a put that throws must leave the caller's text alone.
    scriptedControl().setWriteBack("NamePort", Variant(u"COM9"));
    scriptedControl().failInvoke("NamePort", exception, u"Порт занят");
    std::u16string port = u"COM1";

    EXPECT_THROW(driver->put("NamePort", automation::Variant::byRef(&port)), automation::Error);
    EXPECT_EQ(port, u"COM1");
}

// ---- Results -----------------------------------------------------------------

struct ResultCase {
    // Used unchanged as the test's name, hence the underscore in "empty_text".
    const char* kind;
    Variant answer;
};

class Results : public DriverOverCom, public testing::WithParamInterface<ResultCase> {};

// Values at the edges of their kinds. The int32 minimum is written as a subtraction because
// 2147483648 does not fit an int before the minus applies. 4'294'967'295 would become -1 if cut to
// 32 bits. An empty variant and an empty text are separate cases.
INSTANTIATE_TEST_SUITE_P(EveryKind, Results,
                         testing::Values(ResultCase{"empty", Variant()},
                                         ResultCase{"int32", Variant(std::int32_t{-2147483647 - 1})},
                                         ResultCase{"byte", Variant(std::uint8_t{255})},
                                         ResultCase{"int64", Variant(std::int64_t{4'294'967'295})},
                                         ResultCase{"text", Variant(u"Смена открыта")},
                                         ResultCase{"empty_text", Variant(u"")},
                                         ResultCase{"bool", Variant(true)},
                                         ResultCase{"double", Variant(2.5)}),
                         [](const auto& info) { return std::string(info.param.kind); });

// A read and a call differ in flags and arguments, yet the same answer has to come back through
// both.
TEST_P(Results, CrossUnchanged) {
    scriptedControl().setResult("Answer", GetParam().answer);

    EXPECT_EQ(driver->read("Answer"), GetParam().answer);
    EXPECT_EQ(driver->call("Answer"), GetParam().answer);
}

TEST_F(DriverOverCom, ResultsConvertAsTheCommandsNeedThem) {
    scriptedControl().setResult("Code", Variant(std::int32_t{300}));
    scriptedControl().setResult("Count", Variant(u" 42 "));
    scriptedControl().setResult("Serial", Variant(std::int64_t{3'000'000'000}));
    scriptedControl().setResult("Flag", Variant(true));
    scriptedControl().setResult("Rate", Variant(2.5));

    EXPECT_EQ(driver->callInt32("Code"), 300);
    EXPECT_EQ(driver->readInt32("Count"), 42);
    // Does not fit a signed 32-bit integer, so it is read as 64 bits and narrowed afterwards.
    EXPECT_EQ(static_cast<std::uint32_t>(driver->readInt64("Serial")), 3'000'000'000u);
    // COM's true is -1, all bits set, not 1.
    EXPECT_EQ(driver->readInt32("Flag"), -1);
    // A half goes to the even neighbour, as in COM's own conversions; rounding halves up would
    // give 3.
    EXPECT_EQ(driver->readInt32("Rate"), 2);
    EXPECT_EQ(driver->readText("Code"), u"300");
}

TEST_F(DriverOverCom, ResultThatDoesNotConvertThrows) {
    scriptedControl().setResult("Count", Variant(u"сорок два"));

    // The pattern of the failure tests: FAIL() returns from the test when nothing was thrown, so a
    // missing exception cannot pass unnoticed, and the handler then looks at the status or the
    // message.
    try {
        driver->readInt32("Count");
        FAIL() << "no exception";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.status(), automation::status::typeMismatch);
    }
}

TEST_F(DriverOverCom, CyrillicTextBothWays) {
    // Ё, ё and № lie outside the unbroken Unicode range from А to я, so a conversion that merely
    // shifts that range would damage them.
    const std::u16string sent = u"Кефир «Домик в деревне» ёЁ №7";
    const std::u16string answered = u"Ошибка связи: ЩЪЫЭЮЯ";
    scriptedControl().setResult("DescriptionError", Variant(answered));

    driver->put("NameGoods", Variant(sent));

    ASSERT_EQ(callsTo("NameGoods").size(), 1u);
    EXPECT_EQ(callsTo("NameGoods")[0].args[0].value, Variant(sent));
    EXPECT_EQ(driver->readText("DescriptionError"), answered);
}

// ---- Failures ------------------------------------------------------------------

TEST_F(DriverOverCom, UnknownNameThrowsNamingTheMember) {
    scriptedControl().failLookup("NoSuchMember");

    try {
        driver->read("NoSuchMember");
        FAIL() << "no exception";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.status(), automation::status::unknownName);
        EXPECT_NE(std::string(e.what()).find("NoSuchMember"), std::string::npos) << e.what();
    }
    // The failed lookup ends the access: without an id there is nothing to invoke.
    EXPECT_TRUE(callsTo("NoSuchMember").empty());
}

TEST_F(DriverOverCom, ExceptionCarriesTheComponentsDescription) {
    scriptedControl().failInvoke("PrintText", exception, u"Нет бумаги в принтере");

    try {
        driver->call("PrintText");
        FAIL() << "no exception";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.status(), exception);
        // what() holds narrow text, so the component's UTF-16 description is looked for in its
        // UTF-8 form.
        EXPECT_NE(std::string(e.what()).find(automation::toUtf8(u"Нет бумаги в принтере")), std::string::npos)
            << e.what();
    }
}

TEST_F(DriverOverCom, ExceptionWithoutDescriptionNamesTheServersOwnCode) {
    // With the description empty, the closing 3 is all the server tells about its failure, and it
    // has to show up in the message.
    scriptedControl().failInvoke("PrintText", exception, u"", 0, 3);

    try {
        driver->call("PrintText");
        FAIL() << "no exception";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.status(), exception);
        EXPECT_NE(std::string(e.what()).find("DISP_E_EXCEPTION: server code 3"), std::string::npos)
            << e.what();
    }
}

// A failure other than an exception from the component keeps its own status and is not folded into
// a general one.
TEST_F(DriverOverCom, FailedInvokeKeepsItsStatus) {
    scriptedControl().failInvoke("OpenCheck", automation::status::badParamCount);

    try {
        driver->call("OpenCheck");
        FAIL() << "no exception";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.status(), automation::status::badParamCount);
    }
}

TEST_F(DriverOverCom, ReleasedDriverReleasesTheServersObject) {
    const int before = scriptedControl().liveObjects();
    // Without a live object at the start, the drop by one below would prove nothing about the
    // driver's release.
    EXPECT_GE(before, 1);

    driver.reset();

    EXPECT_EQ(scriptedControl().liveObjects(), before - 1);
}

TEST(ComCreation, UnregisteredProgIdThrowsTheSystemsStatus) {
    const auto apartment = automation::joinApartment();
    const auto factory = automation::makeDefaultObjectFactory();

    try {
        factory->create("DrvTest.NeverRegistered");
        FAIL() << "no exception";
    } catch (const automation::Error& e) {
        // Either status is right: one says the ProgID is not a valid class string, the other that
        // no class is registered for it.
        EXPECT_TRUE(e.status() == automation::status::invalidClassString ||
                    e.status() == automation::status::classNotRegistered)
            << automation::statusHex(e.status());
        EXPECT_NE(std::string(e.what()).find("DrvTest.NeverRegistered"), std::string::npos) << e.what();
    }
}

// ---- Lookup locale -------------------------------------------------------------

// An object that only records how its names were looked up.
class LookupRecorder final : public IDispatch {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
            *out = static_cast<IDispatch*>(this);
            // COM counts one reference for each interface pointer handed out; the receiver has to
            // release it.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    // Does not delete at zero, because the recorder lives on the test's stack. The count is kept
    // just to be compared at the end.
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override {
        // The first entry is the member's name; any further ones would be names of its arguments.
        lookedUp.emplace_back(names[0]);
        locales.push_back(locale);
        for (UINT i = 0; i < count; ++i) {
            // The same id for every name, which the test then expects back from lookup().
            ids[i] = 7;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return S_OK;
    }

    ULONG references = 1; // the test's own
    std::vector<std::wstring> lookedUp;
    std::vector<LCID> locales;
};

TEST(ComLookup, NamesAreLookedUpInTheThreadsLocale) {
    const auto apartment = automation::joinApartment();
    // The locale belongs to the thread and would carry over into later tests, so it is put back
    // once the lookups are done.
    const LCID before = GetThreadLocale();
    // Far longer than a usual member name; the last comparison of names shows whether it arrives
    // uncut.
    const std::string longName(100, 'N');
    LookupRecorder recorder;
    std::vector<LCID> expected;
    {
        recorder.AddRef(); // taken over by the dispatch
        // Takes over the reference just added, so the count stands at 2. The inner scope destroys
        // the dispatch before the checks, which must find the count back at 1.
        automation::com::ComDispatch dispatch(&recorder, apartment);
        for (const LANGID language :
             {MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT), MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN)}) {
            const LCID locale = MAKELCID(language, SORT_DEFAULT);
            ASSERT_TRUE(SetThreadLocale(locale));
            // Reads the locale back instead of trusting the value passed in, so the expectation is
            // what the thread really has.
            expected.push_back(GetThreadLocale());
            automation::DispId id = 0;
            EXPECT_EQ(dispatch.lookup(u"NamePort", id), automation::status::ok);
            EXPECT_EQ(id, 7);
        }
        automation::DispId id = 0;
        // No locale change comes before this lookup, so it has to repeat the second one.
        EXPECT_EQ(dispatch.lookup(std::u16string(longName.begin(), longName.end()), id),
                  automation::status::ok);
        expected.push_back(GetThreadLocale());
    }
    SetThreadLocale(before);

    EXPECT_EQ(recorder.locales, expected);
    // Guards the comparison above: were both locales equal, a dispatch that fixed its locale at
    // the first lookup would pass as well.
    EXPECT_NE(expected[0], expected[1]);
    EXPECT_EQ(recorder.lookedUp, (std::vector<std::wstring>{L"NamePort", L"NamePort",
                                                            std::wstring(longName.begin(), longName.end())}));
    EXPECT_EQ(recorder.references, 1u) << "the dispatch released its reference";
}

// ---- A server of the other bitness ------------------------------------------------

// Registers a ProgID whose class has an in-process server in the other
// bitness's registry view only, as a 32-bit driver looks to a 64-bit bench.
class OtherBitnessRegistration {
public:
    static constexpr wchar_t progId[] = L"DrvTest.OtherBitness";
    static constexpr wchar_t clsid[] = L"{0C2A9D57-6E1B-4F3A-8D24-95B7E1C0A4F2}";

    // The ProgID key is seen from both registry views, while CLSID is kept apart for each bitness.
    // The name therefore resolves to a class, but its server is missing from this process's own
    // view.
    OtherBitnessRegistration() {
        set(progId + std::wstring(L"\\CLSID"), clsid, 0);
        set(L"CLSID\\" + std::wstring(clsid) + L"\\InprocServer32", L"C:\\drivers\\other_bitness.dll",
            otherView);
    }
    ~OtherBitnessRegistration() {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, progId);
        HKEY classes = nullptr;
        // RegDeleteTreeW takes no view flag, so the CLSID key is opened in the other view first
        // and the class is deleted through that handle.
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_ALL_ACCESS | otherView, &classes) ==
            ERROR_SUCCESS) {
            RegDeleteTreeW(classes, clsid);
            RegCloseKey(classes);
        }
    }
    // A copy's destructor would delete the keys while the first object still needs them.
    OtherBitnessRegistration(const OtherBitnessRegistration&) = delete;
    OtherBitnessRegistration& operator=(const OtherBitnessRegistration&) = delete;

    // The pointer size gives the bitness of this process: 8 bytes means 64-bit, so the other view
    // is the 32-bit one.
    static constexpr REGSAM otherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;

private:
    // ASSERT_EQ returns from the function it stands in, which has to be void; it would not compile
    // in the constructor itself.
    static void set(const std::wstring& key, const std::wstring& value, REGSAM view) {
        HKEY handle = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_SET_VALUE | view, nullptr, &handle, nullptr),
                  ERROR_SUCCESS);
        // Writes the key's default value. REG_SZ counts its size in bytes with the closing null:
        // the 38 characters of clsid take 39 * 2 = 78.
        RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(handle);
    }
};

TEST(ComCreation, ServerOfTheOtherBitnessOnlyIsExplained) {
    // Comes first so that the keys outlast everything that might look them up.
    const OtherBitnessRegistration registration;
    const auto apartment = automation::joinApartment();
    const auto factory = automation::makeDefaultObjectFactory();
    const std::string self = sizeof(void*) == 8 ? "64" : "32";
    const std::string other = sizeof(void*) == 8 ? "32" : "64";

    try {
        factory->create("DrvTest.OtherBitness");
        FAIL() << "no exception";
    } catch (const automation::Error& e) {
        const std::string message = e.what();
        // Windows: REGDB_E_CLASSNOTREG; Wine: REGDB_E_KEYMISSING.
        EXPECT_TRUE(e.status() == automation::status::classNotRegistered ||
                    e.status() == static_cast<automation::Status>(0x80040152u))
            << automation::statusHex(e.status());
        // The message has to name the server's bitness, the bench's own and a surrogate; each part
        // is looked for separately.
        EXPECT_NE(message.find("registered as a " + other + "-bit in-process server only"), std::string::npos)
            << message;
        EXPECT_NE(message.find("this bench is " + self + "-bit"), std::string::npos) << message;
        EXPECT_NE(message.find("surrogate"), std::string::npos) << message;
    }
}

// Isolated (the default), such a server goes to the component host of its
// bitness: a 64-bit bench starts drvtest-host32.exe for it. No 32-bit Wine
// runs here, and the 64-bit build has no such host beside it: the attempt
// names the program it chose.
TEST(ComCreation, IsolatedServerOfTheOtherBitnessGoesToTheOtherHost) {
    const OtherBitnessRegistration registration;
    automation::IsolatedObjectFactory factory;
    // The host is chosen for the server's bitness, not the bench's, so a 32-bit bench picks
    // drvtest-host.exe.
    const std::string other = sizeof(void*) == 8 ? "drvtest-host32.exe" : "drvtest-host.exe";
    try {
        factory.create("DrvTest.OtherBitness");
        FAIL() << "no exception";
    } catch (const automation::Error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("cannot start the component host"), std::string::npos) << message;
        // The closing quote ties the name to the end of the quoted program path in the message.
        EXPECT_NE(message.find(other + "\""), std::string::npos) << message;
    }
}

TEST(ComCreation, UnregisteredClassIsNotBlamedOnBitness) {
    const auto apartment = automation::joinApartment();
    const auto factory = automation::makeDefaultObjectFactory();
    HKEY handle = nullptr;
    // Made in the process's default view, and the class id written into it has no CLSID entry made
    // for either bitness. Here a missing class is the whole truth.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"DrvTest.NoClass\\CLSID", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    const std::wstring clsid = L"{5E0F4C1D-2B7A-4A86-9E31-C7D0B2A9F6E4}";
    RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid.c_str()),
                   static_cast<DWORD>((clsid.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);

    try {
        factory->create("DrvTest.NoClass");
        // Unlike FAIL() this does not return, so the key is still deleted at the end.
        ADD_FAILURE() << "no exception";
    } catch (const automation::Error& e) {
        EXPECT_TRUE(e.status() == automation::status::classNotRegistered ||
                    e.status() == static_cast<automation::Status>(0x80040152u))
            << e.what();
        // Neither "32-bit" nor "64-bit" may appear; the ProgID itself does not contain these
        // letters, so quoting it does no harm.
        EXPECT_EQ(std::string(e.what()).find("bit"), std::string::npos) << e.what();
    }
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"DrvTest.NoClass");
}

} // namespace
