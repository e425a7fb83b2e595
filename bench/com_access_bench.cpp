// The cost of one member access through our COM client (driver layer, then
// the COM backend: GetIDsOfNames and Invoke with our argument and result
// conversions) against bare GetIDsOfNames + Invoke on the same in-process
// server. Rounds of each alternate, so that a busy machine slows both alike;
// the figure is the ratio of the medians of one run. Needs the benchmark
// component registered (regsvr32 drvtest_bench_com.dll).
//
//     com_access_bench [rounds]      (default 15)
#include "automation/com/com_apartment.h"
#include "automation/object_factory.h"
#include "driver/driver_object.h"
#include "figures.h"

#include <windows.h>

#include <oleauto.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr const char* progId = "DrvTest.BenchSale";
constexpr int callsPerRound = 2000;

// What a caller without our layers does: the name looked up on every access,
// then one Invoke, as the driver contract asks.
class BareAccess {
public:
    BareAccess() {
        CLSID clsid{};
        if (FAILED(CLSIDFromProgID(L"DrvTest.BenchSale", &clsid)) ||
            FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                    reinterpret_cast<void**>(&object_)))) {
            std::fprintf(stderr, "com_access_bench: %s is not registered\n", progId);
            std::exit(2);
        }
    }
    ~BareAccess() { object_->Release(); }
    BareAccess(const BareAccess&) = delete;
    BareAccess& operator=(const BareAccess&) = delete;

    void putSpeed(LONG& speed) {
        VARIANTARG arg;
        VariantInit(&arg);
        arg.vt = VT_I4 | VT_BYREF, arg.plVal = &speed;
        DISPID put = DISPID_PROPERTYPUT;
        DISPPARAMS params{&arg, &put, 1, 1};
        object_->Invoke(idOf(speedName), IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                        nullptr);
    }

    void readPort() {
        VARIANT result;
        VariantInit(&result);
        DISPPARAMS none{};
        object_->Invoke(idOf(portName), IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &result,
                        nullptr, nullptr);
        VariantClear(&result);
    }

private:
    DISPID idOf(const wchar_t* name) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        DISPID id = DISPID_UNKNOWN;
        object_->GetIDsOfNames(IID_NULL, names, 1, GetThreadLocale(), &id);
        return id;
    }

    static constexpr const wchar_t* speedName = L"SpeedPort";
    static constexpr const wchar_t* portName = L"NamePort";
    IDispatch* object_ = nullptr;
};

double nanosecondsPerCall(const std::function<void()>& access) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < callsPerRound; ++i) {
        access();
    }
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / callsPerRound;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Comparison {
    double ours;
    double bare;
};

Comparison compare(int rounds, const std::function<void()>& ours, const std::function<void()>& bare) {
    ours();
    bare(); // warm both paths up
    std::vector<double> oursTimes;
    std::vector<double> bareTimes;
    for (int round = 0; round < rounds; ++round) {
        oursTimes.push_back(nanosecondsPerCall(ours));
        bareTimes.push_back(nanosecondsPerCall(bare));
    }
    return {median(oursTimes), median(bareTimes)};
}

void report(const std::string& access, const Comparison& c) {
    bench::printInformation(access + ", our COM client (ns)", c.ours, "ns");
    bench::printInformation(access + ", bare IDispatch (ns)", c.bare, "ns");
    bench::printFigure(access + ", ours / bare", c.ours / c.bare, "x", 2.0);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const auto apartment = automation::joinApartment();
    const auto factory = automation::makeDefaultObjectFactory();
    driver::DriverObject ours(factory->create(progId));
    BareAccess bare;

    std::int32_t speed = 19200;
    LONG bareSpeed = 19200;
    report("put of an integer variable",
           compare(
               rounds, [&] { ours.put("SpeedPort", automation::Variant::byRef(&speed)); },
               [&] { bare.putSpeed(bareSpeed); }));
    report("read of a text", compare(
                                 rounds, [&] { (void)ours.read("NamePort"); }, [&] { bare.readPort(); }));
    return 0;
}
