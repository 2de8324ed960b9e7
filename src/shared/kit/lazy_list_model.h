#pragma once

#include <QAbstractListModel>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

namespace vexaro::kit {

// The roles the kit's delegates paint from.
enum ItemRole : int {
    TitleRole = Qt::UserRole + 1,  // QString
    SubtitleRole,                  // QString: a member count, a programme, a year
    BadgeRole,                     // QString: a row number or a rating
    PictureRole,                   // QPixmap or QImage once loaded; absent draws the placeholder
    MarkRole,                      // bool: the row's mark (catch-up, favourite)
    SelectedRole,                  // bool: the list's selected item (amber)
};

// Base of the long lists: rows come from the subclass's storage, the selected row is kept here
// and reported through SelectedRole, and appends land in batches.
class LazyListModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int selectedRow() const { return m_selected; }
    // -1 selects nothing. Repaints only the two rows that change.
    void setSelectedRow(int row);

protected:
    virtual int itemCount() const = 0;
    virtual QVariant itemData(int row, int role) const = 0;

    // Subclasses call this when their rows were replaced, to keep the selection in range.
    void clampSelection();

private:
    int m_selected = -1;
};

// A list over a vector of items; `roles` turns an item into the value of a role.
//
// append() queues a batch; every batch queued in one turn of the event loop is inserted with
// one beginInsertRows, so a catalogue that arrives in pieces costs one layout per turn.
template <typename T>
class VectorListModel : public LazyListModel {
public:
    using RoleFn = std::function<QVariant(const T& item, int role)>;

    explicit VectorListModel(RoleFn roles, QObject* parent = nullptr)
        : LazyListModel(parent), m_roles(std::move(roles)) {
        m_flush.setSingleShot(true);
        m_flush.setInterval(0);
        QObject::connect(&m_flush, &QTimer::timeout, this, [this] { flush(); });
    }

    // Replaces every row at once (pending appends are dropped).
    void setItems(std::vector<T> items) {
        m_flush.stop();
        m_pending.clear();
        beginResetModel();
        m_items = std::move(items);
        clampSelection();
        endResetModel();
    }

    void append(std::vector<T> batch) {
        if (m_pending.empty())
            m_pending = std::move(batch);
        else
            m_pending.insert(m_pending.end(), std::make_move_iterator(batch.begin()),
                             std::make_move_iterator(batch.end()));
        if (!m_flush.isActive())
            m_flush.start();
    }

    // Inserts the queued rows now.
    void flush() {
        m_flush.stop();
        if (m_pending.empty())
            return;
        const int first = int(m_items.size());
        beginInsertRows({}, first, first + int(m_pending.size()) - 1);
        m_items.insert(m_items.end(), std::make_move_iterator(m_pending.begin()),
                       std::make_move_iterator(m_pending.end()));
        m_pending.clear();
        endInsertRows();
    }

    const std::vector<T>& items() const { return m_items; }
    const T& at(int row) const { return m_items[std::size_t(row)]; }
    int size() const { return int(m_items.size()); }

    // Repaints `row` after its item changed in place (a liked or watched flag).
    void rowChanged(int row) {
        const QModelIndex i = index(row);
        emit dataChanged(i, i);
    }

protected:
    int itemCount() const override { return int(m_items.size()); }
    QVariant itemData(int row, int role) const override {
        return m_roles(m_items[std::size_t(row)], role);
    }

private:
    RoleFn m_roles;
    std::vector<T> m_items;
    std::vector<T> m_pending;
    QTimer m_flush;
};

}  // namespace vexaro::kit
