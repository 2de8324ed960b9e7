/*
 * Implements the list building blocks: CategoryItem rows showing a category's label and item
 * count, the SearchView box, the HeaderView back-and-title bar, and LikedWatchdWidget's rating
 * badge and liked heart. Counts and searches reach ContentBloc and EpisodsBloc through the
 * BlocLocator found from the widget. A widget with no reachable locator counts zero, and its
 * searches are dropped unless it has its own callback. Hover and selection drive the styling:
 * restyle reapplies fonts and label scrolling whenever either one changes.
 */
#include "views/widgets/list/list_elements.h"

#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "l10n/app_localizations.h"
#include "repositories/util/util_repository.h"
#include "shared/theme/texts.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/marquee_label.h"
#include "views/widgets/parental/parental_step.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vexaro {

namespace {

const QColor kAmber(0xFFFFC107);

// Counts the non-null entries for which pred holds; null entries are skipped rather than
// dereferenced.
template <typename List, typename Pred>
int countIf(const List& list, Pred pred) {
    return int(std::count_if(list.begin(), list.end(),
                             [&](const auto& item) { return item && pred(*item); }));
}

// Three ids are special. "all" counts every entry, null ones included; "recent" counts watched
// entries and "favorites" liked ones; any other id counts entries whose categoryId equals it. For
// example, three movies, one of them null and one watched, give 3 for "all" and 1 for "recent".
template <typename List>
int countFor(const List& items, const QString& id) {
    if (id == QLatin1StringView("all"))
        return int(items.size());
    if (id == QLatin1StringView("recent"))
        return countIf(items, [](const auto& i) { return i.watched; });
    if (id == QLatin1StringView("favorites"))
        return countIf(items, [](const auto& i) { return i.liked; });
    return countIf(items, [&](const auto& i) { return i.categoryId == id; });
}

// Counts entries with any progress above zero; this is the "continue-watching" count.
template <typename List>
int countProgress(const List& items) {
    return countIf(items, [](const auto& i) { return i.progress > 0; });
}

}  // namespace

// ----- CategoryItem ----------------------------------------------------------------------------

CategoryItem::CategoryItem(CategoryModelPtr category, ContentsType contentType, bool selected,
                           QWidget* parent)
    : TapButton(parent),
      m_category(std::move(category)),
      m_type(contentType),
      m_selected(selected) {
    setFixedHeight(56);  // 50 and 3 above and below
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_label = new MarqueeLabel(this);
    m_count = new QLabel(this);
    m_count->setTextFormat(Qt::PlainText);
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Clicks on the count pass through to the button underneath.
    m_count->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A hover change only restyles. A click goes through onClicked, which may ask for a PIN before
    // emitting activated.
    connect(this, &TapButton::hoverChanged, this, &CategoryItem::restyle);
    connect(this, &QAbstractButton::clicked, this, &CategoryItem::onClicked);
    // Reads the label and the count from the current bloc state; they are read again only on each
    // later refresh.
    refresh();
}

// The four special ids get localized names when a localization is in reach. Every other category,
// and the special ones when no localization is found, show the stored title.
QString CategoryItem::labelFor(const CategoryModel& category, const QObject* context) {
    const AppLocalizations* l = AppLocalizations::of(context);
    const QString& id = category.id;
    if (l) {
        if (id == QLatin1StringView("all"))
            return l->default_category();
        if (id == QLatin1StringView("recent"))
            return l->recently_viewed();
        if (id == QLatin1StringView("continue-watching"))
            return l->resume_to_watch();
        if (id == QLatin1StringView("favorites"))
            return l->favorite();
    }
    return category.title;
}

// "continue-watching" counts entries with progress, and every other id goes through the anonymous
// countFor. Types other than movie, series and channel count 0.
int CategoryItem::countFor(const CategoryModel& category, ContentsType type,
                           const ContentState& state) {
    const QString& id = category.id;
    const bool resume = id == QLatin1StringView("continue-watching");
    switch (type) {
    case ContentsType::movie:
        return resume ? countProgress(state.movies) : vexaro::countFor(state.movies, id);
    case ContentsType::series:
        return resume ? countProgress(state.series) : vexaro::countFor(state.series, id);
    case ContentsType::channel:
        // Channels have no progress: nothing of theirs is resumed.
        return resume ? 0 : vexaro::countFor(state.channels, id);
    default: return 0;
    }
}

QString CategoryItem::label() const { return m_category ? labelFor(*m_category, this) : QString(); }

