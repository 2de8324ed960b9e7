/*
 * Handles the choice of interface language. selectLanguage only queues a SelectLanguage event. Its
 * handler lowers the code and stops when it equals the process-wide AppConstants::LANGUAGE_CODE.
 * Otherwise it publishes SELECT, sets that global, stores the code and publishes SELECTED with the
 * new code. statusName and toString give the text forms used for diagnostics.
 */
#include "blocs/localization/localization_bloc.h"

#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"
#include "shared/utils/app_constants.h"

namespace vexaro {

QString statusName(LocalizationProcessStatus status) {
    switch (status) {
    case LocalizationProcessStatus::INIT: return QStringLiteral("LocalizationProcessStatus.INIT");
    case LocalizationProcessStatus::SELECT:
        return QStringLiteral("LocalizationProcessStatus.SELECT");
    case LocalizationProcessStatus::SELECTED:
        return QStringLiteral("LocalizationProcessStatus.SELECTED");
    }
    return {};
}

QString LocalizationState::toString() const {
    return QStringLiteral("state is {") + statusName(status) + QStringLiteral("} |||| {") +
           selectedCode + u'}';
}

LocalizationBloc::LocalizationBloc(StorageRepository& storage, QObject* parent)
    : Bloc(LocalizationState{}, parent), m_storage(storage) {
    on(&LocalizationBloc::_onSelectLanguage);
}

void LocalizationBloc::selectLanguage(QString code) {
    auto event = std::make_shared<SelectLanguage>();
    event->code = std::move(code);
    add(std::move(event));
}

QCoro::Task<> LocalizationBloc::_onSelectLanguage(const SelectLanguage& event) {
    const QString code = event.code.toLower();
    if (code == AppConstants::LANGUAGE_CODE)
        co_return;
    publish(state().copyWith(LocalizationProcessStatus::SELECT));
    // The global is set before SELECTED is published, so anything reacting to SELECTED already
    // reads the new code.
    AppConstants::LANGUAGE_CODE = code;
    m_storage.saveCoreData(QLatin1String(storage_keys::kLanguageCode), code);
    publish(state().copyWith(LocalizationProcessStatus::SELECTED, code));
}

}  // namespace vexaro
