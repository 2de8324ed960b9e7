/*
 * Form screen that adds a playlist (when no model is given) or edits an existing one, in two tabs.
 * On the M3U tab the whole URL is typed; on the provider ("xc") tab the base URL, username and
 * password are separate fields. setM3uMode converts the same playlist between the two forms.
 * setUrlText and urlText keep a masked display of a URL that holds a secret while m_urlSecret
 * holds the real text, and eventFilter unmasks on the first edit. refresh derives the tab bars,
 * field validity and the show button from that state; request turns it into name, URL and type,
 * and addPlaylist submits it through injected services, creating defaults from the registry on
 * first use.
 */
#include "views/playlist/edit_playlist_screen.h"

#include "blocs/bloc/bloc_locator.h"
#include "l10n/app_localizations.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_registry.h"
#include "shared/kit/overlay_host.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"
#include "shared/utils/screen_hooks.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/inputs.h"
#include "shared/widgets/normal_btn.h"
#include "views/playlist/playlist_logic.h"
#include "views/widgets/list/list_elements.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vexaro {

namespace {

// The colour of the active tab's underline bar.
constexpr QRgb kAmber = 0xFFFFC107;

// The form's box: white at 12 %, radius 6.
class FormBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Draws only the rounded translucent box; the form's children paint over it.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 31));
        painter.drawRoundedRect(rect(), 6, 6);
    }
};

}  // namespace

