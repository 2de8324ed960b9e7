/*
 * Builds the episode strip shown over the player: a horizontal row of cards that scrolls with an
 * animation, where each card draws its picture, a caption of at most two lines and an amber border
 * while highlighted. PlayerEpisodList fills the row from the EpisodsBloc's selected season and
 * rebuilds on each bloc state and each change of full-screen size; in local-file mode it fills the
 * row from a fixed path list as PlayerFileItem cards. One highlight index is shared by the keys,
 * clicks and the first layout, and a change of it repaints all cards and may scroll the row. A
 * choice leaves through onSelect as a card index, or -1 to close.
 */
#include "views/contents/player_episod_list.h"

#include "blocs/bloc/bloc_locator.h"
#include "blocs/episods/episods_bloc.h"
#include "repositories/util/util_repository.h"
#include "shared/kit/hid_usage.h"
#include "shared/kit/key_router.h"
#include "shared/theme/texts.h"
#include "shared/widgets/picture_loader.h"
#include "shared/widgets/small_views.h"
#include "views/widgets/player/control_bar.h"

#include <QApplication>
#include <QEasingCurve>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vexaro {

namespace {

constexpr char16_t kKeyboardArrowDown = 0xe313;
constexpr QRgb kAmber = 0xFFFFC107;
constexpr int kCardMargin = 3;  // left and right of every card
// Length of each animated scroll started by scrollToCard.
constexpr int kScrollMs = 300;

}  // namespace

// ----- card ---------------------------------------------------------------------------------

PlayerEpisodItem::PlayerEpisodItem(EpisodModelPtr episode, int itemWidth, int itemHeight,
                                   bool selected, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent),
      m_episode(std::move(episode)),
      m_itemWidth(itemWidth),
      m_itemHeight(itemHeight),
      m_selected(selected),
      m_onTap(std::move(onTap)) {
    // With no fixed picture, the card fetches the episode's own icon from the network.
    setUp(QString());
}

PlayerEpisodItem::PlayerEpisodItem(EpisodModelPtr episode, int itemWidth, int itemHeight,
                                   bool selected, std::function<void()> onTap,
                                   const QString& picture, QWidget* parent)
    : QWidget(parent),
      m_episode(std::move(episode)),
      m_itemWidth(itemWidth),
      m_itemHeight(itemHeight),
      m_selected(selected),
      m_onTap(std::move(onTap)) {
    setUp(picture);
}

void PlayerEpisodItem::setUp(const QString& fixedPicture) {
    // Decided once from the parent when there is one; it sets the caption height to 60 or 50 for
    // the card's whole life.
    m_large = UtilRepository::isFullScreen(parentWidget() ? parentWidget() : this);
    // The picture size plus 5 of padding on each side and the card margin left and right, e.g. 180
    // x 110 gives a 196 x 120 widget.
    setFixedSize(m_itemWidth + 10 + 2 * kCardMargin, m_itemHeight + 10);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    ContentDefaultImage::Params params;
    params.color = QColor(0xFF400089);
    params.width = 50;
    // Without a fixed picture, the placeholder is told not to use its default and gets no padding;
    // a fixed picture becomes its image with a padding of 20.
    if (fixedPicture.isEmpty()) {
        params.useDefault = false;
        params.paddingAll = 0;
    } else {
        params.image = fixedPicture;
        params.paddingAll = 20;
    }
    m_placeholder = new ContentDefaultImage(params, this);
    // Transparent for the mouse, so clicks, hover and release all reach the card itself.
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    placePlaceholder();
    // Fixed-picture cards never fetch, so their asset stays in the placeholder.
    if (fixedPicture.isEmpty())
        loadPicture();
}

void PlayerEpisodItem::setSelected(bool selected) {
    // An unchanged selection skips the repaint; the strip sets every card's state on each
    // highlight change.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QRect PlayerEpisodItem::cardRect() const {
    // Hover drops the 5-pixel padding, so the card grows by 5 on each side, while the horizontal
    // card margin stays.
    const int padding = m_hovered ? 0 : 5;
    return rect().adjusted(kCardMargin + padding, padding, -kCardMargin - padding, -padding);
}

