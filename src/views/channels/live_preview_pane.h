#pragma once

// The preview pane of the live page: the picture area the preview player stands in, the
// selected channel's title and programme lines, and the favourite and catch-up buttons. It shows
// what it is given and tells what the pointer did; the page decides what follows.

#include "models/channel_model.h"
#include "models/program_model.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace vexaro {

class NormalBtn;
class UtilRepository;

class LivePreviewPane : public QWidget {
    Q_OBJECT

public:
    // `util` gives the programme lines their time format.
    explicit LivePreviewPane(UtilRepository* util, QWidget* parent = nullptr);
    ~LivePreviewPane() override;

    // Shows `channel` with up to live::kShownPrograms of `programs`; none: the pane is empty.
    void showChannel(const ChannelModelPtr& channel, const QList<ProgramModelPtr>& programs);
    void retranslate();
    // The keyboard's mark is the one that shows: a button under the pointer loses its look.
    void dropHover();

    // Where the preview player goes.
    QWidget* previewArea() const { return m_previewArea; }
    QLabel* titleLabel() const { return m_title; }
    QWidget* programBox() const { return m_programBox; }
    NormalBtn* favoriteButton() const { return m_favorite; }
    NormalBtn* catchUpButton() const { return m_catchUp; }

signals:
    void favoriteClicked();
    void catchUpClicked();
    // A left click on the picture area.
    void pictureClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    UtilRepository* m_util;
    ChannelModelPtr m_channel;  // the one shown
    QWidget* m_previewArea = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_programBox = nullptr;
    QVBoxLayout* m_programLayout = nullptr;
    NormalBtn* m_favorite = nullptr;
    QLabel* m_heart = nullptr;
    NormalBtn* m_catchUp = nullptr;
};

}  // namespace vexaro
