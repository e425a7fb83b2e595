/*
 * Builds the form of one catalogue command from a layout table and runs the command with what its
 * controls hold. The constructor places the controls, checks the layout against the command's
 * fields and throws std::logic_error where the two disagree. prepare() then switches and refills
 * the controls that the layout keeps for a showing. A click or Enter leads to run(), which reads
 * the controls through entries(), calls the command on the host and emits commandRan. An optional
 * hook adds what is special to a frame, and the report and setting calls are passed on to it.
 */
#include "catalogue_frame.h"

#include "frame_hooks.h"
#include "frame_layouts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <stdexcept>

namespace frames {

namespace {

// Takes the length from the view, so the text needs no terminating null.
QString qText(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QString latin(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Keeps the catalogue's order: entries() sends the list's index, which has to mean the same item
// there.
QStringList itemsOf(const driver::FieldSpec& field) {
    QStringList items;
    for (const auto item : field.items)
        items << qText(item);
    return items;
}

// Both tests are written as "not the other one", so a fill that is neither AtStart nor OnShowing
// is done at both times.
bool fillsAtStart(LayoutRow::Fill fill) {
    return fill != LayoutRow::Fill::OnShowing;
}

bool fillsOnShowing(LayoutRow::Fill fill) {
    return fill != LayoutRow::Fill::AtStart;
}

// Stands for "no layout table". It is recognised by its address, not its contents, so there has to
// be one object only and it must be passed on by reference.
const FrameLayout& noLayout() {
    static const FrameLayout none;
    return none;
}

} // namespace

CatalogueFrame::CatalogueFrame(driver::CommandHost& host, const driver::CatalogueEntry& command,
                               QWidget* parent)
    : CatalogueFrame(host, command, layoutOf(command.unit) ? *layoutOf(command.unit) : noLayout(), parent) {}

CatalogueFrame::CatalogueFrame(driver::CommandHost& host, const driver::CatalogueEntry& command,
                               const FrameLayout& layout, QWidget* parent)
    : QFrame(parent), host_(host), command_(command) {
    setObjectName(latin(command.unit) + QStringLiteral("Frame"));
    setFont(formFont());
    setFixedSize(frameWidth, frameHeight);
    addLabel(this, "Label8", QRect(16, 132, 116, 13), QStringLiteral("Нажмите \"Выполнить\""),
             {.maroon = true});
    addLabel(this, "Label9", QRect(16, 144, 137, 13), QStringLiteral("для выполнения операции."),
             {.maroon = true});
    // The layout from plainLayout() is a temporary that ends with this statement, so build() must
    // not keep references into it.
    build(&layout == &noLayout() ? plainLayout(command) : layout);
    // Has to follow build(), which creates the button.
    connect(executeButton_, &QPushButton::clicked, this, [this] { run(); });
}

CatalogueFrame::~CatalogueFrame() = default;

// Places everything the layout lists. The order matters: the check of the fields needs rows_, the
// keyboard order and the hook need the finished controls.
void CatalogueFrame::build(const FrameLayout& layout) {
    executeButton_ =
        addButton(this, "Button1", QRect(184, layout.executeTop, 169, 25), QStringLiteral("Выполнить"));
    // The frame's own copy. placed_ points into it, so rows_ must not be changed after this
    // function.
    rows_ = layout.rows;
    for (const auto& field : command_.fields) {
        // A label that shows a field's caption does not count, since nothing can be entered in it.
        // The null test protects the comparison, which turns row.field into a string view.
        const bool shown = std::any_of(rows_.begin(), rows_.end(), [&](const LayoutRow& row) {
            return row.kind != LayoutRow::Kind::Label && row.field && row.field == field.control;
        });
        if (!shown)
            throw std::logic_error("the layout of " + std::string(command_.unit) +
                                   " has no control for the field \"" + std::string(field.control) + "\"");
    }
    placed_.reserve(rows_.size());
    // The loop variable has to be a reference: placed_ keeps the row's address, and that of a loop
    // copy would dangle.
    for (const auto& row : rows_)
        placed_.push_back({&row, place(row)});
    if (!layout.tabOrder.empty()) {
        std::vector<QWidget*> order;
        for (const char* name : layout.tabOrder) {
            // Names are looked up among the controls placed above, the execute button included.
            auto* widget = control<QWidget>(name);
            if (!widget)
                throw std::logic_error("the keyboard order of " + std::string(command_.unit) +
                                       " names no control \"" + name + "\"");
            order.push_back(widget);
        }
        // Links neighbours pairwise: A, B, C gives A to B and B to C. A single name links nothing.
        for (std::size_t i = 1; i < order.size(); ++i)
            QWidget::setTabOrder(order[i - 1], order[i]);
    }
    // Last, so that the hook is given a frame whose controls all exist.
    if (layout.hook)
        hook_ = layout.hook(*this);
}

// The field a row refers to. It throws when the row names none, and also when findField() returns
// a field whose control name is not exactly the row's.
const driver::FieldSpec& CatalogueFrame::fieldOf(const LayoutRow& row) const {
    const auto* field = row.field ? driver::findField(command_, row.field) : nullptr;
    if (!field || field->control != row.field)
        throw std::logic_error("the layout of " + std::string(command_.unit) +
                               " names no field of its command: \"" + (row.field ? row.field : "") +
                               "\" at " + row.name);
    return *field;
}

QWidget* CatalogueFrame::place(const LayoutRow& row) {
    QWidget* widget = nullptr;
    switch (row.kind) {
    case LayoutRow::Kind::Label: {
        // With a field the caption comes from the catalogue, so that its wording is kept in one
        // place; only rows without one use their own text.
        const QString text = row.field ? qText(fieldOf(row).caption) : row.text;
        // A rectangle without width or height gives a position only, as plainLayout() does for its
        // captions.
        widget = row.geometry.isEmpty()
                     ? addLabel(this, row.name, row.geometry.x(), row.geometry.y(), text, row.style)
                     : addLabel(this, row.name, row.geometry, text, row.style);
        break;
    }
    case LayoutRow::Kind::Edit: {
        // Edits and pick lists cannot do without a field and throw here; labels and ticks can.
        const auto& field = fieldOf(row);
        // A configured text the field cannot hold is not cut to a shorter
        // one that would be sent instead: the field starts empty.
        const auto initial = std::get<std::u16string>(driver::initialValue(field));
        auto* edit = addEdit(this, row.name, row.geometry,
                             initial.size() > field.maxLength ? QString() : qText(initial),
                             static_cast<int>(field.maxLength), field.upperCase);
        // A secret is masked on screen; the command never logs it.
        if (field.secret)
            edit->setEchoMode(QLineEdit::Password);
        widget = edit;
        break;
    }
    case LayoutRow::Kind::PickList: {
        const auto& field = fieldOf(row);
        // A list that is filled only on showing gets its items and its initial choice from fill(),
        // not here.
        auto* list = fillsAtStart(row.fill) ? addPickList(this, row.name, row.geometry, itemsOf(field),
                                                          std::get<int>(driver::initialValue(field)))
                                            : addPickList(this, row.name, row.geometry);
        if (row.itemHeight > 0)
            setItemHeight(list, row.itemHeight);
        widget = list;
        break;
    }
    case LayoutRow::Kind::Tick: {
        const QString text = row.field ? qText(fieldOf(row).caption) : row.text;
        auto* box = addCheckBox(this, row.name, row.geometry, text);
        // A tick without a field has no initial value in the catalogue, and its state is not read
        // by entries().
        if (row.field && fillsAtStart(row.fill))
            box->setChecked(std::get<bool>(driver::initialValue(fieldOf(row))));
        widget = box;
        break;
    }
    case LayoutRow::Kind::Report:
        widget = addReportMemo(this, row.name, row.geometry);
        break;
    }
    // Stays hidden until prepare() shows it.
    if (row.shown == LayoutRow::Shown::FromFirstShowing)
        widget->hide();
    return widget;
}

// Sets a control again from the catalogue when its row asks for that on showing. Text fields match
// neither cast, so what has been typed in them stays, whatever their row says.
void CatalogueFrame::fill(const LayoutRow& row, QWidget* widget) const {
    if (!row.field || !fillsOnShowing(row.fill))
        return;
    const auto& field = fieldOf(row);
    if (auto* list = qobject_cast<QComboBox*>(widget))
        refill(list, itemsOf(field), std::get<int>(driver::initialValue(field)));
    else if (auto* box = qobject_cast<QCheckBox*>(widget))
        box->setChecked(std::get<bool>(driver::initialValue(field)));
}

// Can be called repeatedly: showing and hiding again changes nothing, but ticks filled on showing
// return to their initial value each time.
void CatalogueFrame::prepare() {
    for (const auto& [row, widget] : placed_) {
        if (row->shown == LayoutRow::Shown::FromFirstShowing)
            widget->show();
        else if (row->shown == LayoutRow::Shown::UntilFirstShowing)
            widget->hide();
        fill(*row, widget);
    }
    // After the loop, so the hook sees the refilled controls and can still adjust them.
    if (hook_)
        hook_->prepared();
}

// Nothing when there is no hook, just as when the hook finds no problem.
std::optional<FrameHook::SettingProblem> CatalogueFrame::settingProblem() const {
    return hook_ ? hook_->settingProblem() : std::nullopt;
}

void CatalogueFrame::clearReport() {
    if (hook_)
        hook_->clearReport();
}

// Without a hook the line is dropped silently.
void CatalogueFrame::appendReportLine(const QString& line) {
    if (hook_)
        hook_->appendReportLine(line);
}

QLabel* CatalogueFrame::label(const char* name) const {
    return control<QLabel>(name);
}

QLineEdit* CatalogueFrame::edit(const char* name) const {
    return control<QLineEdit>(name);
}

QComboBox* CatalogueFrame::pickList(const char* name) const {
    return control<QComboBox>(name);
}

QCheckBox* CatalogueFrame::tick(const char* name) const {
    return control<QCheckBox>(name);
}

// Takes a null focus too: the cast gives null and the answer is no. The parent test leaves out a
// line edit that sits inside another control of the frame.
bool CatalogueFrame::enterRunsFrom(const QWidget* focus) const {
    // A pick list, a check box or another button passes Enter on too, but an
    // operator presses it there to pick or to confirm, not to send a fiscal
    // command whose other fields may still be unset.
    if (focus == executeButton_)
        return true;
    const auto* edit = qobject_cast<const QLineEdit*>(focus);
    return edit && edit->parentWidget() == this;
}

void CatalogueFrame::keyPressEvent(QKeyEvent* event) {
    // Enter in a one-line text field runs the command, as pressing
    // "Выполнить" does; the fields pass the key on to the frame. Only a fresh
    // press runs it: a held key repeats. The field is the frame's own focus
    // widget, which the key came from even while no window of the bench is
    // active (after a box closed with no window manager to activate ours).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Goes through click(), so Enter takes the same path to run() as the mouse. click() itself
        // ignores a disabled button but not a hidden one, hence the test of visibility.
        if (!event->isAutoRepeat() && enterRunsFrom(focusWidget()) && executeButton_->isVisible() &&
            executeButton_->isEnabled())
            executeButton_->click();
        // Accepted even when nothing ran, so that Enter does not travel on to the parent widget.
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

// Reads a value for each field of the command, not for each row, so ticks and labels without a
// field are left out. A control is looked up by name and kind among direct children; one of
// another kind counts as missing and throws.
driver::FrameEntries CatalogueFrame::entries() const {
    driver::FrameEntries entries;
    for (const auto& field : command_.fields) {
        const QString name = latin(field.control);
        const auto missing = [&] {
            return std::logic_error(objectName().toStdString() + " has no control \"" +
                                    std::string(field.control) + "\" of the kind its command reads");
        };
        switch (field.kind) {
        case driver::FieldKind::Text:
            if (const auto* edit = findChild<QLineEdit*>(name, Qt::FindDirectChildrenOnly))
                entries.set(field.control, edit->text().toStdU16String());
            else
                throw missing();
            break;
        case driver::FieldKind::Index:
            // The index is -1 while nothing is picked, and it is passed on like that.
            if (const auto* list = findChild<QComboBox*>(name, Qt::FindDirectChildrenOnly))
                entries.set(field.control, list->currentIndex());
            else
                throw missing();
            break;
        case driver::FieldKind::Tick:
            if (const auto* box = findChild<QCheckBox*>(name, Qt::FindDirectChildrenOnly))
                entries.set(field.control, box->isChecked());
            else
                throw missing();
            break;
        }
    }
    return entries;
}

void CatalogueFrame::run() {
    // Read once: the command and the listeners of commandRan get the same values, even if the hook
    // changes the controls in between.
    const auto entries = this->entries();
    const auto outcome = command_.run(host_, entries);
    // The hook comes before the signal, so listeners find the frame as the hook left it. If the
    // command throws, neither is reached.
    if (hook_)
        hook_->ran();
    emit commandRan(command_, entries, outcome);
}

// Makes a layout for a command without a table: a notice when it has no fields, otherwise a grid
// filled column by column. It sets no keyboard order and no hook.
FrameLayout plainLayout(const driver::CatalogueEntry& command) {
    FrameLayout layout;
    if (command.fields.empty()) {
        layout.rows.push_back({.name = "Label1",
                               .kind = LayoutRow::Kind::Label,
                               .geometry = QRect(80, 60, 199, 13),
                               .text = QStringLiteral("Данная команда не имеет параметров"),
                               .style = {.maroon = true}});
        return layout;
    }
    // Two columns of three fields above the execute strip, each caption a
    // label of its own. The fields' designer names are the catalogue's
    // literals, so their text ends where a C string does.
    constexpr std::size_t perColumn = 3;
    constexpr const char* captionNames[] = {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6"};
    constexpr int columnLeft[] = {16, 192};
    constexpr int rowTop[] = {8, 50, 92};
    constexpr int controlWidth = 161;
    // Keeps the indexes into the caption names and column positions within their arrays.
    if (command.fields.size() > perColumn * 2)
        throw std::logic_error(std::string(command.unit) +
                               " has more fields than a frame without a layout table holds");
    for (std::size_t i = 0; i < command.fields.size(); ++i) {
        const auto& field = command.fields[i];
        // The fifth field, i = 4, goes to column 4 / 3 = 1 and row 4 % 3 = 1: left 192, top 50,
        // with an edit or list at 66.
        const int left = columnLeft[i / perColumn];
        const int top = rowTop[i % perColumn];
        switch (field.kind) {
        case driver::FieldKind::Tick:
            // A tick shows its caption itself and gets no label, so its caption name stays unused.
            // At 17 high and 2 lower than an edit of 21, it is centred on the same line.
            layout.rows.push_back({.name = field.control.data(),
                                   .kind = LayoutRow::Kind::Tick,
                                   .geometry = QRect(left, top + 18, controlWidth, 17),
                                   .field = field.control.data()});
            break;
        case driver::FieldKind::Text:
        case driver::FieldKind::Index:
            // The zero size makes place() use the position only.
            layout.rows.push_back({.name = captionNames[i],
                                   .kind = LayoutRow::Kind::Label,
                                   .geometry = QRect(left, top, 0, 0),
                                   .field = field.control.data()});
            layout.rows.push_back({.name = field.control.data(),
                                   .kind = field.kind == driver::FieldKind::Text ? LayoutRow::Kind::Edit
                                                                                 : LayoutRow::Kind::PickList,
                                   .geometry = QRect(left, top + 16, controlWidth, 21),
                                   .field = field.control.data()});
            break;
        }
    }
    return layout;
}

} // namespace frames
