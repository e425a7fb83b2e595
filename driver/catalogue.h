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

// The longest text an edit takes when its frame sets no limit of its own.
inline constexpr std::size_t unlimitedEditLength = 32767;

struct FieldSpec {
    std::string_view control; // designer name
    FieldKind kind;
    std::u16string_view meaning; // a few words for docs and help
    std::string_view name = {};  // the same field in a test engineer's words, e.g. "price"
    // What the control enforces, so that every way of setting the field
    // (the window, a scenario) takes exactly the same values.
    std::vector<std::u16string_view> items = {}; // a pick list's items, as it shows them
    std::size_t maxLength = unlimitedEditLength; // an edit's longest text, in UTF-16 units
    bool upperCase = false;                      // an edit turns what is typed into capitals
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
// The field of `command` with this designer name or readable name; nullptr
// when it has none.
const FieldSpec* findField(const CatalogueEntry& command, std::string_view controlOrName);

} // namespace driver
