// The part of the hostile module that lets a C++ exception loose through
// the C interface, as a careless C++ component would.
#include <stdexcept>

extern "C" void hostile_throw(const char* what) {
    throw std::runtime_error(what);
}