// m_addMode is true exactly when no playlist is passed. The fields are built before the playlist
// is loaded into them, and retranslate runs last to set every text and call refresh.
EditPlaylistScreen::EditPlaylistScreen(PlayListModelPtr playlist, EditPlaylistServices services,
                                       QWidget* parent)
    : kit::Screen(parent),
      m_services(std::move(services)),
      m_playlist(std::move(playlist)),
      m_addMode(!m_playlist) {
    setObjectName(QStringLiteral("editPlaylistScreen"));
    setKeyHandler([this](const kit::KeyPress& key) { handleKeyboard(key); });
    const TextTheme& theme = AppFonts::textDarkTheme();
    // The size class comes from the parent, so it sets the header height only as the parent is
    // when the screen is built.
    const bool large = UtilRepository::isFullScreen(parent);

    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new HeaderView(QString(), large ? 80 : 50, 15, 20, body);
    connect(m_header, &HeaderView::back, this, &EditPlaylistScreen::goBack);
    column->addWidget(m_header);

    auto* tabs = new QHBoxLayout();
    tabs->setSpacing(20);
    tabs->addStretch(1);
    // tapItem hands the tab button and its bar back through the out-parameters.
    tabs->addWidget(tapItem(true, 110, &m_m3uTab, &m_m3uBar));
    tabs->addWidget(tapItem(false, 160, &m_xcTab, &m_xcBar));
    tabs->addStretch(1);
    column->addLayout(tabs);
    column->addSpacing(30);

    auto* form = new FormBox(body);
    auto* formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(30, 40, 30, 40);
    formColumn->setSpacing(0);

    auto* device = new QHBoxLayout();
    auto* icon = new QLabel(form);
    icon->setPixmap(
        Assets::silhouette(QStringLiteral("profile-user.png"), 18, Qt::white, devicePixelRatioF()));
    device->addWidget(icon);
    device->addSpacing(10);
    m_macLabel = new QLabel(form);
    theme.bodyLarge.applyTo(*m_macLabel);
    device->addWidget(m_macLabel);
    device->addStretch(1);
    auto* mac = new QLabel(AppConstants::MAC_ADDRESS, form);
    mac->setObjectName(QStringLiteral("editorMac"));
    theme.bodyLarge.withLetterSpacing(1).applyTo(*mac);
    device->addWidget(mac);
    formColumn->addStretch(1);
    formColumn->addLayout(device);
    formColumn->addSpacing(30);

    auto field = [&](const QString& hint) {
        auto* f = new NormalInputWidget(QString(), hint, 10, true, 40, form);
        // Any field edit reruns refresh, so validity and the show button follow the typing.
        connect(f, &NormalInputWidget::textChanged, this, &EditPlaylistScreen::refresh);
        return f;
    };
    m_name = field(QStringLiteral("Name"));
    m_name->setObjectName(QStringLiteral("nameField"));
    m_url = field(QStringLiteral("http://server_domain:8080"));
    m_url->setObjectName(QStringLiteral("urlField"));
    // The M3U tab masks a provider password inside the URL; this button shows it for editing.
    m_showUrl = new IconBtn1(QStringLiteral("hiding.png"), 40, false, false, form);
    m_showUrl->setObjectName(QStringLiteral("showUrlButton"));
    m_showUrl->setFocusPolicy(Qt::StrongFocus);
    m_showUrl->setMarksFocus(true);
    m_showUrl->hide();
    // Toggles: while masked this shows the URL; while shown it hides it again.
    connect(m_showUrl, &QAbstractButton::clicked, this, [this] { setUrlShown(m_urlMasked); });
    // Catches key presses on the URL field so an edit of the masked text can unmask it first.
    m_url->lineEdit()->installEventFilter(this);
    connect(m_url, &NormalInputWidget::textChanged, this, [this](const QString& text) {
        // Another text put over the masked one (not typed: typing shows the URL first) is the URL now.
        if (m_urlMasked && text != playlist::maskedUrl(m_urlSecret)) {
            // The new text replaces the secret, and setUrlText masks it again if it holds one.
            m_urlMasked = false;
            m_urlSecret.clear();
            setUrlText(text);
        }
    });
    auto* urlBox = new QHBoxLayout();
    urlBox->setSpacing(10);
    urlBox->addWidget(m_url, 1);
    urlBox->addWidget(m_showUrl, 0, Qt::AlignBottom);
    auto* firstRow = new QHBoxLayout();
    firstRow->setSpacing(50);
    firstRow->addWidget(m_name, 1);
    firstRow->addLayout(urlBox, 1);
    formColumn->addStretch(1);
    formColumn->addLayout(firstRow);

    m_accountRow = new QWidget(form);
    auto* secondRow = new QHBoxLayout(m_accountRow);
    secondRow->setContentsMargins(0, 30, 0, 0);
    secondRow->setSpacing(50);
    m_user = field(QStringLiteral("Username"));
    m_user->setObjectName(QStringLiteral("userField"));
    m_password = field(QStringLiteral("Password"));
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->lineEdit()->setEchoMode(QLineEdit::Password);
    secondRow->addWidget(m_user, 1);
    secondRow->addWidget(m_password, 1);
    formColumn->addStretch(1);
    formColumn->addWidget(m_accountRow);
    formColumn->addStretch(1);

    auto* formRow = new QHBoxLayout();
    formRow->setContentsMargins(100, 0, 100, 0);
    formRow->addWidget(form);
    column->addLayout(formRow, 1);
    column->addSpacing(50);

    NormalBtn::Params p;
    p.width = 250;
    p.height = 50;
    p.radius = 8;
    p.color = QColor::fromRgba(0x324F5855);
    p.textStyle = theme.titleSmall;
    if (const AppLocalizations* l = AppLocalizations::of(this))
        p.text = l->upper(m_addMode ? l->add_playlist() : l->str_update_playlist());
    m_submit = new NormalBtn(p, body);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    connect(m_submit, &QAbstractButton::clicked, this, [this] { addPlaylist(); });
    column->addWidget(m_submit, 0, Qt::AlignHCenter);
    column->addSpacing(40);

    auto* frame = new BackgroundWidget(body, false, true, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    if (m_playlist) {
        m_name->lineEdit()->setText(m_playlist->title);
        // A provider URL comes back as its three fields, so its password is never shown in clear.
        m_split = playlist::splitProviderUrl(m_playlist->url);
        if (m_split) {
            m_m3uMode = false;
            m_openedType = QStringLiteral("xc");
            setUrlText(m_split->base);
            m_user->lineEdit()->setText(m_split->username);
            m_password->lineEdit()->setText(m_split->password);
        } else {
            setUrlText(m_playlist->url);
        }
    }
    retranslate();
}

EditPlaylistScreen::~EditPlaylistScreen() = default;

// Returns the tab's container (button above underline bar) and hands the button and bar back
// through the out-parameters.
QWidget* EditPlaylistScreen::tapItem(bool isM3u, qreal barWidth, QPushButton** button,
                                     QWidget** bar) {
    auto* item = new QWidget();
    auto* column = new QVBoxLayout(item);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* b = new QPushButton(item);
    b->setObjectName(isM3u ? QStringLiteral("m3uTab") : QStringLiteral("xtremeTab"));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    AppFonts::textDarkTheme().titleMedium.applyTo(*b);
    // The keyboard's mark: the focused tab's label turns amber.
    b->setStyleSheet(
        QStringLiteral("QPushButton { color: white; border: none; padding: 4px 8px; }"
                       "QPushButton:focus { color: #FFC107; }"));
    connect(b, &QPushButton::clicked, this, [this, isM3u] { setM3uMode(isM3u); });
    column->addWidget(b, 0, Qt::AlignHCenter);
    auto* line = new QWidget(item);
    // The bar's colour comes from its palette, which refresh sets; autoFillBackground is needed
    // for the Window colour to be painted.
    line->setFixedSize(int(barWidth), 2);
    line->setAutoFillBackground(true);
    column->addWidget(line, 0, Qt::AlignHCenter);
    *button = b;
    *bar = line;
    return item;
}

// A conversion happens only when it succeeds. Example: switching to M3U with an empty username
// gives no providerUrl, so the URL field keeps only the base.
void EditPlaylistScreen::setM3uMode(bool m3u) {
    if (m3u != m_m3uMode) {
        // Both tabs stand for the same playlist: the M3U tab holds the whole URL the fields make,
        // and the provider tab takes apart what the M3U tab holds when it is a provider URL.
        if (m3u) {
            if (const std::optional<QString> whole = providerUrl()) {
                m_m3uMode = true;
                setUrlText(*whole);
            }
        } else if (std::optional<playlist::ProviderFields> split =
                       playlist::splitProviderUrl(urlText().trimmed())) {
            m_split = std::move(split);
            m_m3uMode = false;
            setUrlText(m_split->base);
            m_user->lineEdit()->setText(m_split->username);
            m_password->lineEdit()->setText(m_split->password);
        }
    }
    // The tab switches even when no conversion happened.
    m_m3uMode = m3u;
    // Reapplies the masking to whatever the URL now holds.
    setUrlText(urlText());
    refresh();
    retranslate();
}

// The real URL, even while the field shows the masked form.
QString EditPlaylistScreen::urlText() const {
    return m_urlMasked ? m_urlSecret : m_url->lineEdit()->text();
}

void EditPlaylistScreen::setUrlText(const QString& url) {
    // A whole provider URL (the M3U tab's, or one the provider tab could not take apart) shows
    // its password as dots, as the grid does, unless the user asked to see it.
    const QString masked = playlist::maskedUrl(url);
    // The field is masked only when maskedUrl changes the text and the user has not asked to see
    // it.
    m_urlMasked = masked != url && !m_urlShown;
    m_urlSecret = m_urlMasked ? url : QString();
    QLineEdit* edit = m_url->lineEdit();
    const QString shown = m_urlMasked ? masked : url;
    // Masked dots cannot be edited in place: typing shows the URL first (see eventFilter).
    edit->setReadOnly(m_urlMasked);
    // setText is skipped when nothing changes, since it would emit textChanged and move the
    // cursor.
    if (edit->text() != shown)
        edit->setText(shown);
    refresh();
}

// The URL is read before the flag changes, because urlText depends on m_urlMasked, which
// setUrlText then resets.
void EditPlaylistScreen::setUrlShown(bool shown) {
    const QString url = urlText();
    m_urlShown = shown;
    setUrlText(url);
}

bool EditPlaylistScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_url->lineEdit() && m_urlMasked && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A printable character, Backspace or Delete counts as an edit; arrows and other keys
        // leave the URL masked.
        const bool edits = !key->text().isEmpty() && key->text().at(0).isPrint();
        if (edits || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
            // An edit of the masked URL shows it, and the key goes on to the field.
            QLineEdit* edit = m_url->lineEdit();
            const int at = edit->cursorPosition();
            const int secretAt = int(edit->text().indexOf(playlist::kMaskDot));
            setUrlShown(true);
            // Example: a cursor at 5, before the first mask dot at 20, stays at 5; a cursor past
            // the first dot goes to the end, since positions after it do not map onto the unmasked
            // text.
            edit->setCursorPosition(secretAt < 0 || at <= secretAt ? at : int(edit->text().size()));
        }
    }
    // The key is always passed on, so it reaches the now-editable field.
    return kit::Screen::eventFilter(watched, event);
}

