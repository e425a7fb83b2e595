/*
 * Copies the connection settings between a TCOM and the driver: reading overwrites the fields,
 * pushing hands over their addresses, with an optional observer told of each put beforehand.
 */
#include "connection.h"

#include "driver_object.h"
#include "narrowing.h"

namespace driver {

namespace {
// The component takes the unsigned fields as 32-bit signed variables; the
// bit pattern is the same.
automation::Variant asSigned(std::uint32_t& field) {
    // The variant points at the caller's field, which must outlive its use; 4294967295 appears
    // there as -1.
    return automation::Variant::byRef(reinterpret_cast<std::int32_t*>(&field));
}
} // namespace

void readConnection(DriverObject& driver, TCOM& settings) {
    settings.NamePort = driver.readText("NamePort");
    settings.SpeedPort = low32(driver.readInt64("SpeedPort"));
    settings.TimeOut = low32(driver.readInt64("TimeOut"));
    settings.NumKKM = low32(driver.readInt64("NumKKM"));
}

void pushConnection(DriverObject& driver, TCOM& settings, const StepObserver& beforeEach) {
    const auto step = [&beforeEach](int position) {
        // The observer is empty by default, and calling an empty std::function would throw.
        if (beforeEach)
            beforeEach(position);
    };
    step(0);
    driver.put("NamePort", automation::Variant::byRef(&settings.NamePort));
    step(1);
    driver.put("SpeedPort", asSigned(settings.SpeedPort));
    step(2);
    driver.put("TimeOut", asSigned(settings.TimeOut));
    step(3);
    driver.put("NumKKM", asSigned(settings.NumKKM));
}

} // namespace driver
