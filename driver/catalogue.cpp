/*
 * Holds the table of commands and the typed store of what was entered in a command's fields. A
 * caller finds an entry by unit or alias, takes its initial entries, overwrites some by control
 * name and passes them to the entry's run function. Values are checked for kind when the initial
 * entries are built and again when they are read, so a mismatch ends in an exception rather than a
 * wrong value.
 */
#include "catalogue.h"

#include "commands/entries.h"

#include <algorithm>
#include <stdexcept>

namespace driver {

namespace {

const char* kindName(const FieldValue& value) {
    // The cases follow the order of FieldValue's alternatives: text 0, index 1, tick 2.
    switch (value.index()) {
    case 0:
        return "a text";
    case 1:
        return "an index";
    default:
        return "a tick";
    }
}

} // namespace

void FrameEntries::set(std::string_view control, FieldValue value) {
    // A second value for the same control replaces the first, even one of another kind; the kind
    // is checked on reading.
    values_.insert_or_assign(std::string(control), std::move(value));
}

template <typename T> const T& FrameEntries::get(std::string_view control, const char* kind) const {
    // The map's transparent comparison lets the lookup use the view without building a string.
    const auto found = values_.find(control);
    if (found == values_.end())
        throw std::out_of_range("no entry for the control \"" + std::string(control) + "\"");
    if (const auto* value = std::get_if<T>(&found->second))
        return *value;
    throw std::out_of_range("the control \"" + std::string(control) + "\" holds " + kindName(found->second) +
                            ", not " + kind);
}

const std::u16string& FrameEntries::text(std::string_view control) const {
    return get<std::u16string>(control, "a text");
}

int FrameEntries::index(std::string_view control) const {
    return get<int>(control, "an index");
}

bool FrameEntries::tick(std::string_view control) const {
    return get<bool>(control, "a tick");
}

bool FrameEntries::has(std::string_view control) const {
    return values_.contains(control);
}

FieldValue initialValue(const FieldSpec& field) {
    // The function wins over the fixed value and is called each time, so fresh entries follow the
    // current settings.
    if (field.configuredInitial)
        return field.configuredInitial();
    return field.initial;
}

FrameEntries CatalogueEntry::initialEntries() const {
    FrameEntries entries;
    for (const auto& field : fields) {
        auto value = initialValue(field);
        // Compares positions, so FieldKind and FieldValue must keep the same order. An Index field
        // that leaves `initial` at its default holds a text, 0 against 1, and throws here.
        if (value.index() != static_cast<std::size_t>(field.kind))
            throw std::logic_error("the initial value of " + std::string(unit) + "'s field \"" +
                                   std::string(field.control) + "\" is " + kindName(value) +
                                   ", not of the field's kind");
        entries.set(field.control, std::move(value));
    }
    return entries;
}

std::vector<std::u16string> secretMembers() {
    std::vector<std::u16string> members;
    for (const auto& entry : catalogue()) {
        for (const auto& field : entry.fields) {
            const auto member = automation::fromUtf8(field.member);
            // Several commands may name the same secret member; it is added once, at its first
            // appearance.
            if (field.secret && std::find(members.begin(), members.end(), member) == members.end())
                members.push_back(member);
        }
    }
    return members;
}

std::span<const CatalogueEntry> catalogue() {
    // Built on the first call and never changed afterwards, so the pointers that findCommand
    // returns stay valid while the program runs.
    static const std::vector<CatalogueEntry> entries{
        commands::sale(),        commands::itemReturn(),    commands::discount(),    commands::closeReceipt(),
        commands::openReceipt(), commands::cancelReceipt(), commands::text(),        commands::deposit(),
        commands::payout(),      commands::contact(),       commands::inn(),         commands::ean(),
        commands::stateQuery(),  commands::openShift(),     commands::shiftReport(),
    };
    return entries;
}

const CatalogueEntry* findCommand(std::string_view unitOrAlias) {
    for (const auto& entry : catalogue()) {
        // The match is exact, including case.
        if (entry.unit == unitOrAlias || entry.alias == unitOrAlias)
            return &entry;
    }
    return nullptr;
}

const FieldSpec* findField(const CatalogueEntry& command, std::string_view controlOrName) {
    for (const auto& field : command.fields) {
        // A field without a readable name is skipped in the name test; otherwise an empty search
        // text would match it.
        if (field.control == controlOrName || (!field.name.empty() && field.name == controlOrName))
            return &field;
    }
    return nullptr;
}

} // namespace driver
