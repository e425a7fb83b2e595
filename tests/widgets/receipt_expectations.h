#pragma once
// Helpers shared by the receipt frames' widget tests: what the scripted
// component must have received, and the layout a frame must have.

#include "widget_support.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace receipt_expectations {

inline constexpr std::uint16_t byRef = 0x4000;
inline constexpr std::uint16_t vtI4 = 3;
inline constexpr std::uint16_t vtText = 8;
inline constexpr std::uint16_t vtByte = 17;

// One property put as the component must see it.
struct Put {
    const char* member;
    std::uint16_t vt;
    automation::Variant value;
};

// The puts that follow the connection settings, in order, and then the call
// of `method`; returns false (after reporting) on the first difference.
inline bool receivedPutsThenCall(const std::vector<Put>& puts, const char* method) {
    const auto calls = scripted::control().calls();
    const std::size_t connection = 4;
    if (calls.size() < connection + puts.size() + 1) {
        qWarning() << "too few calls:" << testing_support::memberSequence();
        return false;
    }
    for (std::size_t i = 0; i < puts.size(); ++i) {
        const auto& call = calls[connection + i];
        const auto& put = puts[i];
        if (call.member != put.member || !call.isPut || call.args.size() != 1 || call.args[0].vt != put.vt ||
            !(call.args[0].value == put.value)) {
            qWarning() << "put" << i << "was" << QString::fromStdString(call.member)
                       << QString::fromStdString(automation::describe(
                              call.args.empty() ? automation::Variant() : call.args[0].value))
                       << "vt" << (call.args.empty() ? 0 : call.args[0].vt) << "expected" << put.member
                       << QString::fromStdString(automation::describe(put.value)) << "vt" << put.vt;
            return false;
        }
    }
    const auto& call = calls[connection + puts.size()];
    if (call.member != method || call.isPut) {
        qWarning() << "then" << QString::fromStdString(call.member) << "instead of" << method;
        return false;
    }
    return true;
}

// A label of a frame: where the form puts it and what it shows.
struct PlacedLabel {
    const char* name;
    QPoint position;
    QString text;
};

// Whether each label is shown where the form puts it, with its text; false
// (after reporting) on the first that is not.
inline bool labelsStandAsPlaced(const QWidget* frame, std::initializer_list<PlacedLabel> labels) {
    for (const auto& [name, position, text] : labels) {
        const auto* label = testing_support::child<QLabel>(frame, name);
        if (!label || !label->isVisible() || label->pos() != position || label->text() != text) {
            if (label) {
                qWarning() << name << "visible" << label->isVisible() << "at" << label->pos() << label->text()
                           << "expected at" << position << text;
            } else {
                qWarning() << name << "missing";
            }
            return false;
        }
    }
    return true;
}

// The items of a pick list, in order.
inline QStringList itemsOf(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

// The frame's focusable controls in keyboard order, starting at `first`.
inline QStringList tabOrderFrom(QWidget* frame, QWidget* first) {
    QStringList names;
    QWidget* widget = first;
    do {
        if (widget->parentWidget() == frame && (widget->focusPolicy() & Qt::TabFocus))
            names << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != first && names.size() < 50);
    return names;
}

// Picks an item of a pick list with the keyboard, as the operator would;
// false when the list does not get there (disabled, too short).
inline bool pickWithKeys(QComboBox* list, int index) {
    for (int step = 0; step < list->count() && list->currentIndex() != index; ++step)
        QTest::keyClick(list, list->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    return list->currentIndex() == index;
}

// The text colour a control shows.
inline QColor textColour(const QWidget* widget) {
    return widget->palette().color(QPalette::Active, widget->foregroundRole());
}

} // namespace receipt_expectations
