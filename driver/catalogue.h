#pragma once

#include "command_run.h"

#include <cstdint>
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
// A field's value, its alternatives in the order of the kinds.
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

// The longest text an edit takes when its field sets no limit of its own.
inline constexpr std::size_t unlimitedEditLength = 32767;

// One field of a command: what its control is called and shows, what it
// starts with and what it takes. The window's frame, the headless runner, the
// session recorder and the trace all read it here, so that every way of
// setting the field takes exactly the same values.
struct FieldSpec {
    std::string_view control; // designer name
    FieldKind kind;
    std::u16string_view meaning; // a few words for docs and help
    std::string_view name = {};  // the same field in a test engineer's words, e.g. "price"
    // The screen's words for it: its label's text, or a tick box's own text.
    std::u16string_view caption = {};
    std::vector<std::u16string_view> items = {}; // a pick list's items, as it shows them
    // What a fresh frame holds: a text, an item's index or a tick, by kind.
    FieldValue initial = std::u16string();
    // Where the initial text is taken from the bench's settings instead.
    std::u16string (*configuredInitial)() = nullptr;
    // Where configuredInitial takes it from, in words for docs and help
    // (which show a secret's origin, never its value).
    std::string_view configuredFrom = {};
    std::size_t maxLength = unlimitedEditLength; // an edit's longest text, in UTF-16 units
    bool upperCase = false;                      // an edit turns what is typed into capitals
    // A secret (the operator password): masked on screen, never logged,
    // traced or recorded in the clear.
    bool secret = false;
    std::string_view member = {}; // the driver property the field's value reaches
};

// A plain command runs through runCommand; the state query runs its own
// sequence and writes report lines.
enum class EntryKind { Command, StateQuery };

// The command's button in the window's command column.
struct ColumnButton {
    int number;                  // its designer number (Button1, Button2, ...)
    int row;                     // its place in the column, 0 at the top
    std::u16string_view caption; // the button's caption
    std::u16string_view header;  // the panel's header caption while the frame is shown
    // The busy lock covers the frame's execute button too.
    bool locksExecute = false;
    // The code by which an extra button selects its frame through the
    // panel's hidden dispatcher; 0 for a button with a handler of its own.
    std::uint8_t extraCode = 0;
};

struct CatalogueEntry {
    std::string_view unit;  // the frame's unit name, e.g. "Sale"
    std::string_view alias; // a readable alias, e.g. "sale"
    EntryKind kind = EntryKind::Command;
    std::string_view method;       // the driver method the command ends in
    std::vector<FieldSpec> fields; // every control the command reads, in screen order
    ColumnButton button;
    // Runs the command exactly as the window does.
    std::function<Outcome(CommandHost&, const FrameEntries&)> run;
    // The labels of the report lines the command shows (CommandOutput's
    // report, each line "<label>....: <value>", state_report::line), in their
    // order; empty for a command that shows no report.
    std::span<const std::u16string_view> reportLabels = {};

    bool showsReport() const { return !reportLabels.empty(); }

    // The entries of the frame as freshly shown and untouched. Throws
    // std::logic_error when a field's initial value is not of its kind.
    FrameEntries initialEntries() const;
};

// Every command, in a fixed order (the window's column has its own, ColumnButton::row).
std::span<const CatalogueEntry> catalogue();
// By unit name or alias; nullptr when unknown.
const CatalogueEntry* findCommand(std::string_view unitOrAlias);
// The field of `command` with this designer name or readable name; nullptr
// when it has none.
const FieldSpec* findField(const CatalogueEntry& command, std::string_view controlOrName);
// The initial value of one field: its own, or the bench settings' one.
FieldValue initialValue(const FieldSpec& field);

// The driver members that take secret fields, each once.
std::vector<std::u16string> secretMembers();

} // namespace driver
