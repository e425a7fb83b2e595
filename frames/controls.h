#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

#include <initializer_list>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Builders for controls placed at fixed designer positions. Each control gets
// its designer name as object name, so tests and tools find it by that name.
namespace frames {

inline const QColor maroon{0x80, 0x00, 0x00};
inline const QColor grey{128, 128, 128};
inline const QColor black{0, 0, 0};

// The forms' font: "MS Sans Serif" at 8 points (11 pixels).
QFont formFont();
QFont fontOf(const char* family, int pixelSize, bool bold = false);

struct LabelStyle {
    bool maroon = false;
    bool bold = false;
    const char* family = nullptr; // null: the form's font
};

// A label sized to its text, at x, y.
QLabel* addLabel(QWidget* parent, const char* name, int x, int y, const QString& text, LabelStyle style = {});
// A label of a designed size.
QLabel* addLabel(QWidget* parent, const char* name, const QRect& geometry, const QString& text,
                 LabelStyle style = {});
QLineEdit* addEdit(QWidget* parent, const char* name, const QRect& geometry, const QString& text,
                   int maxLength = 32767, bool upperCase = false);
// A drop-down list the operator picks from but cannot type into; its
// drop-down is as wide as its longest item.
QComboBox* addPickList(QWidget* parent, const char* name, const QRect& geometry,
                       const QStringList& items = {}, int selected = 0);
// Narrows a pick list's font just enough for the chosen item to show whole in
// the closed list, but no further than its letters stay apart (to 80 % of
// their width); past that the
// closed list shows the item's start, and its tooltip the whole item. The
// lists addPickList makes do it on every change of choice.
void fitChosenItem(QComboBox* list);
// Where a closed pick list shows its chosen item.
QRect pickListTextRoom(const QComboBox* list);
// Gives every row of a pick list's drop-down the same fixed height in pixels.
void setItemHeight(QComboBox* list, int height);
QCheckBox* addCheckBox(QWidget* parent, const char* name, const QRect& geometry, const QString& text);
// Closes a check box's letters up just enough for its caption to show whole
// in its width; again after either changes.
void fitCaption(QCheckBox* box);
// The sizes were designed for a font that is not on every machine; where the
// face standing in for it runs a few pixels wider, the letters of `widget`
// close up by a fraction of a pixel each so that `text` shows whole in `room`
// pixels.
void closeUpToFit(QWidget* widget, const QString& text, int room);
// A push button on which a double click counts as one click.
QPushButton* addButton(QWidget* parent, const char* name, const QRect& geometry, const QString& text);

// Sets a control's text colour.
void setTextColor(QWidget* widget, const QColor& color);

// Keyboard focus order, first to last.
void setTabOrder(std::initializer_list<QWidget*> order);

// Empties a pick list and fills it again, selecting `selected`, without
// raising the operator's change event.
void refill(QComboBox* list, const QStringList& items, int selected = 0);

} // namespace frames
