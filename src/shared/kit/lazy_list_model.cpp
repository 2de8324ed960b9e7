/*
 * Implements LazyListModel's selection and role handling. Row counts and values come from the
 * subclass through itemCount() and itemData(). The selected row is kept here and answered through
 * SelectedRole without asking the subclass.
 */
#include "shared/kit/lazy_list_model.h"

namespace vexaro::kit {

int LazyListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : itemCount();
}

QVariant LazyListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= itemCount())
        return {};
    if (role == SelectedRole)
        return index.row() == m_selected;
    if (role == Qt::DisplayRole)
        role = TitleRole;
    return itemData(index.row(), role);
}

QHash<int, QByteArray> LazyListModel::roleNames() const {
    return {{TitleRole, "title"},     {SubtitleRole, "subtitle"}, {BadgeRole, "badge"},
            {PictureRole, "picture"}, {MarkRole, "mark"},         {SelectedRole, "selected"}};
}

void LazyListModel::setSelectedRow(int row) {
    // An out-of-range row, such as 5 in a list of 3, becomes -1 and clears the selection instead
    // of being rejected.
    if (row < -1 || row >= itemCount())
        row = -1;
    if (row == m_selected)
        return;
    const int old = std::exchange(m_selected, row);
    for (int r : {old, row}) {
        if (r >= 0) {
            const QModelIndex i = index(r);
            emit dataChanged(i, i, {SelectedRole});
        }
    }
}

void LazyListModel::clampSelection() {
    if (m_selected >= itemCount())
        m_selected = -1;
}

}  // namespace vexaro::kit