// Returns zero when no ContentBloc is reachable from this widget or when the item has no category.
int CategoryItem::count() const {
    BlocLocator* locator = BlocLocator::of(this);
    ContentBloc* bloc = locator ? locator->find<ContentBloc>() : nullptr;
    if (!bloc || !m_category)
        return 0;
    return countFor(*m_category, m_type, bloc->state());
}

void CategoryItem::refresh() {
    m_label->setText(label());
    m_count->setText(QString::number(count()));
    restyle();
}

void CategoryItem::setSelected(bool selected) {
    // Setting the same value again does nothing, so there is no restyle or repaint.
    if (selected == m_selected)
        return;
    m_selected = selected;
    restyle();
}

QColor CategoryItem::fillColor() const {
    // A translucent dark fill while the user highlights the item, and no fill otherwise.
    return highlightedByUser() ? QColor::fromRgba(0x9B111111) : QColor(Qt::transparent);
}

void CategoryItem::restyle() {
    const TextTheme& theme = AppFonts::textDarkTheme();
    // A selected item uses amber title-large text and any other uses white body-large, both at
    // size 18. The count gets the same style as the label.
    const TextStyle style = m_selected ? theme.titleLarge.withSize(18).withColor(kAmber)
                                       : theme.bodyLarge.withSize(18).withColor(Qt::white);
    m_label->setTextStyle(style);
    style.applyTo(*m_count);
    // Scrolls only while under the pointer (or focused); otherwise cut at its end.
    m_label->setScrollEnabled(highlightedByUser());
    // Called directly because a new font changes the count's width, so the geometry must be redone
    // without a real resize.
    resizeEvent(nullptr);
    update();
}

void CategoryItem::resizeEvent(QResizeEvent*) {
    // Insets 5 for the painted frame plus 20 of inner padding at the sides, and 3 at the top and
    // bottom. For example, a 300-wide row gives a 250-wide box; a count 30 wide sits at its right
    // edge, and the label gets 250 − 30 − 20 = 200.
    const QRect box = rect().adjusted(5 + 20, 3, -5 - 20, -3);
    const int countW = m_count->sizeHint().width();
    m_count->setGeometry(box.right() - countW + 1, box.top(), countW, box.height());
    // The width is clamped at zero, so a row too narrow for the count and the gap gives an empty
    // label rather than a negative width.
    m_label->setGeometry(box.left(), box.top(), std::max(0, box.width() - countW - 20),
                         box.height());
}

void CategoryItem::paintEvent(QPaintEvent*) {
    // At paint time, scrolling is corrected when it disagrees with the highlight, but only for
    // text wider than the label.
    if (m_label->isScrolling() != highlightedByUser() && m_label->textWidth() > m_label->width())
        m_label->setScrollEnabled(highlightedByUser());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 31), 1));
    p.setBrush(fillColor());
    // Inset by 5.5 and 3.5 so the 1 px pen lands on whole pixels inside the 5 and 3 margins.
    p.drawRoundedRect(QRectF(rect()).adjusted(5.5, 3.5, -5.5, -3.5), 4, 4);
}

void CategoryItem::onClicked() {
    // An adult category asks for the PIN first; without a prompt there is no way in. The action
    // runs only while this item lives.
    const bool allowed = !m_category || !UtilRepository::isAdult(m_category->title);
    ParentalPrompt(this, UtilRepository::instance()).pass(allowed, [this] { emit activated(); });
}

// ----- SearchView ------------------------------------------------------------------------------

namespace {

// A clickable icon that is white, turns amber while highlighted, and never takes the keyboard
// focus.
class GlyphButton : public TapButton {
public:
    GlyphButton(char16_t glyph, qreal size, QWidget* parent)
        : TapButton(parent), m_glyph(glyph), m_size(size) {
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(int(size) + 6, 34);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        Assets::drawMaterialIcon(p, rect(), m_glyph, m_size,
                                 highlightedByUser() ? kAmber : QColor(Qt::white));
    }

private:
    char16_t m_glyph;
    qreal m_size;
};

// Draws the same icon only and lets mouse events through to whatever lies under it.
class GlyphView : public QWidget {
public:
    GlyphView(char16_t glyph, qreal size, QWidget* parent)
        : QWidget(parent), m_glyph(glyph), m_size(size) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(int(size) + 6, 34);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        Assets::drawMaterialIcon(p, rect(), m_glyph, m_size, Qt::white);
    }

private:
    char16_t m_glyph;
    qreal m_size;
};

}  // namespace

