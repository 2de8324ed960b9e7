#pragma once

// The strip of the season's episodes laid over the bottom of the player: a row of cards with the
// playing episode highlighted. Left and Right move the highlight, Enter picks it, Escape or the
// arrow-down button closes the strip; a click picks a card, the pointer over one only enlarges it.
// The choice leaves through one callback: the card's index in the strip, or -1 for none.

#include "models/episod_model.h"

#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QScrollArea;

namespace vexaro {

class ContentDefaultImage;
class EpisodsBloc;
struct EpisodsState;
namespace kit {
struct KeyPress;
}

class PlayerEpisodItem : public QWidget {
    Q_OBJECT

public:
    PlayerEpisodItem(EpisodModelPtr episode, int itemWidth, int itemHeight, bool selected,
                     std::function<void()> onTap, QWidget* parent = nullptr);

    const EpisodModelPtr& episode() const { return m_episode; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    bool hovered() const { return m_hovered; }
    // Where the rounded card is drawn: inside a padding of 5, or 0 under the pointer.
    QRect cardRect() const;
    bool showsPicture() const { return !m_picture.isNull(); }

    static constexpr QRgb kCaptionColor = 0xFF573B38;

protected:
    // A card whose picture is the fixed asset `picture` (no network picture).
    PlayerEpisodItem(EpisodModelPtr episode, int itemWidth, int itemHeight, bool selected,
                     std::function<void()> onTap, const QString& picture, QWidget* parent);

    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void setUp(const QString& fixedPicture);
    void loadPicture();
    void placePlaceholder();
    int captionHeight() const;

    EpisodModelPtr m_episode;
    int m_itemWidth;
    int m_itemHeight;
    bool m_selected;
    std::function<void()> m_onTap;
    bool m_hovered = false;
    bool m_large = false;
    QPixmap m_picture;
    ContentDefaultImage* m_placeholder = nullptr;
};

class PlayerEpisodList : public QWidget {
    Q_OBJECT

public:
    // `bloc` null: the EpisodsBloc of the window's state holders.
    explicit PlayerEpisodList(std::function<void(int index)> onSelect, EpisodsBloc* bloc = nullptr,
                              QWidget* parent = nullptr);

    void handleKeyboard(const kit::KeyPress& press);
    // With an index it becomes the highlight; then, past card 2, the list scrolls so that card
    // (highlight - 2) is the first visible.
    void episodScrollMove(std::optional<int> index = std::nullopt);
    void selectEpisod(int index);

    int highlightedIndex() const { return m_highlighted; }
    const QList<EpisodModelPtr>& episodes() const { return m_episodes; }
    QList<PlayerEpisodItem*> cards() const;
    // The first card at least half visible.
    int firstVisibleCard() const;
    bool largeLayout() const { return m_large; }
    // The scroll animation runs to its end at once (tests and screenshots).
    void finishScrolling();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    // The strip over a fixed list of local files instead of the season's episodes.
    PlayerEpisodList(std::function<void(int index)> onSelect, QStringList files, int current,
                     QWidget* parent);

    void build();
    void afterFirstLayout();
    void scrollToCard(int card);
    int cardStride() const;
    EpisodsBloc* bloc() const;

    friend class PlayerFileList;

    std::function<void(int)> m_onSelect;
    QPointer<EpisodsBloc> m_bloc;
    // Local-file mode: the paths shown and the highlight they start with.
    std::optional<QStringList> m_files;
    int m_fileHighlight = -1;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_row = nullptr;
    QHBoxLayout* m_rowLayout = nullptr;
    QList<EpisodModelPtr> m_episodes;
    int m_highlighted = -1;
    bool m_large = false;
    bool m_laidOut = false;
    QVariantAnimation m_scrollAnimation;
};

// One local file of the player's folder: the fixed video picture and the file's base name.
class PlayerFileItem : public PlayerEpisodItem {
    Q_OBJECT

public:
    PlayerFileItem(const QString& path, int itemWidth, int itemHeight, bool selected,
                   std::function<void()> onTap, QWidget* parent = nullptr);
    QString path() const { return m_path; }

private:
    QString m_path;
};

// The strip of the local-file mode: the folder's video files, the playing one highlighted, with
// the keys, sizes and scrolling of the episode strip. It gives up the keyboard when it goes.
class PlayerFileList : public PlayerEpisodList {
    Q_OBJECT

public:
    PlayerFileList(const QString& current, QStringList files,
                   std::function<void(int index)> onSelect, QWidget* parent = nullptr);
    ~PlayerFileList() override;

    const QStringList& files() const { return *m_files; }
    void fileScrollMove(std::optional<int> index = std::nullopt) { episodScrollMove(index); }
    void selectFile(int index) { selectEpisod(index); }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void releaseFocus();
};

}  // namespace vexaro
