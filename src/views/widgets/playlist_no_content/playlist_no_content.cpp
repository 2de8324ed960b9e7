/*
 * Builds the page shown in place of an empty or unreadable playlist: a dimmed picture, a fixed
 * notice, a hidden failure line, and two buttons, of which Reload only shows after
 * setFailed(true). Both button presses go out through the process-wide hooks(), so they do nothing
 * until the shell fills those in. Keyboard focus is moved to the Change button after showing, and
 * whenever focus lands on an ancestor page or on a hidden widget, always through a zero timer.
 * handleKeyboard walks only the buttons visible at that moment, so Reload joins the Tab cycle only
 * in the failed state.
 */
#include "views/widgets/playlist_no_content/playlist_no_content.h"

#include "l10n/app_localizations.h"
#include "shared/kit/screen.h"
#include "shared/theme/texts.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/normal_btn.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace vexaro {

namespace {

// Starts at the widget itself and walks up the parents, so the view finds its screen however
// deeply it is nested; returns null when there is none, which makes openPlaylists do nothing.
kit::Screen* enclosingScreen(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* screen = qobject_cast<kit::Screen*>(w))
            return screen;
    return nullptr;
}

}  // namespace

const QString PlaylistNoContentView::kMessage =
    QStringLiteral("Current playlist doesn't have contents, or is expired.");

// A function-local static: one Hooks is shared by every view and is created on the first call.
PlaylistNoContentView::Hooks& PlaylistNoContentView::hooks() {
    static Hooks hooks;
    return hooks;
}

PlaylistNoContentView::PlaylistNoContentView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("playlistNoContent"));
    const TextTheme& theme = AppFonts::textDarkTheme();
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->addStretch(1);

    auto* picture = new QLabel(this);
    const QPixmap image = Assets::pixmap(QStringLiteral("image_connection.png"));
    // A missing asset leaves the label empty instead of failing; otherwise the image is scaled to
    // 300 px wide, keeping its aspect ratio.
    if (!image.isNull())
        picture->setPixmap(image.scaledToWidth(300, Qt::SmoothTransformation));
    auto* opacity = new QGraphicsOpacityEffect(picture);
    opacity->setOpacity(0.5);
    picture->setGraphicsEffect(opacity);
    column->addWidget(picture, 0, Qt::AlignHCenter);
    column->addSpacing(10);

    auto* message = new QLabel(kMessage, this);
    message->setObjectName(QStringLiteral("noContentMessage"));
    message->setAlignment(Qt::AlignCenter);
    theme.bodyLarge.applyTo(*message);
    column->addWidget(message, 0, Qt::AlignHCenter);

    // Starts hidden and empty; retranslate gives it its text and setFailed shows it.
    m_failure = new QLabel(this);
    m_failure->setObjectName(QStringLiteral("noContentFailure"));
    m_failure->setAlignment(Qt::AlignCenter);
    theme.bodyLarge.withColor(QColor(0xFFFFC107)).applyTo(*m_failure);
    m_failure->setContentsMargins(0, 10, 0, 0);
    m_failure->hide();
    column->addWidget(m_failure, 0, Qt::AlignHCenter);
    column->addSpacing(30);

    NormalBtn::Params p;
    p.width = 200;
    p.height = 40;
    p.radius = 4;
    p.color = QColor::fromRgba(0xFF7000E1);
    p.leftGap = 10;
    p.rightGap = 10;
    // When no AppLocalizations is found, each button falls back to its English text.
    const AppLocalizations* l = AppLocalizations::of(this);
    p.text = l ? l->change_playlist() : QStringLiteral("Change Playlist");
    m_change = new NormalBtn(p, this);
    m_change->setObjectName(QStringLiteral("changePlaylistButton"));
    p.text = l ? l->reload() : QStringLiteral("Reload");
    m_reload = new NormalBtn(p, this);
    m_reload->setObjectName(QStringLiteral("noContentReloadButton"));
    // Hidden together with the failure line, so shownButtons yields only Change until
    // setFailed(true).
    m_reload->hide();
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(m_change);
    row->addSpacing(20);
    row->addWidget(m_reload);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);

    connect(m_change, &QAbstractButton::clicked, this, &PlaylistNoContentView::openPlaylists);
    connect(m_reload, &QAbstractButton::clicked, this, &PlaylistNoContentView::reload);
    retranslate();

    // Sends key presses on the view to handleKeyboard.
    new kit::KeyListener(this, [this](const kit::KeyPress& key) { handleKeyboard(key); });
    // The page around the view gives the keyboard to itself or to its hidden lists (a tab
    // shown, Down from the hub's app bar): the buttons take it, so that no key is dead.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Focus on a page that contains this view, or on a widget that cannot be seen, would leave
        // keys with nowhere to go. The move is deferred to the next turn of the event loop, so the
        // focus change now in progress finishes first.
        if (isVisible() && now && (now->isAncestorOf(this) || !now->isVisible()))
            QTimer::singleShot(0, this, &PlaylistNoContentView::takeFocus);
    });
}

void PlaylistNoContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Deferred so it runs after the show has been handled; takeFocus checks visibility again
    // itself.
    QTimer::singleShot(0, this, &PlaylistNoContentView::takeFocus);
}

void PlaylistNoContentView::takeFocus() {
    if (!isVisible())
        return;
    QWidget* focused = QApplication::focusWidget();
    // Leaves focus alone when a visible widget that is not an ancestor holds it, such as one of
    // the view's own buttons. It takes focus only from an ancestor, from a hidden widget, or when
    // nothing has focus.
    if (focused && !focused->isAncestorOf(this) && focused->isVisible())
        return;
    m_change->setFocus(Qt::TabFocusReason);
}

QList<NormalBtn*> PlaylistNoContentView::shownButtons() const {
    QList<NormalBtn*> shown;
    for (NormalBtn* b : {m_change, m_reload})
        if (b->isVisible())
            shown << b;
    return shown;
}

void PlaylistNoContentView::handleKeyboard(const kit::KeyPress& key) {
    const QList<NormalBtn*> buttons = shownButtons();
    if (buttons.isEmpty())
        return;
    // Stays -1 when none of the shown buttons has focus.
    qsizetype at = -1;
    for (qsizetype i = 0; i < buttons.size(); ++i)
        if (buttons[i]->hasFocus())
            at = i;
    // When no button is focused, Enter only moves focus to the first button, and a second Enter
    // presses it.
    if (key.is(kit::hid::kEnter)) {
        if (at >= 0)
            buttons[at]->click();
        else
            buttons.first()->setFocus(Qt::TabFocusReason);
        return;
    }
    int step = 0;
    if (key.is(kit::hid::kTab))
        step = key.shift() ? -1 : 1;
    else if (key.is(kit::hid::kRight))
        step = 1;
    else if (key.is(kit::hid::kLeft))
        step = -1;
    if (step == 0)
        return;
    const qsizetype n = buttons.size();
    // Tab goes round; the arrows stop at the ends.
    qsizetype next = at < 0 ? 0 : at + step;
    if (key.is(kit::hid::kTab))
        next = ((next % n) + n) % n;
    if (next >= 0 && next < n)
        buttons[next]->setFocus(key.is(kit::hid::kTab) ? Qt::TabFocusReason : Qt::OtherFocusReason);
}

// Keeps the flag, the failure line and the Reload button in step; showing Reload also adds it to
// the keyboard cycle.
void PlaylistNoContentView::setFailed(bool failed) {
    m_failed = failed;
    m_failure->setVisible(failed);
    m_reload->setVisible(failed);
}

void PlaylistNoContentView::openPlaylists() {
    const auto& build = hooks().playlistScreen;
    kit::Screen* from = enclosingScreen(this);
    // Returns silently when there is no hook, when the view is in no screen, or while the guard
    // refuses navigation.
    if (!build || !from || !m_guard.canNavigate())
        return;
    m_guard.push(from, build);
}

void PlaylistNoContentView::reload() {
    // Passes this view as the origin; without a hook the press is ignored.
    if (hooks().reload)
        hooks().reload(this);
}

// Called from the constructor and on each LanguageChange, so all three texts follow the current
// language. The English strings are used when no AppLocalizations is found.
void PlaylistNoContentView::retranslate() {
    const AppLocalizations* l = AppLocalizations::of(this);
    m_change->setText(l ? l->change_playlist() : QStringLiteral("Change Playlist"));
    m_reload->setText(l ? l->reload() : QStringLiteral("Reload"));
    m_failure->setText(
        l ? l->provider_unreadable()
          : QStringLiteral(
                "The provider's data could not be read. Check the connection and try again."));
}

void PlaylistNoContentView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

}  // namespace vexaro
