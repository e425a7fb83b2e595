// The client side of COM against an IDispatch written here, whose answers a
// test chooses: every kind a Variant holds crosses both ways, by value and by
// reference; an exception record whose texts the server fills only when
// asked (pfnDeferredFillIn) arrives filled; answers the bench does not
// convert (an object, an array, a reference to a VARIANT) are refused naming
// their kind, the object released and the array destroyed.
#include "automation/com/com_apartment.h"
#include "automation/com/com_dispatch.h"
#include "automation/error.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <oleauto.h>

#include <functional>
#include <vector>

namespace {

using automation::Variant;
namespace status = automation::status;

// An IDispatch whose Invoke runs the test's function; it counts its references.
class StubDispatch final : public IDispatch {
public:
    using Answer = std::function<HRESULT(DISPPARAMS*, VARIANT*, EXCEPINFO*)>;
    explicit StubDispatch(Answer answer) : answer_(std::move(answer)) {}

    ULONG references() const { return references_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) override {
        ids[0] = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT*) override {
        return answer_(params, result, exception);
    }

private:
    Answer answer_;
    ULONG references_ = 1; // the test's own
};

struct Call {
    automation::Status status;
    Variant result;
    automation::ExceptionInfo exception;
};

Call invoke(StubDispatch& stub, std::vector<Variant> args = {}) {
    stub.AddRef(); // the ComDispatch's, released with it
    automation::com::ComDispatch object(&stub, automation::joinApartment());
    Call call;
    call.status = object.invoke(1, automation::invokeMethod, args, &call.result, call.exception);
    return call;
}

HRESULT WINAPI fillDescription(EXCEPINFO* info) {
    info->bstrDescription = SysAllocString(L"описание по запросу");
    info->bstrSource = SysAllocString(L"Stub");
    info->scode = static_cast<SCODE>(0x800A01C9);
    return S_OK;
}

TEST(ComVariant, ADeferredExceptionRecordIsFilledBeforeItIsRead) {
    StubDispatch stub([](DISPPARAMS*, VARIANT*, EXCEPINFO* exception) {
        exception->pfnDeferredFillIn = &fillDescription;
        return DISP_E_EXCEPTION;
    });
    const Call call = invoke(stub);
    EXPECT_EQ(call.status, status::exception);
    EXPECT_EQ(call.exception.description, u"описание по запросу");
    EXPECT_EQ(call.exception.source, u"Stub");
    EXPECT_EQ(call.exception.code, static_cast<std::int32_t>(0x800A01C9));
    EXPECT_EQ(stub.references(), 1u);
}

TEST(ComVariant, AnswersOfEveryKindArriveAsTheirKind) {
    const std::pair<VARIANT, Variant> cases[] = {
        {[] {
             VARIANT v{};
             v.vt = VT_I2, v.iVal = -32768;
             return v;
         }(),
         Variant(std::int16_t{-32768})},
        {[] {
             VARIANT v{};
             v.vt = VT_CY, v.cyVal.int64 = 123456;
             return v;
         }(),
         Variant(automation::Currency{123456})},
        {[] {
             VARIANT v{};
             v.vt = VT_DATE, v.date = 46391.4375;
             return v;
         }(),
         Variant(automation::Date{46391.4375})},
        {[] {
             VARIANT v{};
             v.vt = VT_NULL;
             return v;
         }(),
         Variant(automation::Null{})},
        {[] {
             VARIANT v{};
             v.vt = VT_BOOL, v.boolVal = VARIANT_TRUE;
             return v;
         }(),
         Variant(true)},
        {[] {
             VARIANT v{};
             v.vt = VT_UI2, v.uiVal = 65535;
             return v;
         }(),
         Variant(std::int64_t{65535})},
    };
    for (const auto& [answer, expected] : cases) {
        SCOPED_TRACE(automation::describe(expected));
        StubDispatch stub([&answer](DISPPARAMS*, VARIANT* result, EXCEPINFO*) {
            *result = answer;
            return S_OK;
        });
        const Call call = invoke(stub);
        ASSERT_EQ(call.status, status::ok);
        EXPECT_EQ(call.result, expected);
        EXPECT_EQ(call.result.vt(), expected.vt());
    }
}

TEST(ComVariant, AnswersTheBenchDoesNotConvertAreRefusedAndFreed) {
    StubDispatch inner([](DISPPARAMS*, VARIANT*, EXCEPINFO*) { return S_OK; });
    VARIANT nested;
    VariantInit(&nested);
    struct Case {
        const char* what;
        std::function<void(VARIANT*)> answer;
        std::string named;
    };
    const Case cases[] = {
        {"an object",
         [&](VARIANT* result) {
             inner.AddRef();
             result->vt = VT_DISPATCH, result->pdispVal = &inner;
         },
         "the answer is VT_DISPATCH (an object), a kind the bench does not convert"},
        {"an array",
         [](VARIANT* result) {
             result->vt = VT_ARRAY | VT_VARIANT, result->parray = SafeArrayCreateVector(VT_VARIANT, 0, 3);
         },
         "the answer is VT_ARRAY|VT_VARIANT (an array), a kind the bench does not convert"},
        {"a reference to a VARIANT",
         [&](VARIANT* result) { result->vt = VT_VARIANT | VT_BYREF, result->pvarVal = &nested; },
         "the answer is VT_VARIANT|VT_BYREF (a reference), a kind the bench does not convert"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StubDispatch stub([&c](DISPPARAMS*, VARIANT* result, EXCEPINFO*) {
            c.answer(result);
            return S_OK;
        });
        const Call call = invoke(stub);
        EXPECT_EQ(call.status, status::typeMismatch);
        EXPECT_EQ(automation::toUtf8(call.exception.description), c.named);
        EXPECT_EQ(inner.references(), 1u) << "the object answered is released";
    }
}

TEST(ComVariant, ByReferenceArgumentsOfEveryKindComeBackChanged) {
    StubDispatch stub([](DISPPARAMS* params, VARIANT*, EXCEPINFO*) {
        // The platform's reversed order: the last argument first.
        for (UINT i = 0; i < params->cArgs; ++i) {
            VARIANTARG& arg = params->rgvarg[i];
            switch (arg.vt) {
            case VT_BOOL | VT_BYREF:
                *arg.pboolVal = *arg.pboolVal ? VARIANT_FALSE : VARIANT_TRUE;
                break;
            case VT_I2 | VT_BYREF:
                *arg.piVal += 1;
                break;
            case VT_R8 | VT_BYREF:
                *arg.pdblVal *= 2;
                break;
            case VT_CY | VT_BYREF:
                arg.pcyVal->int64 += 1;
                break;
            case VT_DATE | VT_BYREF:
                *arg.pdate += 1;
                break;
            case VT_NULL:
                break;
            default:
                return DISP_E_TYPEMISMATCH;
            }
        }
        return S_OK;
    });
    Variant flag(true), small(std::int16_t{-7}), rate(0.25), amount(automation::Currency{-1}),
        when(automation::Date{-1.25});
    const Call call = invoke(stub, {automation::referenceTo(flag), automation::referenceTo(small),
                                    automation::referenceTo(rate), automation::referenceTo(amount),
                                    automation::referenceTo(when), Variant(automation::Null{})});
    ASSERT_EQ(call.status, status::ok);
    EXPECT_EQ(flag, Variant(false));
    EXPECT_EQ(small, Variant(std::int16_t{-6}));
    EXPECT_EQ(rate, Variant(0.5));
    EXPECT_EQ(amount, Variant(automation::Currency{0}));
    EXPECT_EQ(when, Variant(automation::Date{-0.25}));
}

} // namespace
