#pragma once

#include "controls.h"

#include "driver/catalogue.h"

#include <QFrame>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace frames {

class CatalogueFrame;

// A frame's own behaviour beyond what its catalogue entry and its layout
// give it: the income/expense pair, the wide-font tick, the state report, a
// configured value the field cannot hold. It lives as long as its frame.
class FrameHook {
public:
    virtual ~FrameHook() = default;
    // After the frame reset its lists for a showing.
    virtual void prepared() {}
    // After every run of the command, whatever its outcome.
    virtual void ran() {}
    virtual void clearReport() {}
    virtual void appendReportLine(const QString& line) { (void)line; }
    // A setting the frame cannot take as it stands, told once when the window
    // starts: the operator's text and the technical account.
    struct SettingProblem {
        QString text;
        std::string details;
    };
    virtual std::optional<SettingProblem> settingProblem() const { return std::nullopt; }
};

// One row of a frame's layout table: a control, where it stands and how it
// looks. A row that names a catalogue field shows that field: a label its
// caption, an edit, pick list or tick box its value, items and limits.
struct LayoutRow {
    enum class Kind { Label, Edit, PickList, Tick, Report };
    // When a pick list takes its items and a tick box or pick list its
    // initial value: once, at every showing of the frame, or both.
    enum class Fill { AtStart, OnShowing, AtStartAndOnShowing };
    // Whether the control shows from the start, only from the frame's first
    // showing on, or only until then.
    enum class Shown { Always, FromFirstShowing, UntilFirstShowing };

    const char* name; // designer name
    Kind kind;
    QRect geometry;              // a label without a size is sized to its text
    const char* field = nullptr; // the catalogue field it shows
    QString text = {};           // a label's or tick box's own text, where it shows no field
    LabelStyle style = {};
    int itemHeight = 0; // a pick list's fixed row height, 0 for the style's
    Fill fill = Fill::AtStart;
    Shown shown = Shown::Always;
};

// Where a frame's controls stand: the rows in the order they are made (the
// order in which they overlap), the keyboard order by designer name (the
// execute button is "Button1") and the execute button's top.
struct FrameLayout {
    std::vector<LayoutRow> rows = {};
    std::vector<const char*> tabOrder = {};
    int executeTop = 134;
    std::unique_ptr<FrameHook> (*hook)(CatalogueFrame& frame) = nullptr;
};

// The frame of one command, built from its catalogue entry: a 361 x 161
// panel shown in the command panel's frame host, its controls placed where
// the frame's layout table says (see frame_layouts.h; a command without a
// table gets its fields in a plain grid), ending in the same strip ("Нажмите
// "Выполнить"", "для выполнения операции." and the execute button Button1).
// Every control keeps its designer name as its object name, and the frame's
// object name is the unit followed by "Frame". The execute button collects
// the controls into FrameEntries and hands them to the entry, which runs the
// command.
class CatalogueFrame : public QFrame {
    Q_OBJECT
public:
    static constexpr int frameWidth = 361;
    static constexpr int frameHeight = 161;

    // The frame as its layout table places it, or in a plain grid when the
    // unit has none. Throws std::logic_error when the layout names a field
    // the entry has not, or leaves a field out.
    CatalogueFrame(driver::CommandHost& host, const driver::CatalogueEntry& command, QWidget* parent);
    CatalogueFrame(driver::CommandHost& host, const driver::CatalogueEntry& command,
                   const FrameLayout& layout, QWidget* parent);
    ~CatalogueFrame() override;

    // Called by the window before every showing: lists that a showing
    // resets take their items and initial choice again.
    void prepare();
    std::optional<FrameHook::SettingProblem> settingProblem() const;
    // The state report's lines, for frames that show one.
    void clearReport();
    void appendReportLine(const QString& line);

    // What the operator set in the controls the command reads.
    driver::FrameEntries entries() const;
    const driver::CatalogueEntry& command() const { return command_; }
    driver::CommandHost& host() const { return host_; }

    // The execute handler: runs the command with the frame's entries.
    void run();

    QPushButton* executeButton() const { return executeButton_; }
    // The controls by designer name; null when the frame has none of that
    // name and kind.
    template <typename Control> Control* control(const char* name) const {
        return findChild<Control*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    }
    QLabel* label(const char* name) const;
    QLineEdit* edit(const char* name) const;
    QComboBox* pickList(const char* name) const;
    QCheckBox* tick(const char* name) const;

signals:
    // The command has run with these entries (the session recorder listens).
    void commandRan(const driver::CatalogueEntry& command, const driver::FrameEntries& entries,
                    driver::Outcome outcome);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Placed {
        const LayoutRow* row;
        QWidget* widget;
    };

    void build(const FrameLayout& layout);
    QWidget* place(const LayoutRow& row);
    const driver::FieldSpec& fieldOf(const LayoutRow& row) const;
    void fill(const LayoutRow& row, QWidget* widget) const;
    // Whether Enter with the focus on `focus` runs the command: only in one of
    // the frame's one-line text fields or on its execute button.
    bool enterRunsFrom(const QWidget* focus) const;

    driver::CommandHost& host_;
    const driver::CatalogueEntry& command_;
    std::vector<LayoutRow> rows_;
    std::vector<Placed> placed_;
    QPushButton* executeButton_ = nullptr;
    std::unique_ptr<FrameHook> hook_;
};

// A frame's layout for a command without a table of its own: the fields in
// two columns of three, each under its caption (a tick box is its own
// caption); a command without fields says so. Throws std::logic_error for
// more fields than that holds.
FrameLayout plainLayout(const driver::CatalogueEntry& command);

} // namespace frames
