/*
 * Each updateExpired call becomes a UserExpiredUpdate event. Its handler publishes EXPIRE_UPDATE,
 * waits 50 ms, then publishes EXPIRE_UPDATED with the new expiry text.
 */
#include "blocs/user/user_bloc.h"

#include <chrono>

namespace vexaro {

using namespace std::chrono_literals;

QString UserState::toString() const { return QStringLiteral("state is {") + expireAt + u'}'; }

UserBloc::UserBloc(QObject* parent) : Bloc(UserState{}, parent) { on(&UserBloc::_onUpdateExpired); }

void UserBloc::updateExpired(QString expireAt) {
    auto event = std::make_shared<UserExpiredUpdate>();
    event->expireAt = std::move(expireAt);
    add(std::move(event));
}

QCoro::Task<> UserBloc::_onUpdateExpired(const UserExpiredUpdate& event) {
    publish(state().copyWith(UserProcessStatus::EXPIRE_UPDATE));
    const bool alive = co_await pause(50ms);
    // When pause reports false, the handler ends after EXPIRE_UPDATE and expireAt keeps its old
    // value.
    if (!alive)
        co_return;
    publish(state().copyWith(UserProcessStatus::EXPIRE_UPDATED, event.expireAt));
}

}  // namespace vexaro
