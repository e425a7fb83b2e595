// A small component for the script-host tests: a method that takes a 32-bit
// integer variable and writes into it, as a driver's status methods do, and
// one that fails with the component's own error number and no description.
#include "com_server.h"
#include "component_support.h"

namespace {

using automation::Variant;

class ScriptProbe : public component::MemberTableObject {
public:
    ScriptProbe() {
        setMembers({
            // Store variable, value: writes the value into the variable.
            {.name = "Store",
             .call =
                 [](std::span<component::Param> args) {
                     args[0].writeBack(Variant(automation::toInt32(args[1].value())));
                     return Variant(std::int32_t{0});
                 },
             .minArgs = 2,
             .maxArgs = 2},
            // Twice variable: doubles the 32-bit integer in the variable.
            {.name = "Twice",
             .call =
                 [](std::span<component::Param> args) {
                     const std::int32_t value = automation::toInt32(args[0].value());
                     args[0].writeBack(Variant(static_cast<std::int32_t>(value * 2)));
                     return Variant(std::int32_t{0});
                 },
             .minArgs = 1,
             .maxArgs = 1},
            // Fail code: DISP_E_EXCEPTION with that error number and no text.
            {.name = "Fail",
             .call = [](std::span<component::Param> args) -> Variant {
                 throw component::Exception(u"", automation::toInt32(args[0].value()),
                                            u"DrvTest.ScriptProbe");
             },
             .minArgs = 1,
             .maxArgs = 1},
        });
    }
};

std::unique_ptr<component::Object> makeProbe() {
    return std::make_unique<ScriptProbe>();
}

} // namespace

DRVTEST_COMPONENT_MODULE({"DrvTest.ScriptProbe", &makeProbe})

DRVTEST_COM_SERVER({"DrvTest.ScriptProbe",
                    {0x3b8e2c41, 0x5d7a, 0x4f09, {0x9c, 0x1e, 0x62, 0xa4, 0x0b, 0xd3, 0x7f, 0x15}}})
