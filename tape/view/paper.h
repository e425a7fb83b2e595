#pragma once
// How the tape looks: a paper strip the register's width in a monospace
// font, wide-font lines drawn two columns a character, a torn edge between
// documents. Shared by the list view's delegate and the PNG export, so that
// a saved picture is what the window shows.

#include "tape_store.h"

#include <QFont>
#include <QStyledItemDelegate>

class QPainter;

namespace tape {

class Paper {
public:
    Paper();

    const QFont& font() const { return font_; }
    int column() const { return column_; }
    int lineHeight() const { return lineHeight_; }
    // The paper's width: the register's columns and a margin either side.
    int stripWidth() const;
    // The room around the strip.
    static constexpr int desk = 12;

    // Paints one row on the strip whose left edge is at `left`, in the
    // row's height from `top`.
    void paintRow(QPainter& painter, int left, int top, const TapeStore::Row& row, bool selected) const;

private:
    QFont font_;
    int column_ = 0;
    int lineHeight_ = 0;
    int ascent_ = 0;
};

inline const QColor deskColour{0x6b, 0x70, 0x78};

class PaperDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    PaperDelegate(const Paper& paper, QObject* parent) : QStyledItemDelegate(parent), paper_(paper) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const Paper& paper_;
};

} // namespace tape
