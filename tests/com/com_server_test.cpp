// The COM server side on its own: what regsvr32 registered, and how the
// IDispatch adapter over a component object answers calls that the driver
// layer never makes (other clients do).
#include "com_test_support.h"

#include "automation/com/com_apartment.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <oleauto.h>

#include <memory>

namespace {

using automation::Variant;
using comtest::callsTo;
using comtest::scriptedControl;

// Lets unique_ptr own one COM reference. It needs no null check because unique_ptr does not call
// its deleter for an empty pointer.
struct Releaser {
    void operator()(IUnknown* p) const { p->Release(); }
};
using DispatchPtr = std::unique_ptr<IDispatch, Releaser>;

// Reads a string value under HKEY_CLASSES_ROOT; a null name means the key's default value. A
// missing key, another type or a text too long for the buffer all give an empty string, so a
// caller sees a failed comparison instead of an error code.
std::wstring registryText(const std::wstring& key, const wchar_t* name) {
    wchar_t value[1024] = {};
    // RegGetValueW counts in bytes, not characters.
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS) {
        return {};
    }
    return value;
}

// Calls the adapter through raw IDispatch, while scriptedControl() sets what the component behind
// it answers and callsTo() shows what reached it. That control is shared between tests, so each
// test starts by resetting it.
class ServerAdapter : public testing::Test {
protected:
    void SetUp() override {
        scriptedControl().reset();
        CLSID clsid{};
        // A failed ASSERT here makes googletest skip the test body, so no test runs with a null
        // object.
        ASSERT_EQ(CLSIDFromProgID(L"DrvTest.Scripted", &clsid), S_OK);
        IDispatch* raw = nullptr;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(&raw)),
                  S_OK);
        // The reference handed out by CoCreateInstance passes to the smart pointer, with no extra
        // AddRef.
        object.reset(raw);
    }

    DISPID idOf(const wchar_t* name) {
        // GetIDsOfNames takes pointers to writable text, so the literal is copied first.
        std::wstring text(name);
        LPOLESTR names[] = {text.data()};
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id), S_OK);
        return id;
    }

    // Builds the DISPPARAMS by hand so that tests can send combinations a well-behaved client
    // would not. IDispatch expects arguments last first, with the named ones at the front. The
    // vector holds plain bitwise copies of the variants, so whatever they point to still belongs
    // to the test, which must free it.
    HRESULT invoke(const wchar_t* name, WORD flags, std::vector<VARIANTARG> reversedArgs,
                   std::vector<DISPID> named, VARIANT* result = nullptr, EXCEPINFO* exception = nullptr) {
        DISPPARAMS params{reversedArgs.data(), named.data(), static_cast<UINT>(reversedArgs.size()),
                          static_cast<UINT>(named.size())};
        UINT argumentInError = 0;
        return object->Invoke(idOf(name), IID_NULL, 0, flags, &params, result, exception, &argumentInError);
    }

    // Declared before the object on purpose: the apartment is joined before SetUp creates the
    // object, and since members are destroyed in reverse order, the object is released while the
    // apartment is still held.
    std::shared_ptr<automation::ComApartment> apartment = automation::joinApartment();
    DispatchPtr object;
};