std::optional<QString> EditPlaylistScreen::providerUrl() const {
    const QString url = urlText().trimmed();
    const QString user = m_user->lineEdit()->text().trimmed();
    const QString password = m_password->lineEdit()->text().trimmed();
    if (url.isEmpty() || user.isEmpty() || password.isEmpty() || !playlist::isWebAddress(url))
        return std::nullopt;
    QString base = url;
    while (base.endsWith(u'/'))
        base.chop(1);
    // An edited provider URL keeps its other parameters, and comes back as it was when unchanged.
    return m_split ? playlist::rebuildProviderUrl(*m_split, base, user, password)
                   : playlist::buildProviderUrl(base, user, password);
}

void EditPlaylistScreen::refresh() {
    auto paintBar = [](QWidget* bar, bool on) {
        QPalette palette = bar->palette();
        palette.setColor(QPalette::Window, on ? QColor::fromRgba(kAmber) : QColor(Qt::transparent));
        bar->setPalette(palette);
    };
    paintBar(m_m3uBar, m_m3uMode);
    paintBar(m_xcBar, !m_m3uMode);
    // Username and password are shown only on the provider tab.
    m_accountRow->setVisible(!m_m3uMode);
    // The show button stands beside a URL that holds a secret; amber while it is shown in clear.
    const QString url = urlText();
    // The show button appears only for a URL that masking would change.
    const bool secret = playlist::maskedUrl(url) != url;
    m_showUrl->setVisible(secret);
    m_showUrl->setHighlighted(secret && !m_urlMasked);
    if (const AppLocalizations* l = AppLocalizations::of(this))
        m_showUrl->setAccessibleName(m_urlMasked ? l->show_url() : l->hide_url());
    // Untrimmed: a field of spaces is not drawn as missing.
    for (NormalInputWidget* f : {m_name, m_url, m_user, m_password})
        f->setValid(!m_submitted || !f->lineEdit()->text().isEmpty());
    // A typed address that is no web address is refused as well.
    const QString typed = url.trimmed();
    if (m_submitted && !typed.isEmpty() && !playlist::isWebAddress(typed))
        m_url->setValid(false);
}

