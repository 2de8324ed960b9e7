#pragma once

#include "blocs/bloc/bloc.h"

#include <QString>

#include <optional>

namespace vexaro {

class StorageRepository;

enum class LocalizationProcessStatus { INIT, SELECT, SELECTED };

QString statusName(LocalizationProcessStatus status);

// The interface language the user chose; "" until a choice (the root element then keeps its
// start-up language).
struct LocalizationState {
    LocalizationProcessStatus status = LocalizationProcessStatus::INIT;
    QString selectedCode;  // lower case

    LocalizationState copyWith(LocalizationProcessStatus nextStatus,
                               std::optional<QString> nextCode = std::nullopt) const {
        return LocalizationState{nextStatus, nextCode.value_or(selectedCode)};
    }
    bool operator==(const LocalizationState&) const = default;
    // "state is {LocalizationProcessStatus.SELECTED} |||| {<selectedCode>}", for diagnostics.
    QString toString() const;
};

struct LocalizationEvent {
    virtual ~LocalizationEvent() = default;
};

struct SelectLanguage final : LocalizationEvent {
    QString code;
    bool operator==(const SelectLanguage&) const = default;
};

class LocalizationBloc : public Bloc<LocalizationState, LocalizationEvent> {
public:
    // `storage` must outlive the holder.
    explicit LocalizationBloc(StorageRepository& storage, QObject* parent = nullptr);

    void selectLanguage(QString code);

private:
    QCoro::Task<> _onSelectLanguage(const SelectLanguage& event);

    StorageRepository& m_storage;
};

}  // namespace vexaro
