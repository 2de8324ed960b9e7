#pragma once

// The world of the browsing end-to-end tests: the local services on 127.0.0.1 as the provider,
// the state holders over a real store, the util and content repositories, the provider's
// catalogue loaded into the content holder, and a shown window with a route stack whose bottom
// screen stands for home.

#include "blocs/bloc_world.h"
#include "l10n/localization_service.h"
#include "local_services.h"
#include "repositories/content/content_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/kit/key_router.h"
#include "shared/kit/route_stack.h"
#include "views/contents_screen/contents_screen.h"

#include <gtest/gtest.h>

#include <QSslConfiguration>

#include <memory>
#include <optional>

namespace vexaro::testing {

// Starts the local services on 127.0.0.1 on their own thread; the test media of the build
// unless `options` names another folder. None when they do not start.
std::unique_ptr<services::LocalServices> startServices(services::ServicesOptions options = {});

// The provider's account as a connected playlist leaves it in AppConstants.
void useProvider(const services::LocalServices& provider);

// The lock code (and `extraEnv` lines) in the environment, the fonts and the icons.
void setUpLook(const QString& extraEnv = {});

// The path of a channel's live stream at the provider.
QString livePath(const ChannelModelPtr& channel);

// The repositories over a world's store: UtilRepository installed as the instance, with the
// PIN prompt, and ContentRepository asking the provider in AppConstants.
class ProviderRepositories {
public:
    explicit ProviderRepositories(BlocWorld& world);
    ~ProviderRepositories();

    // Asks the provider for the categories and items of `types` and loads them into the world's
    // content holder, as a catalogue load does; false when the holder does not settle.
    [[nodiscard]] bool loadCatalogue(const QList<ContentsType>& types);
    // Reads the M3U list at `url` into the holder, as the selection of an M3U playlist does.
    [[nodiscard]] bool loadM3U(const QString& url);
    // The movie and series pages' services over the world's holders and these repositories;
    // playback and links are the test's own.
    CatalogServices catalogServices() const;

    BlocWorld& world;
    std::unique_ptr<UtilRepository> util;
    std::unique_ptr<ContentRepository> content;
    M3UCatalogue catalogue;  // what the provider listed
};

class ProviderWorldTest : public ::testing::Test {
protected:
    struct Options {
        QString userAgent;  // AppConstants::USER_AGENT; empty: left as it is
        QString tmdbKey;    // the local TMDB service on, under this key
        QList<ContentsType> lists{ContentsType::channel};  // the catalogue loaded
        bool defaultLocator = false;  // screens made without a window find the holders
        QString screenshotVariable;   // names the folder for screenshot()
        // The provider's plain M3U list as the playlist, as one without an account is selected:
        // no credentials, IS_M3U, the catalogue read from the list.
        bool m3u = false;
        services::Scenario scenario = services::Scenario::Normal;  // what the provider serves
        // Everything served over https with this certificate, which the CA in `caFile` issued: the
        // program's requests and the hub's players trust that CA for the test.
        std::optional<QSslConfiguration> tls;
        QString caFile;
    };

    static void SetUpTestSuite();
    // Call from SetUp, under ASSERT_NO_FATAL_FAILURE.
    void startWorld(const Options& options);
    void TearDown() override;

    // The live tab's hub services: the world's holder and store, quiet players, the provider's guide.
    ContentsServices hubServices();
    // A key at the focused widget (the window when none), then the holders settle.
    void press(Qt::Key key);
    // Types `pin` and Enter on whatever holds the keyboard, as a user does at a PIN prompt.
    void typePin(const QString& pin);
    // The keyboard is in the field of an open PIN prompt.
    bool pinFieldHasKeyboard() const;
    // Saves a picture of the window when the screenshot variable names a folder.
    void screenshot(const QString& name);
    // Distinct live stream openings, in order: the engine may read one opening in several requests.
    QStringList openedLivePaths() const;

    std::unique_ptr<kit::KeyRouter> router;
    std::unique_ptr<services::LocalServices> provider;
    std::unique_ptr<BlocWorld> world;
    std::unique_ptr<ProviderRepositories> repositories;
    UtilRepository* util = nullptr;
    ContentRepository* content = nullptr;
    LocalizationService localization;
    std::unique_ptr<QWidget> window;
    kit::RouteStack* stack = nullptr;

private:
    Options m_options;
    std::optional<QSslConfiguration> m_defaultTls;  // the process's, while the test trusts its CA
};

}  // namespace vexaro::testing
