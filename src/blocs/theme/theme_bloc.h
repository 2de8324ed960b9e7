#pragma once

#include "blocs/bloc/bloc.h"
#include "models/theme_model.h"

#include <QList>
#include <QString>

#include <optional>

namespace vexaro {

class StorageRepository;

// FAILED ends a load that had no theme to choose; the previous themes stay.
enum class ThemeProcessStatus { INIT, LOADING, LOADED, SELECT, FAILED };

// The background themes and the current one.
struct ThemeState {
    ThemeProcessStatus status = ThemeProcessStatus::INIT;
    QList<ThemeModelPtr> themes;
    QString currentThemeId;

    struct Changes {
        std::optional<QList<ThemeModelPtr>> themes;
        std::optional<QString> currentThemeId;
    };
    ThemeState copyWith(ThemeProcessStatus nextStatus, Changes changes = {}) const {
        ThemeState next = *this;
        next.status = nextStatus;
        if (changes.themes)
            next.themes = std::move(*changes.themes);
        if (changes.currentThemeId)
            next.currentThemeId = std::move(*changes.currentThemeId);
        return next;
    }
    bool operator==(const ThemeState&) const = default;
    // "state is {ThemeProcessStatus.LOADED} |||| {<currentThemeId>}", for diagnostics.
    QString toString() const;
};

QString statusName(ThemeProcessStatus status);

struct ThemeEvent {
    virtual ~ThemeEvent() = default;
};

struct LoadThemes final : ThemeEvent {
    QList<ThemeModelPtr> themes;
    bool operator==(const LoadThemes&) const = default;
};

// Makes the theme with `themeId` the current one and remembers it.
struct SelectTheme final : ThemeEvent {
    QString themeId;
    bool operator==(const SelectTheme&) const = default;
};

class ThemeBloc : public Bloc<ThemeState, ThemeEvent> {
public:
    // `storage` must outlive the holder.
    explicit ThemeBloc(StorageRepository& storage, QObject* parent = nullptr);

    void loadThemes(QList<ThemeModelPtr> themes);
    void selectTheme(QString themeId);

private:
    QCoro::Task<> _onLoadThemes(const LoadThemes& event);
    QCoro::Task<> _onSelectTheme(const SelectTheme& event);

    StorageRepository& m_storage;
};

}  // namespace vexaro