int PlayerEpisodItem::captionHeight() const { return m_large ? 60 : 50; }

void PlayerEpisodItem::placePlaceholder() {
    const QRect card = cardRect();
    // Covers the card less a 1-pixel inset and the caption strip, and hides once a picture has
    // loaded; it is called again on hover because cardRect moves.
    m_placeholder->setGeometry(card.adjusted(1, 1, -1, -captionHeight()));
    m_placeholder->setVisible(m_picture.isNull());
}

void PlayerEpisodItem::loadPicture() {
    // A card without an episode keeps its placeholder.
    if (!m_episode)
        return;
    // The address is the provider's: only a web picture is fetched, never a local file.
    PictureLoader::Limits limits;
    // Fetched at twice the card's size and covering the box, e.g. 180 x 110 asks for 360 x 220.
    limits.scaleTo = QSize(m_itemWidth * 2, m_itemHeight * 2);
    limits.cover = true;
    PictureFetch* fetch = PictureLoader::fetch(m_episode->icon, limits, this);
    // A null fetch means no picture will come, so the placeholder stays.
    if (!fetch)
        return;
    connect(fetch, &PictureFetch::finished, this, [this, fetch](const QImage& picture) {
        // The fetch is freed whether or not a picture arrived; a null picture leaves the
        // placeholder shown.
        fetch->deleteLater();
        if (picture.isNull())
            return;
        m_picture = QPixmap::fromImage(picture);
        placePlaceholder();
        update();
    });
}

void PlayerEpisodItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel outlines on whole pixels.
    const QRectF card = QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 6, 6);
    // The two-tone shadow: a light rim above left, a dark one below right.
    p.setPen(QPen(QColor(255, 255, 255, 31), 1));
    p.drawPath(shape.translated(-1, -1));
    p.setPen(QPen(QColor(0, 0, 0, 120), 1));
    p.drawPath(shape.translated(1, 1));

    p.save();
    // The clip keeps the picture and the caption inside the rounded corners; it is restored before
    // the border so that the border is not clipped.
    p.setClipPath(shape);
    const int caption = captionHeight();
    const QRectF pictureArea(card.left(), card.top(), card.width(), card.height() - caption);
    if (!m_picture.isNull()) {
        // Cropped to fill, as a poster covers its box.
        const QSizeF scaled =
            QSizeF(m_picture.size()).scaled(pictureArea.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(pictureArea.center().x() - scaled.width() / 2,
                            pictureArea.center().y() - scaled.height() / 2, scaled.width(),
                            scaled.height());
        p.drawPixmap(target, m_picture, QRectF(m_picture.rect()));
    }
    const QRectF captionArea(card.left(), card.bottom() - caption, card.width(), caption);
    p.fillRect(captionArea, QColor::fromRgba(kCaptionColor));
    const TextStyle& style = AppFonts::textDarkTheme().bodyLarge;
    p.setFont(style.font());
    p.setPen(style.color());
    const QRectF textArea = captionArea.adjusted(5, 5, -5, -5);
    const QFontMetricsF metrics(style.font());
    // At most two lines: the second is cut with an ellipsis.
    const QString title = m_episode ? m_episode->title : QString();
    QString shown = title;
    // A title more than two lines tall (with one pixel of slack) is shortened by hand.
    if (metrics.boundingRect(textArea, Qt::TextWordWrap, title).height() >
        2 * metrics.lineSpacing() + 1) {
        QString first;
        int cut = 0;
        const QStringList words = title.split(QLatin1Char(' '));
        // The first line is filled word by word while the joined text fits the width; a first word
        // wider than the line leaves the first line empty.
        for (; cut < words.size(); ++cut) {
            const QString next =
                first.isEmpty() ? words[cut] : first + QLatin1Char(' ') + words[cut];
            if (metrics.horizontalAdvance(next) > textArea.width())
                break;
            first = next;
        }
        // All words not on the first line become the second line, elided at the right to one
        // line's width.
        const QString rest = words.mid(cut).join(QLatin1Char(' '));
        shown =
            first + QLatin1Char('\n') + metrics.elidedText(rest, Qt::ElideRight, textArea.width());
    }
    // A title that already fits in two lines is left to word wrap, centred in the caption.
    p.drawText(textArea, Qt::AlignCenter | Qt::TextWordWrap, shown);
    p.restore();

    // The border is drawn last, outside the clip: amber on the selected card, transparent on the
    // others.
    p.setPen(QPen(m_selected ? QColor::fromRgba(kAmber) : QColor(Qt::transparent), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

void PlayerEpisodItem::enterEvent(QEnterEvent*) {
    m_hovered = true;
    placePlaceholder();
    update();
}

void PlayerEpisodItem::leaveEvent(QEvent*) {
    m_hovered = false;
    placePlaceholder();
    update();
}

void PlayerEpisodItem::mouseReleaseEvent(QMouseEvent* event) {
    // A tap fires only on a left-button release still inside the card, so releasing outside the
    // card cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        m_onTap)
        m_onTap();
}

void PlayerEpisodItem::resizeEvent(QResizeEvent*) { placePlaceholder(); }

// ----- strip --------------------------------------------------------------------------------

PlayerEpisodList::PlayerEpisodList(std::function<void(int)> onSelect, EpisodsBloc* bloc,
                                   QWidget* parent)
    : QWidget(parent), m_onSelect(std::move(onSelect)), m_bloc(bloc) {
    // The strip paints a translucent black, so it is marked not opaque and the player shows
    // through.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::StrongFocus);
    // Each key press goes to handleKeyboard through a listener owned by the strip.
    new kit::KeyListener(this, [this](const kit::KeyPress& press) { handleKeyboard(press); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 0);
    column->setSpacing(5);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes no focus, so the keys stay with the strip.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setStyleSheet(QStringLiteral("background: transparent"));
    m_row = new QWidget;
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(0);
    // The row keeps its full size, the width of all its cards, so the scroll area has something
    // wider than itself to scroll.
    m_rowLayout->setSizeConstraint(QLayout::SetFixedSize);
    m_scroll->setWidget(m_row);
    UtilRepository::setScrollBehavior(m_scroll);
    column->addWidget(m_scroll, 1);
    auto* close = BarButton::glyph(kKeyboardArrowDown, 40, this);
    connect(close, &QAbstractButton::clicked, this, [this] {
        // The arrow button closes the strip with -1, as Escape does.
        if (m_onSelect)
            m_onSelect(-1);
    });
    column->addWidget(close, 0, Qt::AlignHCenter);

    m_scrollAnimation.setDuration(kScrollMs);
    m_scrollAnimation.setEasingCurve(QEasingCurve::InOutCubic);
    // Each animation step writes the horizontal scroll position; the bars are hidden, but their
    // value still moves the row.
    connect(&m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { m_scroll->horizontalScrollBar()->setValue(v.toInt()); });

    if (EpisodsBloc* b = this->bloc())
        b->listen(this, [this](const EpisodsState&) { build(); });
    // The highlight is still -1 here, so no card is selected yet; afterFirstLayout applies the
    // real one.
    build();
    // Keys reach the strip at once.
    setFocus(Qt::OtherFocusReason);
}

PlayerEpisodList::PlayerEpisodList(std::function<void(int)> onSelect, QStringList files,
                                   int current, QWidget* parent)
    : PlayerEpisodList(std::move(onSelect), nullptr, parent) {
    m_files = std::move(files);
    m_fileHighlight = current;
    // The delegated constructor already built once from the bloc before m_files was set; this
    // build replaces those cards with file cards.
    build();
}

EpisodsBloc* PlayerEpisodList::bloc() const {
    if (m_bloc)
        return m_bloc;
    BlocLocator* locator = BlocLocator::of(this);
    return locator ? locator->find<EpisodsBloc>() : nullptr;
}

void PlayerEpisodList::build() {
    m_large = UtilRepository::isFullScreen(this);
    // Full screen gives a height of 260 and 200 x 180 cards, otherwise 240 and 180 x 110.
    setFixedHeight(m_large ? 260 : 240);
    // The old cards are deleted with their layout items before the new row is built.
    while (QLayoutItem* item = m_rowLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const int width = m_large ? 200 : 180;
    const int height = m_large ? 180 : 110;
    if (m_files) {
        // In file mode m_episodes is rebuilt from the file cards' own episodes, so the keys and
        // selectEpisod see the same count as the row.
        m_episodes.clear();
        for (int i = 0; i < m_files->size(); ++i) {
            // Cards take their selection from the current highlight, so a rebuild keeps it.
            auto* card = new PlayerFileItem(
                m_files->at(i), width, height, i == m_highlighted, [this, i] { selectEpisod(i); },
                m_row);
            m_episodes.append(card->episode());
            m_rowLayout->addWidget(card);
        }
        return;
    }
    EpisodsBloc* b = bloc();
    // Without a bloc the strip is empty.
    m_episodes = b ? b->state().selectedSeasonEpisods() : QList<EpisodModelPtr>{};
    for (int i = 0; i < m_episodes.size(); ++i) {
        auto* card = new PlayerEpisodItem(
            m_episodes[i], width, height, i == m_highlighted, [this, i] { selectEpisod(i); },
            m_row);
        m_rowLayout->addWidget(card);
    }
}

QList<PlayerEpisodItem*> PlayerEpisodList::cards() const {
    QList<PlayerEpisodItem*> out;
    for (int i = 0; i < m_rowLayout->count(); ++i)
        if (auto* card = qobject_cast<PlayerEpisodItem*>(m_rowLayout->itemAt(i)->widget()))
            out.append(card);
    return out;
}

void PlayerEpisodList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_laidOut)
        return;
    m_laidOut = true;
    QTimer::singleShot(0, this, &PlayerEpisodList::afterFirstLayout);
}

void PlayerEpisodList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A rebuild happens only when the full-screen state flips, because card sizes depend on it.
    if (m_large != UtilRepository::isFullScreen(this))
        build();
}

void PlayerEpisodList::afterFirstLayout() {
    if (m_files) {
        // The starting highlight is the given file index, or the bloc's selected episode, or -1
        // when neither is there.
        m_highlighted = m_fileHighlight;
    } else {
        EpisodsBloc* b = bloc();
        m_highlighted = b ? b->state().selectedEpisodIndex : -1;
    }
    const QList<PlayerEpisodItem*> all = cards();
    for (int i = 0; i < all.size(); ++i)
        all[i]->setSelected(i == m_highlighted);
    // At first only a highlight past card 5 scrolls, so that it lands third from the left, e.g.
    // highlight 8 scrolls to card 6.
    if (m_highlighted > 5)
        scrollToCard(m_highlighted - 2);
}

// One card's full width and also the step between cards, which sit with no spacing: 180 + 10 + 6 =
// 196, or 216 in full screen.
int PlayerEpisodList::cardStride() const { return (m_large ? 200 : 180) + 10 + 2 * kCardMargin; }

void PlayerEpisodList::scrollToCard(int card) {
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    // The upper bound is never below the target, so only a negative card is clamped, to 0; the
    // scroll bar limits the final value itself.
    const int target = qBound(0, card * cardStride(), qMax(bar->maximum(), card * cardStride()));
    // A running scroll is stopped and the new one starts from the current position, so quick key
    // presses chain without a jump.
    m_scrollAnimation.stop();
    m_scrollAnimation.setStartValue(bar->value());
    m_scrollAnimation.setEndValue(target);
    m_scrollAnimation.start();
}

void PlayerEpisodList::finishScrolling() {
    if (m_scrollAnimation.state() != QAbstractAnimation::Running)
        return;
    // Jumping to the end time first leaves the row at the final position before stopping.
    m_scrollAnimation.setCurrentTime(m_scrollAnimation.duration());
    m_scrollAnimation.stop();
}

int PlayerEpisodList::firstVisibleCard() const {
    const int value = m_scroll->horizontalScrollBar()->value();
    // The offset is rounded to the nearest stride, e.g. with a stride of 196, offset 100 gives
    // (100 + 98) / 196 = 1.
    return (value + cardStride() / 2) / cardStride();
}

void PlayerEpisodList::episodScrollMove(std::optional<int> index) {
    if (index)
        m_highlighted = *index;
    const QList<PlayerEpisodItem*> all = cards();
    for (int i = 0; i < all.size(); ++i)
        all[i]->setSelected(i == m_highlighted);
    // Only a highlight past card 2 scrolls, which puts it third visible, e.g. highlight 5 scrolls
    // to card 3; lower highlights do not scroll back.
    if (m_highlighted > 2)
        scrollToCard(m_highlighted - 2);
}

void PlayerEpisodList::selectEpisod(int index) {
    // An index outside the list is ignored and nothing is reported.
    if (index < 0 || index >= m_episodes.size())
        return;
    m_highlighted = index;
    episodScrollMove();
    if (m_onSelect)
        m_onSelect(index);
}

void PlayerEpisodList::handleKeyboard(const kit::KeyPress& press) {
    // last is -1 for an empty strip, so Left and Right do nothing and Enter sends -1.
    const int last = int(m_episodes.size()) - 1;
    if (press.is(kit::hid::kEscape)) {
        if (m_onSelect)
            m_onSelect(-1);
    } else if (press.is(kit::hid::kEnter)) {
        // No highlight (or one the list no longer has) closes the strip like Escape.
        const int chosen = m_highlighted >= 0 && m_highlighted <= last ? m_highlighted : -1;
        if (m_onSelect)
            m_onSelect(chosen);
    } else if (press.is(kit::hid::kRight)) {
        if (m_highlighted < last)
            episodScrollMove(qMax(0, m_highlighted + 1));
    } else if (press.is(kit::hid::kLeft)) {
        if (m_highlighted > 0)
            episodScrollMove(qMin(m_highlighted - 1, last));
    }
}

void PlayerEpisodList::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 222));
}