SearchView::SearchView(Params params, QWidget* parent)
    : QWidget(parent), m_params(std::move(params)) {
    setFixedHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    // The left padding is 2 when the search icon leads and 30 otherwise; the right padding is
    // always 5.
    row->setContentsMargins(m_params.leadingIcon ? 2 : 30, 3, 5, 0);
    row->setSpacing(0);

    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    const TextStyle& body = AppFonts::textDarkTheme().bodyLarge;
    body.applyToEdit(*m_edit);
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Text, body.color());
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::PlaceholderText, Qt::white);
    m_edit->setPalette(pal);
    m_edit->setTextMargins(0, 0, 0, 5);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));

    m_searchIcon = new GlyphView(material::search, 23, this);
    m_clear = new GlyphButton(material::close, 18, this);
    m_clear->setVisible(false);
    // With leadingIcon the order is icon, edit, clear; otherwise it is clear, edit, icon.
    if (m_params.leadingIcon) {
        row->addWidget(m_searchIcon);
        row->addWidget(m_edit, 1);
        row->addWidget(m_clear);
    } else {
        row->addWidget(m_clear);
        row->addWidget(m_edit, 1);
        row->addWidget(m_searchIcon);
    }
    setFocusProxy(m_edit);

    // textEdited fires only for user edits, so start's setText does not start a search. The clear
    // button therefore calls search itself after clear().
    connect(m_edit, &QLineEdit::textEdited, this, &SearchView::search);
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        m_edit->clear();
        search(QString());
    });
    connect(m_edit, &QLineEdit::returnPressed, this, &SearchView::submit);
    retranslate();
    // With a parent, the stored search text is loaded now; otherwise start waits for the first
    // show.
    if (parent)
        start();
}

// submitted is emitted first; if a handler has moved the focus away, nothing more happens.
void SearchView::submit() {
    emit submitted();
    if (!m_edit->hasFocus())
        return;
    // Nobody took the keyboard: it goes to the nearest widget around the box that takes the focus
    // (the page), never to nowhere, so the arrows and Escape keep working.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (w->focusPolicy() != Qt::NoFocus && w->isEnabled()) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // When no enabled ancestor takes the focus, the edit simply loses it.
    m_edit->clearFocus();
}

ContentBloc* SearchView::contentBloc() const {
    BlocLocator* locator = BlocLocator::of(this);
    return locator ? locator->find<ContentBloc>() : nullptr;
}

EpisodsBloc* SearchView::episodsBloc() const {
    BlocLocator* locator = BlocLocator::of(this);
    return locator ? locator->find<EpisodsBloc>() : nullptr;
}

// Runs only once, from the constructor or the first showEvent. The text comes from initialText
// when a callback is set, and otherwise from the episode or content bloc's stored search, where
// isMain picks between the content bloc's two titles.
void SearchView::start() {
    if (m_started)
        return;
    m_started = true;
    QString text;
    if (m_params.onSearch) {
        text = m_params.initialText;
    } else if (m_params.contentType == ContentsType::episod) {
        if (EpisodsBloc* bloc = episodsBloc())
            text = bloc->state().searchTitle;
    } else if (ContentBloc* bloc = contentBloc()) {
        text = m_params.isMain ? bloc->state().searchTitle : bloc->state().secondSearchTitle;
    }
    m_edit->setText(text);
    // The clear button is shown only when there is text to clear.
    m_clear->setVisible(!text.isEmpty());
}

void SearchView::showEvent(QShowEvent*) { start(); }

// An explicit hint takes priority. An empty one falls back to the localized "Search", or to
// English when no localization is found.
void SearchView::retranslate() {
    QString hint = m_params.hint;
    if (hint.isEmpty()) {
        const AppLocalizations* l = AppLocalizations::of(this);
        hint = l ? l->search() : QStringLiteral("Search");
    }
    m_edit->setPlaceholderText(hint);
}

void SearchView::setHint(const QString& hint) {
    m_params.hint = hint;
    retranslate();
}

// Each search goes to one place only: the callback if set, else the episode bloc for episodes,
// else the content bloc's main or second search. With no bloc reachable, the text is dropped.
void SearchView::search(const QString& text) {
    m_clear->setVisible(!text.isEmpty());
    update();
    if (m_params.onSearch) {
        m_params.onSearch(text);
        return;
    }
    if (m_params.contentType == ContentsType::episod) {
        if (EpisodsBloc* bloc = episodsBloc())
            bloc->searchTitle(text);
        return;
    }
    if (ContentBloc* bloc = contentBloc())
        bloc->searchTitle(m_params.isMain, text);
}

