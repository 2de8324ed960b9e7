/*
 * Registers one factory per state holder on the locator. Each factory captures pointers to the
 * services it needs and builds its holder only when the locator first asks for that type. The two
 * callables in the services struct are moved into the captures of their own factories, so each of
 * those factories owns its only copy.
 */
#include "blocs/app_blocs.h"

#include "blocs/content/content_bloc.h"
#include "blocs/localization/localization_bloc.h"
#include "blocs/notification/notification_bloc.h"
#include "blocs/theme/theme_bloc.h"
#include "blocs/user/user_bloc.h"

namespace vexaro {

void provideAppBlocs(BlocLocator& locator, AppBlocServices services) {
    // Taking the addresses of the referenced services lets the `[=]` lambdas outlive this call's
    // local `services` copy without referring to it.
    PlayerRepository* player = &services.player;
    StorageRepository* storage = &services.storage;
    ContentSource* content = &services.content;
    locator.provide<LocalizationBloc>(
        [=](BlocLocator&) { return std::make_unique<LocalizationBloc>(*storage); });
    locator.provide<PlayListBloc>([selector = std::move(services.selectPlaylist)](BlocLocator&) {
        return std::make_unique<PlayListBloc>(selector);
    });
    locator.provide<EpisodsBloc>([=, label = std::move(services.seasonLabel)](BlocLocator&) {
        return std::make_unique<EpisodsBloc>(*player, *storage, label);
    });
    locator.provide<UserBloc>([](BlocLocator&) { return std::make_unique<UserBloc>(); });
    locator.provide<ContentBloc>(
        [=](BlocLocator&) { return std::make_unique<ContentBloc>(*player, *storage, *content); });
    locator.provide<ThemeBloc>([=](BlocLocator&) { return std::make_unique<ThemeBloc>(*storage); });
    locator.provide<NotificationBloc>(
        [=](BlocLocator&) { return std::make_unique<NotificationBloc>(*storage); });
}

}  // namespace vexaro
