#include "com_apartment.h"

#include "automation/error.h"

#include <objbase.h>

namespace automation {

ComApartment::ComApartment() {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr)) {
        throw Error(hr, "cannot make this thread a single-threaded COM apartment (" + statusHex(hr) + ")");
    }
}

ComApartment::~ComApartment() {
    CoUninitialize();
}

std::shared_ptr<ComApartment> joinApartment() {
    // One per thread; the weak reference lets the last user end it.
    thread_local std::weak_ptr<ComApartment> current;
    auto apartment = current.lock();
    if (!apartment) {
        apartment = std::make_shared<ComApartment>();
        current = apartment;
    }
    return apartment;
}

} // namespace automation