void SearchView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(QColor(255, 255, 255, 26));
    const qreal r = m_params.rounded ? 20 : 0;
    // Inset by half the 1.5 px pen so the border is not cut at the edges. The radius of 20 is
    // about half the fixed 40 px height, so a rounded box has round ends.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), r, r);
}

// ----- HeaderView ------------------------------------------------------------------------------

HeaderView::HeaderView(QString title, qreal bottomPadding, qreal topPadding, qreal leftPadding,
                       QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    // Paddings are rounded to whole pixels, and there is no right margin.
    row->setContentsMargins(int(std::lround(leftPadding)), int(std::lround(topPadding)), 0,
                            int(std::lround(bottomPadding)));
    row->setSpacing(0);
    row->addSpacing(10);
    m_back = new IconBtn1(QStringLiteral("icon_back.png"), 30, false, false, this);
    row->addWidget(m_back, 0, Qt::AlignVCenter);
    row->addSpacing(10);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    AppFonts::textDarkTheme().bodyLarge.withSize(35).withWeight(800).applyTo(*m_title);
    row->addWidget(m_title, 1, Qt::AlignVCenter);
    // The back icon highlights while hovered, and a click emits back for the owner to handle.
    connect(m_back, &TapButton::hoverChanged, m_back, &IconBtn1::setHighlighted);
    connect(m_back, &QAbstractButton::clicked, this, &HeaderView::back);
}

void HeaderView::setTitle(const QString& title) { m_title->setText(title); }

// ----- LikedWatchdWidget -----------------------------------------------------------------------

LikedWatchdWidget::LikedWatchdWidget(bool liked, QString rating, qreal margin, bool showRating,
                                     QWidget* parent)
    : QWidget(parent),
      m_liked(liked),
      m_rating(std::move(rating)),
      m_margin(margin),
      m_showRating(showRating) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setMinimumHeight(35);
}

QString LikedWatchdWidget::ratingText(const QString& rating) {
    bool ok = false;
    const double value = rating.trimmed().toDouble(&ok);
    // Text that does not parse, or that parses to an infinite or NaN value, shows "0.0".
    if (!ok || !std::isfinite(value))
        return QStringLiteral("0.0");
    // Half up, with a nudge so that decimal halves stored just under .5 still go up.
    const double tenths = std::floor(std::abs(value) * 10.0 + 0.5 + 1e-9);
    // The sign is put back after rounding the magnitude, so −7.25 gives −7.3. A result of zero,
    // including −0.04, shows "0.0" without a minus sign.
    const double rounded = std::copysign(tenths / 10.0, value);
    return QString::number(rounded == 0 ? 0.0 : rounded, 'f', 1);
}

// The width is both margins plus 60, room for the 30-wide rating and the 25-wide heart.
QSize LikedWatchdWidget::sizeHint() const { return {int(2 * m_margin + 60), 35}; }

QRectF LikedWatchdWidget::ratingRect() const {
    // Empty when the rating is hidden; otherwise a 30×20 box at the left margin, 8 from the top.
    if (!m_showRating)
        return {};
    return {m_margin, 8, 30, 20};
}

QRectF LikedWatchdWidget::heartRect() const {
    // Empty when not liked; otherwise a 25×25 box against the right margin, so it follows the
    // widget's width.
    if (!m_liked)
        return {};
    return {width() - m_margin - 25, 10, 25, 25};
}

void LikedWatchdWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (m_showRating) {
        const QRectF r = ratingRect();
        p.setBrush(QColor(0xFF7000E1));
        p.drawRoundedRect(r, 4, 4);
        const TextStyle& style = AppFonts::textDarkTheme().bodySmall;
        p.setFont(style.font());
        p.setPen(style.color());
        p.drawText(r, Qt::AlignCenter, ratingText(m_rating));
        // The pen is reset so the heart's circle has no outline.
        p.setPen(Qt::NoPen);
    }
    if (m_liked) {
        const QRectF r = heartRect();
        p.setBrush(QColor(255, 255, 255, 61));  // white at 24 %
        p.drawEllipse(r);
        Assets::drawMaterialIcon(p, r, material::favorite, 15, QColor(0xFFF44336));
    }
}

}  // namespace vexaro
