/*
 * Presents the store's rows to Qt's views under model rows counted from zero, while the store
 * numbers them by positions that persist as rows come and go at either end. The range [first_,
 * end_) records what the views have been told, and model row r is store row first_ + r. Refreshing
 * and reading back both let the store change first, then compare its range with the recorded one
 * and send the matching reset, remove or insert signals.
 */
#include "tape_model.h"

namespace tape {

TapeModel::TapeModel(TapeStore& store, QObject* parent) : QAbstractListModel(parent), store_(store) {
    first_ = store_.firstRow();
    end_ = store_.endRow();
    generation_ = store_.generation();
}

int TapeModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(end_ - first_);
}

QVariant TapeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TapeStore::Row row = rowAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return QString::fromUtf8(row.text.data(), static_cast<qsizetype>(row.text.size()));
    case KindRole:
        return static_cast<int>(row.kind);
    case WideRole:
        return row.wide;
    default:
        return {};
    }
}

bool TapeModel::refresh() {
    store_.refresh();
    return announceChanges();
}

int TapeModel::loadEarlier() {
    const std::int64_t before = first_;
    store_.loadEarlier();
    announceChanges();
    return static_cast<int>(before - first_);
}

bool TapeModel::announceChanges() {
    // Replaced, or every row the views know let go: shown afresh.
    if (store_.generation() != generation_ || (store_.firstRow() >= end_ && end_ > first_)) {
        // No known row is left to remove or insert beside, so views drop their selection and
        // indexes.
        beginResetModel();
        first_ = store_.firstRow();
        end_ = store_.endRow();
        generation_ = store_.generation();
        endResetModel();
        return true;
    }
    // Nothing announced yet: the range is taken over whole, and an empty store sends no signal.
    if (end_ == first_) {
        if (store_.rowCount() > 0) {
            beginInsertRows({}, 0, static_cast<int>(store_.rowCount()) - 1);
            first_ = store_.firstRow();
            end_ = store_.endRow();
            endInsertRows();
        }
        return false;
    }
    // The store only lets rows go at the front, adds them at the front when
    // reading back and at the end when following.
    if (store_.firstRow() > first_) {
        // With [10, 20) known and the store now starting at 13, model rows 0 to 2 go.
        beginRemoveRows({}, 0, static_cast<int>(store_.firstRow() - first_ - 1));
        first_ = store_.firstRow();
        endRemoveRows();
    }
    if (store_.firstRow() < first_) {
        beginInsertRows({}, 0, static_cast<int>(first_ - store_.firstRow() - 1));
        first_ = store_.firstRow();
        endInsertRows();
    }
    if (store_.endRow() > end_) {
        // rowCount() already reflects the front changes: with [13, 20) known and an end of 25,
        // rows 7 to 11 are inserted.
        beginInsertRows({}, rowCount(), rowCount() + static_cast<int>(store_.endRow() - end_) - 1);
        end_ = store_.endRow();
        endInsertRows();
    }
    return false;
}

} // namespace tape
