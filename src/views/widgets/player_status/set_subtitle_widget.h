#pragma once

// The list inside the audio-track and subtitle-track dialogs: one tickable row per track, YES
// reports the ticked index, CANCEL closes without reporting.

#include "media/player_state.h"
#include "shared/extensions/after_layout_mixin.h"

#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace vexaro {

class AppLocalizations;

class SetSubtitleWidget : public QWidget, public AfterLayoutMixin {
    Q_OBJECT

public:
    // `selected`: index in `tracks` of the player's current track, -1 when it is not there.
    SetSubtitleWidget(QList<media::Track> tracks, int selected,
                      std::function<void(int index)> onSelect, QWidget* parent = nullptr);

    // "no" → `off`, "auto" → `auto`, else the title, the language, or `unknown`.
    static QString trackLabel(const media::Track& track, const AppLocalizations& texts);

    int tickedIndex() const { return m_ticked; }
    void tick(int index);
    // YES: close the dialog, then report the ticked index.
    void setSubtitle();
    void cancel();
    QScrollArea* list() const { return m_scroll; }
    // The row widget of a track (for tests and focus).
    QWidget* row(int index) const;

signals:
    // Asks the dialog holding this view to close (a QDialog ancestor is also closed directly).
    void closeRequested();

protected:
    void afterFirstLayout() override;

private:
    void closeDialog();

    QList<media::Track> m_tracks;
    std::function<void(int)> m_onSelect;
    int m_ticked;
    QScrollArea* m_scroll = nullptr;
    QList<QWidget*> m_rows;
};

}  // namespace vexaro
