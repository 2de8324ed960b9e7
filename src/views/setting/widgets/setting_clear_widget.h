#pragma once

#include "shared/utils/contents_type.h"
#include "views/setting/widgets/check_list.h"

namespace vexaro {

class ContentBloc;

// The watched channels, movies or series of the loaded catalogue; YES clears the watch history
// of exactly the ticked ones through the content holder.
class SettingClearWidget : public CheckListDialog {
    Q_OBJECT

public:
    SettingClearWidget(ContentsType contentType, ContentBloc* bloc, QWidget* parent = nullptr);

    void clear();

protected:
    void onYes() override { clear(); }

private:
    ContentsType m_contentType;
    ContentBloc* m_bloc;
};

}  // namespace vexaro
