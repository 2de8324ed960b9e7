#include "blocs/notification/notification_bloc.h"

namespace vexaro {

QString statusName(NotiProcessStatus status) {
    switch (status) {
    case NotiProcessStatus::INIT:
        return QStringLiteral("NotiProcessStatus.INIT");
    case NotiProcessStatus::SELECT:
        return QStringLiteral("NotiProcessStatus.SELECT");
    case NotiProcessStatus::UPDATED:
        return QStringLiteral("NotiProcessStatus.UPDATED");
    }
    return {};
}

QString NotificationState::toString() const { return QStringLiteral("state is {") + statusName(status) + u'}'; }

NotificationBloc::NotificationBloc(QObject* parent) : Bloc(NotificationState{}, parent) {
    on(&NotificationBloc::_onUpdateNotifications);
}

void NotificationBloc::updateNotifications(QList<NotificationModelPtr> notifications) {
    auto event = std::make_shared<UpdateNotifications>();
    event->notifications = std::move(notifications);
    add(std::move(event));
}

QCoro::Task<> NotificationBloc::_onUpdateNotifications(const UpdateNotifications& event) {
    publish(state().copyWith(NotiProcessStatus::UPDATED, event.notifications));
    co_return;
}

}  // namespace vexaro
