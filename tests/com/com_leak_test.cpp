// Leak check of the COM path: every BSTR and VARIANT the client backend and
// the server adapter make is freed. BSTRs (and the server's own texts) come
// from the COM task allocator, so an allocation spy registered with COM sees
// every one; with the BSTR cache off (OANOCACHE) a freed BSTR really goes
// back to it. The spy counts the blocks handed out and not returned.
#include "com_test_support.h"

#include "automation/com/com_apartment.h"
#include "automation/error.h"
#include "driver/driver_object.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <oleauto.h>

#include <atomic>
#include <mutex>
#include <unordered_set>

namespace {

using automation::Variant;
using comtest::scriptedControl;

class AllocationSpy final : public IMallocSpy {
public:
    std::size_t outstanding() const {
        std::lock_guard lock(mutex_);
        return live_.size();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMallocSpy)) {
            *out = static_cast<IMallocSpy*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Lives for the whole test program.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
    void* STDMETHODCALLTYPE PostAlloc(void* block) override {
        if (block != nullptr) {
            std::lock_guard lock(mutex_);
            live_.insert(block);
        }
        return block;
    }
    void* STDMETHODCALLTYPE PreFree(void* block, BOOL spied) override {
        if (spied && block != nullptr) {
            std::lock_guard lock(mutex_);
            live_.erase(block);
        }
        return block;
    }
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* block, SIZE_T size, void** request, BOOL spied) override {
        if (spied && block != nullptr) {
            std::lock_guard lock(mutex_);
            live_.erase(block);
        }
        *request = block;
        return size;
    }
    void* STDMETHODCALLTYPE PostRealloc(void* block, BOOL) override { return PostAlloc(block); }
    void* STDMETHODCALLTYPE PreGetSize(void* block, BOOL) override { return block; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
    void* STDMETHODCALLTYPE PreDidAlloc(void* block, BOOL) override { return block; }
    int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}

private:
    mutable std::mutex mutex_;
    std::unordered_set<void*> live_;
};

AllocationSpy spy;

// Every kind of text the path carries: by-value and by-reference text out,
// text the component writes back, text results, exception texts, and the
// failures in between.
void exerciseTheComPath() {
    auto driver = comtest::makeScriptedDriver();
    scriptedControl().reset();
    scriptedControl().setWriteBack("NamePort", Variant(u"Порт, заменённый компонентой"));
    scriptedControl().setResult("DescriptionError", Variant(u"Описание ошибки"));
    scriptedControl().setResult("VersionFileServer", Variant(u"1.0.0.19"));
    scriptedControl().failInvoke("PrintText", automation::status::exception, u"Нет бумаги");
    scriptedControl().failInvoke("Text", automation::status::exception, u"Строка слишком длинная");
    scriptedControl().failLookup("Unknown");

    std::u16string port = u"COM1";
    driver->put("NamePort", automation::Variant::byRef(&port));
    std::u16string kept = u"не меняется";
    driver->put("NameGoods", automation::Variant::byRef(&kept));
    driver->put("NameGoods", Variant(u"Хлеб"));
    driver->readText("DescriptionError");
    driver->call("VersionFileServer");
    EXPECT_THROW(driver->call("PrintText"), automation::Error);
    std::u16string failing = u"текст";
    EXPECT_THROW(driver->put("Text", automation::Variant::byRef(&failing)), automation::Error);
    EXPECT_THROW(driver->read("Unknown"), automation::Error);
    scriptedControl().reset();
}

class ComLeakCheck : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The environment variable turns the cache off where the runtime reads
        // it at load; the call covers runtimes that only offer the function.
        if (HMODULE runtime = LoadLibraryW(L"oleaut32.dll")) {
            if (FARPROC noCache = GetProcAddress(runtime, "SetOaNoCache")) {
                reinterpret_cast<void(WINAPI*)()>(reinterpret_cast<void*>(noCache))();
            }
        }
        ASSERT_EQ(CoRegisterMallocSpy(&spy), S_OK);
    }
    static void TearDownTestSuite() { CoRevokeMallocSpy(); }

    std::shared_ptr<automation::ComApartment> apartment = automation::joinApartment();
};

TEST_F(ComLeakCheck, SpySeesABstrThatIsNotFreed) {
    const std::size_t before = spy.outstanding();
    BSTR text = SysAllocString(L"забытая строка");
    EXPECT_EQ(spy.outstanding(), before + 1);
    SysFreeString(text);
    EXPECT_EQ(spy.outstanding(), before);
}

TEST_F(ComLeakCheck, SpySeesAVariantThatIsNotCleared) {
    const std::size_t before = spy.outstanding();
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR, value.bstrVal = SysAllocString(L"значение");
    EXPECT_EQ(spy.outstanding(), before + 1);
    VariantClear(&value);
    EXPECT_EQ(spy.outstanding(), before);
}

TEST_F(ComLeakCheck, EveryBstrAndVariantOfTheComPathIsFreed) {
    // The first round loads the server and lets COM set up what it keeps.
    exerciseTheComPath();
    const std::size_t settled = spy.outstanding();

    for (int round = 0; round < 3; ++round) {
        exerciseTheComPath();
    }

    EXPECT_EQ(spy.outstanding(), settled);
}

} // namespace
