/*
 * Hands the tests the platform's default object factory unchanged, with no ProgID redirected.
 */
#include "widget_support.h"

namespace testing_support {

std::unique_ptr<automation::ObjectFactory> makeObjectFactory() {
    return automation::makeDefaultObjectFactory();
}

} // namespace testing_support
