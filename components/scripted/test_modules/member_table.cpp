// A module built on component::MemberTableObject, to test the helpers
// through the host the way a real component is reached.
#include "automation/error.h"
#include "component_support.h"

#include <stdexcept>

namespace {

using automation::Variant;

// Each entry exercises one path of the member table. The lambdas that capture this work on the
// object that registered them, so a copied table would still change the original's fields.
class Demo : public component::MemberTableObject {
public:
    Demo() {
        setMembers({
            {.name = "Counter",
             .get = [this] { return Variant(counter_); },
             .put = [this](component::Param& p) { counter_ = automation::toInt32(p.value()); }},
            {.name = "Label",
             .get = [this] { return Variant(label_); },
             .put = [this](component::Param& p) { label_ = automation::toText(p.value()); }},
            {.name = "ReadOnly", .get = [] { return Variant(u"fixed"); }},
            {.name = "WriteOnly", .put = [](component::Param&) {}},
            {.name = "Add",
             .call =
                 [](std::span<component::Param> args) {
                     // The bounds given below admit one or two arguments, so 2 and 3 answer 5 and
                     // a lone 2 answers 2.
                     std::int32_t sum = 0;
                     for (const auto& a : args) {
                         sum += automation::toInt32(a.value());
                     }
                     return Variant(sum);
                 },
             .minArgs = 1,
             .maxArgs = 2},
            // Doubles a by-reference argument in place and answers its kind.
            {.name = "Twice",
             .call =
                 [](std::span<component::Param> args) {
                     // The front element exists because the entry demands exactly one argument.
                     component::Param& p = args.front();
                     // Text is doubled by joining it to itself, "ab" to "abab", and anything else
                     // as a number, 21 to 42.
                     if (p.value().kind() == automation::VarKind::Text) {
                         p.writeBack(Variant(automation::toText(p.value()) + automation::toText(p.value())));
                     } else {
                         // Doubled as 64-bit, since twice 2147483647 would not fit in 32 bits.
                         p.writeBack(Variant(automation::toInt64(p.value()) * 2));
                     }
                     // The kind includes the by-reference bit 0x4000, which shows the caller how
                     // the argument arrived.
                     return Variant(static_cast<std::int32_t>(p.vt()));
                 },
             .minArgs = 1,
             .maxArgs = 1},
            {.name = "Fail",
             .call = [](std::span<component::Param>) -> Variant {
                 // A standard exception with non-ASCII text, which brings no error number or
                 // source, unlike the one thrown by Raise.
                 throw std::runtime_error("Нет связи с ККМ");
             }},
            {.name = "Raise",
             .call = [](std::span<component::Param>) -> Variant {
                 throw component::Exception(u"Ошибка ККМ", 42, u"Demo");
             }},
            {.name = "Overflow",
             .call = [](std::span<component::Param>) -> Variant {
                 // The value is 1099511627776, far above the 32-bit limit of 2147483647, so the
                 // conversion cannot represent it.
                 return Variant(automation::toInt32(Variant(std::int64_t{1} << 40)));
             }},
            {.name = "RefResult",
             .call = [this](std::span<component::Param>) -> Variant { return Variant::byRef(&counter_); }},
        });
    }

private:
    // RefResult answers with a reference to this field, so that result is tied to the object's
    // lifetime.
    std::int32_t counter_ = 0;
    std::u16string label_;
};

std::unique_ptr<component::Object> makeDemo() {
    return std::make_unique<Demo>();
}

} // namespace

DRVTEST_COMPONENT_MODULE({"DrvTest.MemberTable", &makeDemo})