void EditPlaylistScreen::retranslate() {
    const AppLocalizations* l = AppLocalizations::of(this);
    if (!l)
        return;
    m_header->setTitle(l->upper(m_addMode ? l->add_playlist() : l->str_edit_playlist()));
    m_m3uTab->setText(l->upper(l->add_m3u()));
    m_xcTab->setText(l->upper(l->xtreme_codes()));
    m_macLabel->setText(l->mac_address());
    m_name->setTitle(l->playlist_name());
    // The URL field's title follows the active tab.
    m_url->setTitle(m_m3uMode ? l->enter_m3u() : QStringLiteral("URL + Port"));
    m_user->setTitle(l->username());
    m_password->setTitle(l->password());
    m_submit->setText(l->upper(m_addMode ? l->add_playlist() : l->str_update_playlist()));
    refresh();
}

// Empty when the name or URL is empty, the URL is not a web address, or the provider fields are
// incomplete. Example: opened as "xc" and saved from the M3U tab with the rebuilt URL unchanged,
// the type stays "xc"; a changed URL sent from M3U becomes "general".
std::optional<EditPlaylistScreen::Request> EditPlaylistScreen::request() const {
    const QString name = m_name->lineEdit()->text().trimmed();
    const QString url = urlText().trimmed();
    if (name.isEmpty() || url.isEmpty() || !playlist::isWebAddress(url))
        return std::nullopt;
    const std::optional<QString> sent = m_m3uMode ? std::optional<QString>(url) : providerUrl();
    if (!sent)
        return std::nullopt;
    // The URL as it was opened keeps the type it was opened with, from either tab: a save
    // that changes nothing re-types nothing.
    if (m_playlist && *sent == m_playlist->url.trimmed())
        return Request{name, *sent, m_openedType};
    return Request{name, *sent, m_m3uMode ? QStringLiteral("general") : QStringLiteral("xc")};
}

// The show button joins only while visible, and the account fields only on the provider tab, so
// the walk never lands on a hidden widget.
QList<QWidget*> EditPlaylistScreen::focusChain() const {
    QList<QWidget*> chain{m_m3uTab, m_xcTab, m_name->lineEdit(), m_url->lineEdit()};
    if (m_showUrl->isVisibleTo(const_cast<EditPlaylistScreen*>(this)))
        chain << m_showUrl;
    if (!m_m3uMode)
        chain << m_user->lineEdit() << m_password->lineEdit();
    chain << m_submit;
    return chain;
}

// The walk does not wrap: a step past either end stays on the first or last widget. Index 2 is the
// name field.
void EditPlaylistScreen::focusStep(int step) {
    const QList<QWidget*> chain = focusChain();
    const int at = int(chain.indexOf(QApplication::focusWidget()));
    // From nowhere the walk starts at the name field.
    const int next = at < 0 ? 2 : std::clamp(at + step, 0, int(chain.size()) - 1);
    chain[next]->setFocus(Qt::TabFocusReason);
}

