// A component with the sale's members that does as little as a component can:
// it keeps what is put and answers 0. Benchmarks measure the layers above it,
// not a device.
#include "component_support.h"

#include <array>

namespace {

class SaleMembers : public component::MemberTableObject {
public:
    SaleMembers() {
        std::vector<component::Member> members;
        for (std::size_t i = 0; i < propertyNames.size(); ++i) {
            members.push_back({.name = propertyNames[i],
                               .get = [this, i] { return values_[i]; },
                               .put = [this, i](component::Param& p) { values_[i] = p.value(); }});
        }
        members.push_back(
            {.name = "Sale",
             .call = [](std::span<component::Param>) { return automation::Variant(std::int32_t{0}); },
             .maxArgs = 1});
        setMembers(std::move(members));
    }

private:
    static constexpr std::array<const char*, 12> propertyNames{
        "NamePort",   "SpeedPort", "TimeOut",  "NumKKM", "NameGoods",   "KolGoods",
        "PriceGoods", "Section",   "TaxGroup", "IsMark", "AttrRaschet", "TypeRaschet"};
    std::array<automation::Variant, propertyNames.size()> values_;
};

std::unique_ptr<component::Object> makeSaleMembers() {
    return std::make_unique<SaleMembers>();
}

} // namespace

DRVTEST_COMPONENT_MODULE({"DrvTest.BenchSale", &makeSaleMembers})
