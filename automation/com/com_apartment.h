#pragma once

#include <memory>

namespace automation {

// The calling thread as a single-threaded COM apartment, for as long as the
// object lives. Joining an apartment the thread already is (for example the
// one the GUI toolkit set up) is fine; a thread that is a multi-threaded
// apartment throws automation::Error, since the driver needs a
// single-threaded one. Create, use and destroy it on one thread.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
};

// The apartment of the calling thread, shared: objects keep it alive so that
// COM is left only after the last one is released.
std::shared_ptr<ComApartment> joinApartment();

} // namespace automation
