/*
 * Declares the state, events and bloc for the account's expiry text. UserBloc takes
 * UserExpiredUpdate events and publishes UserState values built with copyWith.
 */
#pragma once

#include "blocs/bloc/bloc.h"

#include <QString>

#include <optional>

namespace vexaro {

enum class UserProcessStatus { INIT, EXPIRE_UPDATE, EXPIRE_UPDATED };

// The expiry text of the selected provider account.
struct UserState {
    UserProcessStatus status = UserProcessStatus::INIT;
    QString expireAt;

    UserState copyWith(UserProcessStatus nextStatus,
                       std::optional<QString> nextExpireAt = std::nullopt) const {
        // Keeps the current expireAt when nextExpireAt is empty, so copyWith(EXPIRE_UPDATE)
        // changes only the status. An optional that holds an empty QString still replaces the
        // text.
        return UserState{nextStatus, nextExpireAt.value_or(expireAt)};
    }
    bool operator==(const UserState&) const = default;
    // "state is {<expireAt>}", for diagnostics.
    QString toString() const;
};

struct UserEvent {
    virtual ~UserEvent() = default;
};

struct UserExpiredUpdate final : UserEvent {
    QString expireAt;
    bool operator==(const UserExpiredUpdate&) const = default;
};

class UserBloc : public Bloc<UserState, UserEvent> {
public:
    explicit UserBloc(QObject* parent = nullptr);

    void updateExpired(QString expireAt);

private:
    QCoro::Task<> _onUpdateExpired(const UserExpiredUpdate& event);
};

}  // namespace vexaro
