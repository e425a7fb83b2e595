// Built by the compile tests: without a macro every form here is one Variant
// takes; each macro adds one form it must refuse at compile time.
#include "automation/variant.h"

#include <cstdint>
#include <string>

using automation::Variant;

// The refusing builds matter only for whether they compile. The #elif chain takes one form per
// build, so define one macro at a time.
int main() {
    std::int32_t number = 1;
    std::u16string text = u"COM1";
    const Variant accepted[] = {Variant(std::int32_t{1}),
                                Variant(std::uint8_t{1}),
                                Variant(std::int64_t{1}),
                                Variant(1.5),
                                Variant(true),
                                Variant(u"COM1"),
                                Variant(text),
                                Variant::byRef(&number),
                                Variant::byRef(&text)};
#if defined(REFUSE_NARROW_STRING_LITERAL)
    // A narrow literal decays to a pointer, and pointers convert to bool; unless refused, "COM1"
    // could be stored as true.
    const Variant refused("COM1");
#elif defined(REFUSE_STRAY_POINTER)
    unsigned int unsignedNumber = 1;
    const Variant refused(&unsignedNumber);
#elif defined(REFUSE_IMPLICIT_BY_REFERENCE)
    // The same pointer is accepted above through byRef, so a reference has to be asked for by
    // name.
    const Variant refused(&number);
#elif defined(REFUSE_UNKNOWN_BY_REFERENCE_KIND)
    unsigned int unsignedNumber = 1;
    const Variant refused = Variant::byRef(&unsignedNumber);
#elif defined(REFUSE_NULL)
    const Variant refused(nullptr);
#endif
#if defined(REFUSE_NARROW_STRING_LITERAL) || defined(REFUSE_STRAY_POINTER) ||                                \
    defined(REFUSE_IMPLICIT_BY_REFERENCE) || defined(REFUSE_UNKNOWN_BY_REFERENCE_KIND) ||                    \
    defined(REFUSE_NULL)
    // Using the value keeps an unused-variable warning from failing the build in place of the
    // refused form.
    return refused.isByRef() ? 1 : 0;
#else
    return accepted[0].isByRef() ? 1 : 0;
#endif
}