// Follows the registry from the ProgID to the CLSID, then to the DLL and back to the ProgID. The
// CLSID is an ASSERT because the later keys are built from it.
TEST(ServerRegistration, NamesThisDllAsAnApartmentInProcessServer) {
    const std::wstring clsid = registryText(L"DrvTest.Scripted\\CLSID", nullptr);
    ASSERT_EQ(clsid, L"{6F675FE3-8CEF-4AAC-BFC1-128F6931718C}");
    const std::wstring server = registryText(L"CLSID\\" + clsid + L"\\InprocServer32", nullptr);
    EXPECT_TRUE(server.ends_with(L"\\drvtest_scripted_com.dll")) << std::string(server.begin(), server.end());
    EXPECT_EQ(registryText(L"CLSID\\" + clsid + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
    EXPECT_EQ(registryText(L"CLSID\\" + clsid + L"\\ProgID", nullptr), L"DrvTest.Scripted");
}

// By IDispatch convention the new value of a property put is labelled DISPID_PROPERTYPUT. Here the
// value is present but unlabelled, and the empty call list shows that the refusal comes before the
// component is reached.
TEST_F(ServerAdapter, PutWithoutTheNamedValueArgumentIsRefused) {
    VARIANTARG value;
    VariantInit(&value);
    value.vt = VT_I4, value.lVal = 5;

    EXPECT_EQ(invoke(L"Section", DISPATCH_PROPERTYPUT, {value}, {}), DISP_E_PARAMNOTFOUND);
    EXPECT_TRUE(callsTo("Section").empty());
}

// The mirror case of the put: a method call takes its arguments by position only, so one labelled
// argument is enough to refuse the call before the component sees it.
TEST_F(ServerAdapter, MethodWithNamedArgumentsIsRefused) {
    VARIANTARG value;
    VariantInit(&value);
    value.vt = VT_I4, value.lVal = 5;

    EXPECT_EQ(invoke(L"Sale", DISPATCH_METHOD, {value}, {7}), DISP_E_NONAMEDARGS);
    EXPECT_TRUE(callsTo("Sale").empty());
}

// IDispatch reserves this parameter, which must be IID_NULL. The second half gets its id through
// idOf, which passes IID_NULL, so only the Invoke call itself is at fault.
TEST_F(ServerAdapter, OnlyTheNullInterfaceIdIsAccepted) {
    std::wstring text(L"Sale");
    LPOLESTR names[] = {text.data()};
    DISPID id = 0;
    EXPECT_EQ(object->GetIDsOfNames(IID_IDispatch, names, 1, LOCALE_SYSTEM_DEFAULT, &id),
              DISP_E_UNKNOWNINTERFACE);
    DISPPARAMS none{};
    EXPECT_EQ(
        object->Invoke(idOf(L"Sale"), IID_IDispatch, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
        DISP_E_UNKNOWNINTERFACE);
}

TEST_F(ServerAdapter, UnknownNameAnswersUnknownId) {
    scriptedControl().failLookup("Nothing");
    std::wstring text(L"Nothing");
    LPOLESTR names[] = {text.data()};
    // Starts at 0 so that the DISPID_UNKNOWN checked below must have been written by the adapter.
    DISPID id = 0;

    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
}

TEST_F(ServerAdapter, VariantVariableIsChangedInPlace) {
    scriptedControl().setWriteBack("NamePort", Variant(u"COM8"));
    VARIANT variable;
    VariantInit(&variable);
    variable.vt = VT_BSTR, variable.bstrVal = SysAllocString(L"COM1");
    VARIANTARG reference;
    VariantInit(&reference);
    // The reference owns nothing; it only points at the variable, so the variable alone is cleared
    // at the end.
    reference.vt = VT_VARIANT | VT_BYREF, reference.pvarVal = &variable;

    EXPECT_EQ(invoke(L"NamePort", DISPATCH_PROPERTYPUT, {reference}, {DISPID_PROPERTYPUT}), S_OK);

    ASSERT_EQ(variable.vt, VT_BSTR);
    EXPECT_STREQ(variable.bstrVal, L"COM8");
    ASSERT_EQ(callsTo("NamePort").size(), 1u);
    // 8 | 0x4000 is VT_BSTR | VT_BYREF: the component is shown a text by reference, not the
    // VARIANT wrapped around it.
    EXPECT_EQ(callsTo("NamePort")[0].args[0].vt, 8 | 0x4000);
    VariantClear(&variable);
}

// The 16-bit integer arrives as a 64-bit one with its sign kept, and the single-precision number
// as a double. 1.5 is exact in binary, so comparing for equality is sound.
TEST_F(ServerAdapter, NumberKindsTheComponentLacksArriveWidened) {
    VARIANTARG small;
    VariantInit(&small);
    small.vt = VT_I2, small.iVal = -12;
    VARIANTARG single;
    VariantInit(&single);
    single.vt = VT_R4, single.fltVal = 1.5f;

    EXPECT_EQ(invoke(L"Quantity", DISPATCH_PROPERTYPUT, {small}, {DISPID_PROPERTYPUT}), S_OK);
    EXPECT_EQ(invoke(L"Price", DISPATCH_PROPERTYPUT, {single}, {DISPID_PROPERTYPUT}), S_OK);

    EXPECT_EQ(callsTo("Quantity").at(0).args.at(0).value, Variant(std::int64_t{-12}));
    EXPECT_EQ(callsTo("Price").at(0).args.at(0).value, Variant(1.5));
}

TEST_F(ServerAdapter, ExceptionFillsDescriptionAndSource) {
    scriptedControl().failInvoke("Reports", automation::status::exception, u"Смена превысила 24 часа");
    // VT_ERROR with DISP_E_PARAMNOTFOUND is how Automation clients mark an optional argument as
    // left out.
    VARIANTARG omitted;
    VariantInit(&omitted);
    omitted.vt = VT_ERROR, omitted.scode = DISP_E_PARAMNOTFOUND;
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO exception{};

    EXPECT_EQ(invoke(L"Reports", DISPATCH_METHOD, {omitted}, {}, &result, &exception), DISP_E_EXCEPTION);

    EXPECT_STREQ(exception.bstrDescription, L"Смена превысила 24 часа");
    EXPECT_STREQ(exception.bstrSource, L"DrvTest.Scripted");
    EXPECT_TRUE(FAILED(exception.scode));
    // The caller of Invoke owns the strings in the exception record. SysFreeString accepts null,
    // so the help file needs no check.
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrHelpFile);
}

struct ComponentCodeCase {
    std::int32_t code;
    WORD wCode;
    SCODE scode;
};

// ctest lists each case by this instead of its bytes.
void PrintTo(const ComponentCodeCase& value, std::ostream* out) {
    *out << "code " << value.code;
}

class ComponentCodes : public ServerAdapter, public testing::WithParamInterface<ComponentCodeCase> {};

// Codes 1 to 0xFFFF fit the 16-bit wCode and are also added to 0x80040000, so 3 gives 0x80040003.
// 0x10000 no longer fits, so wCode is 0 and the code only gains the failure bit: 0x80010000. Zero
// would read as success and becomes E_FAIL. A code that is already a failing HRESULT passes
// unchanged.
INSTANTIATE_TEST_SUITE_P(EveryRange, ComponentCodes,
                         testing::Values(ComponentCodeCase{3, 3, static_cast<SCODE>(0x80040003u)},
                                         ComponentCodeCase{0xFFFF, 0xFFFF, static_cast<SCODE>(0x8004FFFFu)},
                                         ComponentCodeCase{0x10000, 0, static_cast<SCODE>(0x80010000u)},
                                         ComponentCodeCase{0, 0, E_FAIL},
                                         ComponentCodeCase{static_cast<std::int32_t>(0x80040154u), 0,
                                                           static_cast<SCODE>(0x80040154u)}));

// Script hosts read either field: both must say "failed" and carry the number.
TEST_P(ComponentCodes, ReachTheExceptionRecordAsAFailure) {
    scriptedControl().failInvoke("Reports", automation::status::exception, u"", 0, GetParam().code);
    EXCEPINFO exception{};

    EXPECT_EQ(invoke(L"Reports", DISPATCH_METHOD, {}, {}, nullptr, &exception), DISP_E_EXCEPTION);

    EXPECT_EQ(exception.wCode, GetParam().wCode);
    EXPECT_EQ(exception.scode, GetParam().scode);
    EXPECT_TRUE(FAILED(exception.scode));
    EXPECT_EQ(exception.bstrDescription, nullptr);
    SysFreeString(exception.bstrSource);
}

// Script hosts pass their variables by reference in the kinds they keep them
// in; a component writing a 32-bit integer into one must reach the caller.
TEST_F(ServerAdapter, SmallIntegerAndBooleanVariablesTakeWhatTheComponentWrites) {
    // One write-back serves both calls below: 7 is stored as it is in the SHORT, while for the
    // boolean any non-zero number becomes VARIANT_TRUE.
    scriptedControl().setWriteBack("GetStatus", Variant(std::int32_t{7}));
    SHORT small = 1;
    VARIANT_BOOL flag = VARIANT_FALSE;
    VARIANTARG smallRef;
    VariantInit(&smallRef);
    smallRef.vt = VT_I2 | VT_BYREF, smallRef.piVal = &small;
    VARIANTARG flagRef;
    VariantInit(&flagRef);
    flagRef.vt = VT_BOOL | VT_BYREF, flagRef.pboolVal = &flag;

    EXPECT_EQ(invoke(L"GetStatus", DISPATCH_METHOD, {smallRef}, {}), S_OK);
    EXPECT_EQ(invoke(L"GetStatus", DISPATCH_METHOD, {flagRef}, {}), S_OK);

    EXPECT_EQ(small, 7);
    EXPECT_EQ(flag, VARIANT_TRUE);
    const auto calls = callsTo("GetStatus");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args.at(0).vt, 3 | 0x4000); // a 32-bit integer variable
    EXPECT_EQ(calls[0].args.at(0).value, Variant(std::int32_t{1}));
    // The boolean also reaches the component as an integer, VARIANT_FALSE as 0.
    EXPECT_EQ(calls[1].args.at(0).value, Variant(std::int32_t{0}));
}

// A SHORT ends at 32767. Cutting 70000 to 16 bits would silently leave 4464, so the adapter must
// report the overflow and keep the caller's old value of 1.
TEST_F(ServerAdapter, SmallIntegerVariableRefusesAValueItCannotHold) {
    scriptedControl().setWriteBack("GetStatus", Variant(std::int32_t{70000}));
    SHORT small = 1;
    VARIANTARG smallRef;
    VariantInit(&smallRef);
    smallRef.vt = VT_I2 | VT_BYREF, smallRef.piVal = &small;

    EXPECT_EQ(invoke(L"GetStatus", DISPATCH_METHOD, {smallRef}, {}), DISP_E_OVERFLOW);
    EXPECT_EQ(small, 1);
}

struct HeldCase {
    const char* kind;
    VARTYPE vt;
    LONG before; // as a 32-bit integer
};

class HeldVariables : public ServerAdapter, public testing::WithParamInterface<HeldCase> {};

// The last field is what the component must see on entry: VARIANT_TRUE is -1 in Automation, and an
// unassigned variable counts as 0.
INSTANTIATE_TEST_SUITE_P(ScriptKinds, HeldVariables,
                         testing::Values(HeldCase{"small", VT_I2, 5}, HeldCase{"boolean", VT_BOOL, -1},
                                         HeldCase{"unassigned", VT_EMPTY, 0}),
                         [](const auto& info) { return std::string(info.param.kind); });

// A VARIANT variable of a script kind becomes the 32-bit integer the
// component wrote, in place, whatever the value.
TEST_P(HeldVariables, BecomeThe32BitIntegerTheComponentWrites) {
    // 115200 does not fit 16 bits. A bare SHORT would have to refuse it, but a VARIANT can change
    // its type to hold it.
    scriptedControl().setWriteBack("GetStatus", Variant(std::int32_t{115200}));
    VARIANT variable;
    VariantInit(&variable);
    variable.vt = GetParam().vt;
    // VT_EMPTY carries no value, so it needs no branch of its own.
    if (GetParam().vt == VT_I2) {
        variable.iVal = static_cast<SHORT>(GetParam().before);
    } else if (GetParam().vt == VT_BOOL) {
        variable.boolVal = VARIANT_TRUE;
    }
    VARIANTARG reference;
    VariantInit(&reference);
    reference.vt = VT_VARIANT | VT_BYREF, reference.pvarVal = &variable;

    EXPECT_EQ(invoke(L"GetStatus", DISPATCH_METHOD, {reference}, {}), S_OK);

    EXPECT_EQ(variable.vt, VT_I4);
    EXPECT_EQ(variable.lVal, 115200);
    ASSERT_EQ(callsTo("GetStatus").size(), 1u);
    // 3 | 0x4000 is VT_I4 | VT_BYREF: whatever kind the script held, the component is offered a
    // 32-bit integer to write to.
    EXPECT_EQ(callsTo("GetStatus")[0].args.at(0).vt, 3 | 0x4000);
    EXPECT_EQ(callsTo("GetStatus")[0].args.at(0).value,
              Variant(static_cast<std::int32_t>(GetParam().before)));
}

TEST_F(ServerAdapter, AnswersOnlyItsOwnInterfaces) {
    IUnknown* other = nullptr;
    EXPECT_EQ(object->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&other)), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    // Starts at a non-zero number so that the 0 below must come from the adapter. Zero means it
    // offers no type information, so clients have to find members by name through GetIDsOfNames.
    UINT count = 9;
    EXPECT_EQ(object->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
}

} // namespace
