#include "command_frame.h"

#include "controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <stdexcept>

namespace frames {

namespace {

// The frame keeps this reference for life, so the entry must outlive it. A failed lookup throws
// from the initializer list, before the constructor body adds any control.
const driver::CatalogueEntry& catalogueEntry(std::string_view unit) {
    const auto* entry = driver::findCommand(unit);
    if (!entry)
        throw std::logic_error("no catalogue entry for the frame unit \"" + std::string(unit) + "\"");
    return *entry;
}

// The size is passed because a string_view need not end in a null; "Sale" gives "SaleFrame".
QString frameName(std::string_view unit) {
    return QString::fromLatin1(unit.data(), static_cast<qsizetype>(unit.size())) + QStringLiteral("Frame");
}

} // namespace

CommandFrame::CommandFrame(driver::CommandHost& host, std::string_view unit, QWidget* parent, int executeTop)
    : QFrame(parent), host(host), command_(catalogueEntry(unit)) {
    setObjectName(frameName(unit));
    setFont(formFont());
    setFixedSize(frameWidth, frameHeight);
    Label8 = addLabel(this, "Label8", QRect(16, 132, 116, 13), QStringLiteral("Нажмите \"Выполнить\""),
                      {.maroon = true});
    Label9 = addLabel(this, "Label9", QRect(16, 144, 137, 13), QStringLiteral("для выполнения операции."),
                      {.maroon = true});
    Button1 = addButton(this, "Button1", QRect(184, executeTop, 169, 25), QStringLiteral("Выполнить"));
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

bool CommandFrame::enterRunsFrom(const QWidget* focus) const {
    // A pick list, a check box or another button passes Enter on too, but an
    // operator presses it there to pick or to confirm, not to send a fiscal
    // command whose other fields may still be unset.
    if (focus == Button1)
        return true;
    // Only a direct child counts: a line edit nested in another widget, such as the editor of an
    // editable combo box, has a different parent and does not run the command.
    const auto* edit = qobject_cast<const QLineEdit*>(focus);
    return edit && edit->parentWidget() == this;
}

void CommandFrame::keyPressEvent(QKeyEvent* event) {
    // Enter in a one-line text field runs the command, as pressing
    // "Выполнить" does; the fields pass the key on to the frame. Only a fresh
    // press runs it: a held key repeats. The field is the frame's own focus
    // widget, which the key came from even while no window of the bench is
    // active (after a box closed with no window manager to activate ours).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!event->isAutoRepeat() && enterRunsFrom(focusWidget()) && Button1->isVisible() &&
            Button1->isEnabled())
            Button1->click();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

QString CommandFrame::initialText(std::string_view control) const {
    return QString::fromStdU16String(command_.initialEntries().text(control));
}

driver::FrameEntries CommandFrame::entries() const {
    driver::FrameEntries entries;
    // Lookup is by object name and widget type together: a Text field whose name belongs to a
    // combo box counts as missing and throws. Values go in as they stand, so an empty pick list
    // gives index -1.
    for (const auto& field : command_.fields) {
        const QString name =
            QString::fromLatin1(field.control.data(), static_cast<qsizetype>(field.control.size()));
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

void CommandFrame::Button1Click() {
    // Read once, so the command and the signal's listeners get the same values even if afterRun
    // changes the controls. If a control is missing, this throws before the command runs.
    const auto entries = this->entries();
    const auto outcome = command_.run(host, entries);
    afterRun();
    emit commandRan(command_, entries, outcome);
}

} // namespace frames
