#pragma once

#include "command_run.h"

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The command catalogue: every command the bench offers, described without
// any screen. A frame (or the headless runner) collects what the operator set
// into FrameEntries and hands them to the command's entry, which runs the
// command through the one command run.
namespace driver {

enum class FieldKind { Text, Index, Tick }; // an edit, a pick list, a tick box
using FieldValue = std::variant<std::u16string, int, bool>;

// What the operator set in a frame, keyed by the controls' designer names
// ("Edit3", "ComboBox1", "CheckBox2").
class FrameEntries {
public:
    void set(std::string_view control, FieldValue value);
    // Each throws std::out_of_range naming the control when it is absent or
    // holds another kind of value.
    const std::u16string& text(std::string_view control) const;
    int index(std::string_view control) const;
    bool tick(std::string_view control) const;
    bool has(std::string_view control) const;

    bool operator==(const FrameEntries&) const = default;

private:
    template <typename T> const T& get(std::string_view control, const char* kind) const;

    std::map<std::string, FieldValue, std::less<>> values_;
};

struct FieldSpec {
    std::string_view control; // designer name
    FieldKind kind;
    std::u16string_view meaning; // a few words for docs and help
};

// A plain command runs through runCommand; the state query runs its own
// sequence and writes report lines.
enum class EntryKind { Command, StateQuery };

struct CatalogueEntry {
    std::string_view unit;  // the frame's unit name, e.g. "Sale"
    std::string_view alias; // a readable alias, e.g. "sale"
    EntryKind kind = EntryKind::Command;
    std::string_view method;       // the driver method the command ends in
    std::vector<FieldSpec> fields; // every control the command reads, in screen order
    // The entries of the frame as freshly shown and untouched.
    std::function<FrameEntries()> initialEntries;
    // Runs the command exactly as the window does.
    std::function<Outcome(CommandHost&, const FrameEntries&)> run;
};

// All fifteen commands, in a fixed order.
std::span<const CatalogueEntry> catalogue();
// By unit name or alias; nullptr when unknown.
const CatalogueEntry* findCommand(std::string_view unitOrAlias);

} // namespace driver
