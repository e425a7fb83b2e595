// A module built on component::MemberTableObject, to test the helpers
// through the host the way a real component is reached.
#include "automation/error.h"
#include "component_support.h"

#include <stdexcept>

namespace {

using automation::Variant;

Variant bumped(const Variant& value) {
    using automation::VarKind;
    switch (value.kind()) {
    case VarKind::Bool:
        return Variant(!automation::toBool(value));
    case VarKind::Text:
        return Variant(automation::toText(value) + automation::toText(value));
    case VarKind::Currency:
        return Variant(automation::Currency{automation::toCurrency(value).units + 1});
    case VarKind::Date:
    case VarKind::Double:
        return Variant(automation::toDouble(value) + 1.0);
    default:
        return Variant(automation::toInt64(value) + 1);
    }
}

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
                     component::Param& p = args.front();
                     if (p.value().kind() == automation::VarKind::Text) {
                         p.writeBack(Variant(automation::toText(p.value()) + automation::toText(p.value())));
                     } else {
                         p.writeBack(Variant(automation::toInt64(p.value()) * 2));
                     }
                     return Variant(static_cast<std::int32_t>(p.vt()));
                 },
             .minArgs = 1,
             .maxArgs = 1},
            // Changes every by-reference argument in place, each in its own
            // kind (a number up by one, a boolean turned, a text doubled, an
            // amount up by one ten-thousandth, a date a day later), and
            // answers how many it changed.
            {.name = "Bump",
             .call =
                 [](std::span<component::Param> args) {
                     std::int32_t changed = 0;
                     for (component::Param& p : args) {
                         if (!p.isByRef()) {
                             continue;
                         }
                         p.writeBack(bumped(p.value()));
                         ++changed;
                     }
                     return Variant(changed);
                 },
             .minArgs = 0,
             .maxArgs = 64},
            // Answers its argument as it came, so that a result of any kind
            // can be asked for.
            {.name = "Echo",
             .call =
                 [](std::span<component::Param> args) {
                     return automation::dereferenced(args.front().value());
                 },
             .minArgs = 1,
             .maxArgs = 1},
            {.name = "Fail",
             .call = [](std::span<component::Param>) -> Variant {
                 throw std::runtime_error("Нет связи с ККМ");
             }},
            {.name = "Raise",
             .call = [](std::span<component::Param>) -> Variant {
                 throw component::Exception(u"Ошибка ККМ", 42, u"Demo");
             }},
            {.name = "Overflow",
             .call = [](std::span<component::Param>) -> Variant {
                 return Variant(automation::toInt32(Variant(std::int64_t{1} << 40)));
             }},
            {.name = "RefResult",
             .call = [this](std::span<component::Param>) -> Variant { return Variant::byRef(&counter_); }},
        });
    }

    // The default member (DISPID_VALUE) answers its first argument, as Echo.
    automation::Variant invokeMember(dt_dispid id, std::uint32_t flags,
                                     std::span<component::Param> args) override {
        if (id == 0 && !args.empty()) {
            return automation::dereferenced(args.front().value());
        }
        return MemberTableObject::invokeMember(id, flags, args);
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
