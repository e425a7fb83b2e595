/*
 * Wraps the platform's default factory so that the driver's ProgID, in any ASCII case, creates a
 * DrvTest.Scripted object, while any other ProgID passes through unchanged. makeObjectFactory
 * returns this wrapper, so the window under test can ask for its usual ProgID.
 */
#include "widget_support.h"

#include "automation/ascii_case.h"
#include "driver/driver_object.h"

namespace testing_support {

namespace {

// The driver's ProgID reaches the scripted COM server.
class ScriptedDriverFactory : public automation::ObjectFactory {
public:
    std::unique_ptr<automation::Dispatch> create(const std::string& progId) override {
        return platform_->create(automation::equalIgnoringAsciiCase(progId, driver::driverProgId)
                                     ? std::string("DrvTest.Scripted")
                                     : progId);
    }

private:
    std::unique_ptr<automation::ObjectFactory> platform_ = automation::makeDefaultObjectFactory();
};

} // namespace

std::unique_ptr<automation::ObjectFactory> makeObjectFactory() {
    return std::make_unique<ScriptedDriverFactory>();
}

} // namespace testing_support
