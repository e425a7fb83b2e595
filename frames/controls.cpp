#include "controls.h"

#include "driver/upper_case.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QValidator>

namespace frames {

namespace {

// Turns letters to upper case as they are typed, as the runner turns a
// scenario's text: by the one upper-casing of the driver layer.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& cursor) const override {
        // A letter may become two ("ß" is "SS"): the cursor stays behind
        // what was typed, so the next letter goes after it.
        cursor = static_cast<int>(driver::upperCased(input.left(cursor).toStdU16String()).size());
        input = QString::fromStdU16String(driver::upperCased(input.toStdU16String()));
        return Acceptable;
    }
};

// Draws list rows as usual but at one fixed height.
class FixedHeightDelegate : public QStyledItemDelegate {
public:
    FixedHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

private:
    int height_;
};

// A double click is one click to the operator: the second press of it does
// not press the button again, however soon the command of the first one has
// ended. Clicks further apart than the double-click interval each count.
class SingleClickButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
};

// Opens its drop-down wide enough for the longest item, however narrow the
// list itself is. Closed, it shows the chosen item, or its start where even
// the narrowest legible letters cannot show it whole.
class PickList : public QComboBox {
public:
    explicit PickList(QWidget* parent) : QComboBox(parent) {
        // The closed list shows the chosen item only: it is fitted whenever
        // the choice changes, while the drop-down keeps the form's font.
        view()->setFont(formFont());
        connect(this, &QComboBox::currentIndexChanged, this, [this] { fitChosenItem(this); });
    }
    // What the closed list shows of the chosen item; empty: all of it.
    void showInstead(const QString& shown) {
        shown_ = shown;
        update();
    }
    void showPopup() override {
        auto* items = view();
        const int frame = 2 * items->frameWidth();
        const int scrollBar =
            count() > maxVisibleItems() ? items->verticalScrollBar()->sizeHint().width() : 0;
        items->setMinimumWidth(qMax(width(), items->sizeHintForColumn(0) + frame + scrollBar));
        QComboBox::showPopup();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (shown_.isEmpty()) {
            QComboBox::paintEvent(event);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        option.currentText = shown_;
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }

private:
    QString shown_;
};

// How far a closed list narrows its letters at most, in percent of their
// own width. Measured on the form's font with the bench's longest items
// ("5 - широкий шрифт по центру (до 9 символов)" and the payment methods),
// drawn enlarged: at 80 every letter stands apart, at 75 the first ones
// touch (ш and и), at 60 whole words run together.
constexpr int narrowestLegibleStretch = 80;

template <typename Widget> Widget* place(Widget* widget, const char* name, const QRect& geometry) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setFont(formFont());
    widget->setGeometry(geometry);
    return widget;
}

} // namespace

void closeUpToFit(QWidget* widget, const QString& text, int room) {
    QFont font = widget->font();
    font.setLetterSpacing(QFont::PercentageSpacing, 100);
    const int overflow = QFontMetrics(font).horizontalAdvance(text) - room;
    if (overflow > 0 && text.size() > 1)
        font.setLetterSpacing(QFont::AbsoluteSpacing,
                              -(overflow + 1.0) / static_cast<double>(text.size() - 1));
    widget->setFont(font);
}

QRect pickListTextRoom(const QComboBox* list) {
    QStyleOptionComboBox option;
    option.initFrom(list);
    option.editable = list->isEditable();
    const QRect field =
        list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
    // The style draws the chosen item one pixel in from each side of the field.
    return field.adjusted(1, 0, -1, 0);
}

QFont fontOf(const char* family, int pixelSize, bool bold) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QFont formFont() {
    return fontOf("MS Sans Serif", 11);
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QLabel* addLabel(QWidget* parent, const char* name, int x, int y, const QString& text, LabelStyle style) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(style.family ? fontOf(style.family, 11, style.bold)
                                : fontOf("MS Sans Serif", 11, style.bold));
    if (style.maroon)
        setTextColor(label, maroon);
    label->move(x, y);
    label->adjustSize();
    return label;
}

QLabel* addLabel(QWidget* parent, const char* name, const QRect& geometry, const QString& text,
                 LabelStyle style) {
    auto* label = addLabel(parent, name, geometry.x(), geometry.y(), text, style);
    label->resize(geometry.size());
    closeUpToFit(label, text, label->contentsRect().width());
    return label;
}

QLineEdit* addEdit(QWidget* parent, const char* name, const QRect& geometry, const QString& text,
                   int maxLength, bool upperCase) {
    auto* edit = place(new QLineEdit(parent), name, geometry);
    edit->setMaxLength(maxLength);
    if (upperCase)
        edit->setValidator(new UpperCaseValidator(edit));
    edit->setText(text);
    return edit;
}

QComboBox* addPickList(QWidget* parent, const char* name, const QRect& geometry, const QStringList& items,
                       int selected) {
    auto* list = place<QComboBox>(new PickList(parent), name, geometry);
    fitChosenItem(list);
    list->setEditable(false);
    refill(list, items, selected);
    return list;
}

void setItemHeight(QComboBox* list, int height) {
    list->setItemDelegate(new FixedHeightDelegate(height, list));
}

QCheckBox* addCheckBox(QWidget* parent, const char* name, const QRect& geometry, const QString& text) {
    auto* box = place(new QCheckBox(text, parent), name, geometry);
    fitCaption(box);
    return box;
}

void fitCaption(QCheckBox* box) {
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    closeUpToFit(box, box->text(),
                 box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).width());
}

QPushButton* addButton(QWidget* parent, const char* name, const QRect& geometry, const QString& text) {
    auto* button = place<QPushButton>(new SingleClickButton(text, parent), name, geometry);
    button->setAutoDefault(false);
    return button;
}

void setTabOrder(std::initializer_list<QWidget*> order) {
    const QWidget* previous = nullptr;
    for (QWidget* widget : order) {
        if (previous)
            QWidget::setTabOrder(const_cast<QWidget*>(previous), widget);
        previous = widget;
    }
}

void refill(QComboBox* list, const QStringList& items, int selected) {
    list->clear();
    list->addItems(items);
    list->setCurrentIndex(items.isEmpty() ? -1 : selected);
}

void fitChosenItem(QComboBox* list) {
    // Closing the letters up by more than a fraction of a pixel runs them
    // into each other; narrowing the glyphs keeps a long item legible, down
    // to the point where they would touch.
    QFont font = list->font();
    font.setLetterSpacing(QFont::PercentageSpacing, 100);
    font.setStretch(QFont::Unstretched);
    const QString text = list->currentText();
    const int room = pickListTextRoom(list).width();
    const int width = QFontMetrics(font).horizontalAdvance(text);
    QString shown;
    if (width > room && width > 0) {
        int stretch = qMax(1, room * 100 / width);
        font.setStretch(stretch);
        while (stretch > 1 && QFontMetrics(font).horizontalAdvance(text) > room)
            font.setStretch(--stretch);
        if (stretch < narrowestLegibleStretch) {
            font.setStretch(narrowestLegibleStretch);
            shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, room);
        }
    }
    list->setFont(font);
    // The whole item, for the pointer and for screen readers, which read the
    // list's chosen item as its value.
    list->setToolTip(shown.isEmpty() ? QString() : text);
    if (auto* pickList = dynamic_cast<PickList*>(list))
        pickList->showInstead(shown);
}

} // namespace frames
