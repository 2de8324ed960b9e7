/*
 * Manages the background themes. loadThemes picks the current theme: the stored id when the new
 * list holds it, otherwise the list's first theme. After a short pause it publishes LOADED with
 * the list, or FAILED when there is no first theme. selectTheme stores and publishes an id only if
 * the loaded list holds it.
 */
#include "blocs/theme/theme_bloc.h"

#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"

#include <algorithm>
#include <chrono>

namespace vexaro {

using namespace std::chrono_literals;

QString statusName(ThemeProcessStatus status) {
    switch (status) {
    case ThemeProcessStatus::INIT: return QStringLiteral("ThemeProcessStatus.INIT");
    case ThemeProcessStatus::LOADING: return QStringLiteral("ThemeProcessStatus.LOADING");
    case ThemeProcessStatus::LOADED: return QStringLiteral("ThemeProcessStatus.LOADED");
    case ThemeProcessStatus::SELECT: return QStringLiteral("ThemeProcessStatus.SELECT");
    case ThemeProcessStatus::FAILED: return QStringLiteral("ThemeProcessStatus.FAILED");
    }
    return {};
}

QString ThemeState::toString() const {
    return QStringLiteral("state is {") + statusName(status) + QStringLiteral("} |||| {") +
           currentThemeId + u'}';
}

ThemeBloc::ThemeBloc(StorageRepository& storage, QObject* parent)
    : Bloc(ThemeState{}, parent), m_storage(storage) {
    on(&ThemeBloc::_onLoadThemes);
    on(&ThemeBloc::_onSelectTheme);
}

void ThemeBloc::loadThemes(QList<ThemeModelPtr> themes) {
    auto event = std::make_shared<LoadThemes>();
    event->themes = std::move(themes);
    add(std::move(event));
}

void ThemeBloc::selectTheme(QString themeId) {
    auto event = std::make_shared<SelectTheme>();
    event->themeId = std::move(themeId);
    add(std::move(event));
}

QCoro::Task<> ThemeBloc::_onSelectTheme(const SelectTheme& event) {
    // Only a theme of the loaded list can become current.
    const bool known = std::any_of(
        state().themes.begin(), state().themes.end(),
        [&](const ThemeModelPtr& theme) { return theme && theme->id == event.themeId; });
    if (!known)
        co_return;
    // Saving before publishing means a later load finds this id as the stored one.
    m_storage.saveCoreData(QLatin1String(storage_keys::kThemeCurrentId), event.themeId);
    publish(state().copyWith(ThemeProcessStatus::SELECT, {.currentThemeId = event.themeId}));
}

QCoro::Task<> ThemeBloc::_onLoadThemes(const LoadThemes& event) {
    publish(state().copyWith(ThemeProcessStatus::LOADING));
    const QString stored = m_storage.getCoreData(QLatin1String(storage_keys::kThemeCurrentId));
    QString current;
    for (const ThemeModelPtr& theme : event.themes) {
        // An empty stored id never matches, even a theme whose id is empty.
        if (theme && !stored.isEmpty() && theme->id == stored) {
            current = stored;
            break;
        }
    }
    // A null first entry counts as no theme even if later entries are themes, because the fallback
    // reads only the first entry.
    const bool noTheme = event.themes.isEmpty() || !event.themes.first();
    if (current.isEmpty() && !noTheme)
        current = event.themes.first()->id;
    const bool alive = co_await pause(10ms);
    // When pause reports false, the handler stops without publishing anything further.
    if (!alive)
        co_return;
    if (noTheme) {
        // No Changes are passed, so the earlier themes and current id stay in the state.
        publish(state().copyWith(ThemeProcessStatus::FAILED));
        co_return;
    }
    publish(state().copyWith(ThemeProcessStatus::LOADED,
                             {.themes = event.themes, .currentThemeId = current}));
}

}  // namespace vexaro
