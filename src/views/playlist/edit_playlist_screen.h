#pragma once

#include "models/play_list_model.h"
#include "shared/kit/screen.h"
#include "views/playlist/playlist_logic.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QWidget;

namespace vexaro {

class BlocLocator;
class HeaderView;
class IconBtn1;
class NormalBtn;
class NormalInputWidget;
class PlaylistHolders;

// What the editor reaches outside itself; empty slots use the portal client over the window's
// holders and the shell's hooks.
struct EditPlaylistServices {
    // Adds ("" id) or edits a playlist on the portal (PlaylistRepository::editPlaylist).
    std::function<QCoro::Task<bool>(QString id, QString name, QString url, QString type)>
        editPlaylist;
    // Whether the current playlist is the demo playlist (false when none is current).
    std::function<bool()> currentIsDemo;
    std::function<void()> showSplash;
    // Makes the window's holders for the portal calls (the shell's; none: no default save).
    std::function<std::unique_ptr<PlaylistHolders>(BlocLocator& locator)> makeHolders;
};

// Adds a playlist to the device or edits one: an M3U URL, or a provider account (server URL,
// user name, password) from which it builds the provider's playlist URL; saved on the portal.
class EditPlaylistScreen : public kit::Screen {
    Q_OBJECT

public:
    // `playlist` null: add a playlist.
    explicit EditPlaylistScreen(PlayListModelPtr playlist, EditPlaylistServices services = {},
                                QWidget* parent = nullptr);
    ~EditPlaylistScreen() override;

    // What a save sends, from the texts as they stand (trimmed); nothing while a required one is
    // empty. `type` is "general" (M3U) or "xc" (provider account).
    struct Request {
        QString name;
        QString url;
        QString type;
    };
    std::optional<Request> request() const;

    QCoro::Task<> addPlaylist();
    void handleKeyboard(const kit::KeyPress& key);
    void goBack();
    void setM3uMode(bool m3u);

    bool addMode() const { return m_addMode; }
    bool m3uMode() const { return m_m3uMode; }
    bool submitted() const { return m_submitted; }
    NormalInputWidget* nameField() const { return m_name; }
    NormalInputWidget* urlField() const { return m_url; }
    NormalInputWidget* userField() const { return m_user; }
    NormalInputWidget* passwordField() const { return m_password; }
    NormalBtn* submitButton() const { return m_submit; }
    // Shows the M3U tab's URL in clear, or masks its password again.
    IconBtn1* showUrlButton() const { return m_showUrl; }
    bool urlShown() const { return m_urlShown; }
    // The URL the URL field stands for (behind the mask on the M3U tab).
    QString urlText() const;

    void retranslate() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Puts `url` into the URL field: on the M3U tab with its password masked unless shown.
    void setUrlText(const QString& url);
    void setUrlShown(bool shown);
    void refresh();
    // The provider URL the provider tab's fields make (trimmed); nothing while one is missing.
    std::optional<QString> providerUrl() const;
    // The controls the keyboard walks, top to bottom: the two tabs, the shown fields, submit.
    QList<QWidget*> focusChain() const;
    void focusStep(int step);
    QWidget* tapItem(bool isM3u, qreal barWidth, QPushButton** button, QWidget** bar);

    EditPlaylistServices m_services;
    std::unique_ptr<PlaylistHolders> m_holders;
    PlayListModelPtr m_playlist;
    // The edited playlist's provider URL as split into the fields; an unchanged save sends it back.
    std::optional<playlist::ProviderFields> m_split;
    // What an unchanged URL is saved as: "xc" when it opened as a provider account, else "general".
    QString m_openedType = QStringLiteral("general");
    // The M3U tab's URL while the field shows it masked.
    QString m_urlSecret;
    bool m_urlMasked = false;
    bool m_urlShown = false;
    bool m_addMode;
    bool m_m3uMode = true;
    bool m_submitted = false;
    bool m_saving = false;

    HeaderView* m_header = nullptr;
    QPushButton* m_m3uTab = nullptr;
    QPushButton* m_xcTab = nullptr;
    QWidget* m_m3uBar = nullptr;
    QWidget* m_xcBar = nullptr;
    QLabel* m_macLabel = nullptr;
    NormalInputWidget* m_name = nullptr;
    NormalInputWidget* m_url = nullptr;
    NormalInputWidget* m_user = nullptr;
    NormalInputWidget* m_password = nullptr;
    QWidget* m_accountRow = nullptr;
    QLabel* m_urlTitle = nullptr;
    NormalBtn* m_submit = nullptr;
    IconBtn1* m_showUrl = nullptr;
};

}  // namespace vexaro
