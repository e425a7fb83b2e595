#pragma once
// The tape's rows for a list view: one row a printed line or a tear between
// two documents, the newest last. The rows live in the TapeStore; this
// model tells the views what changed when the store read more.

#include "tape_store.h"

#include <QAbstractListModel>

namespace tape {

class TapeModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, WideRole };

    explicit TapeModel(TapeStore& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Reads what the emulator printed since; true when the rows were
    // replaced (another file, or a tape that went away).
    bool refresh();
    // Reads further back; the rows added at the top.
    int loadEarlier();

    TapeStore::Row rowAt(int row) const { return store_.row(first_ + row); }
    const TapeStore& store() const { return store_; }

private:
    // Tells the views how the store's rows differ from those announced.
    bool announceChanges();

    TapeStore& store_;
    std::int64_t first_ = 0; // the store's rows the views know: [first_, end_)
    std::int64_t end_ = 0;
    std::uint64_t generation_ = 0;
};

} // namespace tape
