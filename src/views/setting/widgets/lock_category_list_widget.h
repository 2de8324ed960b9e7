#pragma once

#include "shared/utils/contents_type.h"
#include "views/setting/widgets/check_list.h"

namespace vexaro {

class ContentBloc;
class StorageRepository;

// The categories of the selected playlist that the browsing screens hide, for one kind of
// content (channel, movie or series). YES stores the ticked ids, joined with ",", under the
// kind's key of the playlist's box; CANCEL stores nothing.
class LockCategoryListWidget : public CheckListDialog {
    Q_OBJECT

public:
    // The playlist-box key of a kind: "locked-channels", "locked-movies", "locked-series".
    static QString storageKey(ContentsType contentType);

    LockCategoryListWidget(ContentsType contentType, ContentBloc* bloc, StorageRepository* storage,
                           QWidget* parent = nullptr);

    void lock();

protected:
    void onYes() override { lock(); }

private:
    StorageRepository* m_storage;
    QString m_key;
};

}  // namespace vexaro