// Space is handled only off the fields, where it would otherwise be typed.
void EditPlaylistScreen::handleKeyboard(const kit::KeyPress& key) {
    using namespace kit::hid;
    if (key.is(kEscape)) {
        goBack();
        return;
    }
    QWidget* focused = QApplication::focusWidget();
    const bool onTab = focused == m_m3uTab || focused == m_xcTab;
    const bool onField = focused == m_name->lineEdit() || focused == m_url->lineEdit() ||
                         focused == m_user->lineEdit() || focused == m_password->lineEdit();
    if (key.is(kTab)) {
        focusStep(key.shift() ? -1 : 1);
    } else if (key.is(kDown)) {
        // From a tab, Down goes to the first field, not to the other tab.
        if (focused == m_m3uTab)
            focusStep(2);
        else
            focusStep(1);
    } else if (key.is(kUp)) {
        // Up from the name field goes to the active tab, not to the tab before it in the chain.
        if (focused == m_name->lineEdit())
            (m_m3uMode ? m_m3uTab : m_xcTab)->setFocus(Qt::TabFocusReason);
        else if (!onTab)
            focusStep(-1);
    } else if ((key.is(kLeft) || key.is(kRight)) && onTab) {
        (key.is(kLeft) ? m_m3uTab : m_xcTab)->setFocus(Qt::TabFocusReason);
    } else if (key.is(kEnter) || (key.is(kSpace) && !onField)) {
        // Enter on a tab selects it; on the last field of the active tab (URL on M3U, password on
        // provider) it submits; elsewhere it moves on.
        if (onTab) {
            setM3uMode(focused == m_m3uTab);
        } else if (focused == m_showUrl) {
            setUrlShown(m_urlMasked);
        } else if (focused == m_submit ||
                   (onField &&
                    focused == (m_m3uMode ? m_url->lineEdit() : m_password->lineEdit()))) {
            // The last field submits; the button keeps the keyboard while the save runs.
            m_submit->setFocus(Qt::TabFocusReason);
            addPlaylist();
        } else {
            focusStep(1);
        }
    }
}

void EditPlaylistScreen::goBack() { leave(); }

// m_submitted is set before any check, so a refused request still shows the invalid fields.
// m_saving keeps a second submit from starting while one is awaited.
QCoro::Task<> EditPlaylistScreen::addPlaylist() {
    m_submitted = true;
    refresh();
    const std::optional<Request> sent = request();
    if (!sent || m_saving)
        co_return;

    // Missing services are filled from the registry. The holders are made once from the screen's
    // locator, kept in m_holders and captured by both defaults.
    if (!m_services.editPlaylist || !m_services.currentIsDemo) {
        if (!m_holders && m_services.makeHolders)
            if (BlocLocator* locator = BlocLocator::of(this))
                m_holders = m_services.makeHolders(*locator);
        PlaylistHolders* holders = m_holders.get();
        // Without holders or a registered repository, the submit stops without a message.
        if (!holders || !ServiceRegistry::instance().isRegistered<PlaylistRepository>())
            co_return;
        if (!m_services.editPlaylist)
            m_services.editPlaylist = [holders](QString id, QString name, QString url,
                                                QString type) -> QCoro::Task<bool> {
                co_return co_await ServiceRegistry::instance()
                    .get<PlaylistRepository>()
                    .editPlaylist(holders, std::move(id), std::move(name), std::move(url),
                                  std::move(type));
            };
        if (!m_services.currentIsDemo)
            m_services.currentIsDemo = [holders] {
                const PlayListModelPtr current =
                    ServiceRegistry::instance().get<PlaylistRepository>().getCurrentPlaylst(
                        holders);
                return current && current->isDemo;
            };
    }

    m_saving = true;
    QPointer<EditPlaylistScreen> self(this);
    QPointer<kit::Overlay> progress = UtilRepository::showProgressing(this);
    QString playlistId;
    // Add mode sends an empty id; edit mode sends the playlist's id.
    if (!m_addMode)
        playlistId = m_playlist->id;
    const bool saved =
        co_await m_services.editPlaylist(playlistId, sent->name, sent->url, sent->type);
    // The progress overlay is finished even if the screen went away during the await; the screen
    // itself is touched only after `self` is checked.
    if (progress)
        progress->finish();
    if (!self)
        co_return;
    m_saving = false;
    const QString verb = m_addMode ? QStringLiteral("add") : QStringLiteral("edit");
    if (!saved) {
        UtilRepository::showToast(
            this, QStringLiteral("Failed to ") + verb + QStringLiteral(" playlist"));
        co_return;
    }
    UtilRepository::showToast(this,
                              QStringLiteral("Success to ") + verb + QStringLiteral(" playlist"));
    // If the current playlist is a demo after saving, the splash is shown instead of going back.
    if (m_services.currentIsDemo && m_services.currentIsDemo()) {
        if (m_services.showSplash)
            m_services.showSplash();
        else
            UiHooks::instance().showSplash();
        co_return;
    }
    goBack();
}

}  // namespace vexaro
