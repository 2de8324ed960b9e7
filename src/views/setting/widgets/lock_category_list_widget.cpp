/*
 * Builds the check-list dialog that picks which categories of one content kind to lock. The listed
 * ids and titles come from the content bloc's categories for that kind, and the ticked ones from a
 * comma-joined string in storage. lock writes the ticked ids back under the kind's key, then
 * closes.
 */
#include "views/setting/widgets/lock_category_list_widget.h"

#include "blocs/content/content_bloc.h"
#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"

namespace vexaro {

namespace keys = storage_keys;

namespace {

struct Listed {
    QStringList ids;
    QStringList titles;
};

Listed categoriesOf(ContentsType contentType, const ContentBloc* bloc) {
    Listed out;
    if (!bloc)
        return out;
    const ContentState& state = bloc->state();
    const QList<CategoryModelPtr>& list =
        contentType == ContentsType::channel ? state.channelCategories
        : contentType == ContentsType::movie ? state.movieCategories
                                             : state.seriesCategories;
    // Pseudo categories are never listed, so they cannot be ticked or stored.
    static const QStringList pseudo = {QStringLiteral("all"), QStringLiteral("recent"),
                                       QStringLiteral("continue-watching"),
                                       QStringLiteral("favorites")};
    for (const CategoryModelPtr& category : list) {
        // Null entries are skipped as well.
        if (!category || pseudo.contains(category->id))
            continue;
        out.ids << category->id;
        out.titles << category->title;
    }
    return out;
}

QStringList storedIds(StorageRepository* storage, const QString& key) {
    // A missing storage, an empty key or an empty stored string yields no ticked ids, instead of
    // the one empty id that split would give.
    const QString stored = storage && !key.isEmpty() ? storage->getStringData(key) : QString();
    return stored.isEmpty() ? QStringList() : stored.split(QLatin1Char(','));
}

}  // namespace

QString LockCategoryListWidget::storageKey(ContentsType contentType) {
    switch (contentType) {
    case ContentsType::channel: return QLatin1String(keys::kLockedChannels);
    case ContentsType::movie: return QLatin1String(keys::kLockedMovies);
    case ContentsType::series: return QLatin1String(keys::kLockedSeries);
    // Other kinds get an empty key, which makes both the read and lock's write skip storage.
    default: return QString();
    }
}

LockCategoryListWidget::LockCategoryListWidget(ContentsType contentType, ContentBloc* bloc,
                                               StorageRepository* storage, QWidget* parent)
    : CheckListDialog(categoriesOf(contentType, bloc).ids, categoriesOf(contentType, bloc).titles,
                      storedIds(storage, storageKey(contentType)), TickList::Rule::countsDiffer,
                      parent),
      m_storage(storage),
      m_key(storageKey(contentType)) {}

void LockCategoryListWidget::lock() {
    // Writes an empty string when nothing is ticked, which clears every lock of the kind.
    if (m_storage && !m_key.isEmpty())
        m_storage->saveStringData(m_key, ticks().joined());
    close();
}

}  // namespace vexaro