// ----- local files ----------------------------------------------------------------------------

namespace {

EpisodModelPtr fileCard(const QString& path) {
    // The card's episode is made from the path: its id is the full path and its title is the file
    // name with its extension, e.g. /videos/a.mp4 gives a.mp4.
    auto card = std::make_shared<EpisodModel>();
    card->id = path;
    card->title = QFileInfo(path).fileName();
    return card;
}

}  // namespace

PlayerFileItem::PlayerFileItem(const QString& path, int itemWidth, int itemHeight, bool selected,
                               std::function<void()> onTap, QWidget* parent)
    : PlayerEpisodItem(fileCard(path), itemWidth, itemHeight, selected, std::move(onTap),
                       QStringLiteral("video.png"), parent),
      m_path(path) {}

PlayerFileList::PlayerFileList(const QString& current, QStringList files,
                               std::function<void(int)> onSelect, QWidget* parent)
    : PlayerEpisodList(std::move(onSelect), files, int(files.indexOf(current)), parent) {}

PlayerFileList::~PlayerFileList() { releaseFocus(); }

void PlayerFileList::hideEvent(QHideEvent* event) {
    PlayerEpisodList::hideEvent(event);
    releaseFocus();
}

void PlayerFileList::releaseFocus() {
    // Focus is cleared from the strip or any widget inside it, both when it hides and when it is
    // destroyed, so the keyboard does not stay on a strip that has gone.
    QWidget* focused = QApplication::focusWidget();
    if (focused && (focused == this || isAncestorOf(focused)))
        focused->clearFocus();
}

}  // namespace vexaro
