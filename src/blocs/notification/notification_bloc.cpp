/*
 * Keeps the unread notifications. updateNotifications replaces the list. readNotification and
 * readAllNotification both go through markRead. markRead publishes SELECT and, when a store was
 * given, adds the ids to a comma-joined read list there. It then publishes UPDATED with those ids
 * removed from the list. Each public method only queues an event for its handler.
 */
#include "blocs/notification/notification_bloc.h"

#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"

namespace vexaro {

QString statusName(NotiProcessStatus status) {
    switch (status) {
    case NotiProcessStatus::INIT: return QStringLiteral("NotiProcessStatus.INIT");
    case NotiProcessStatus::SELECT: return QStringLiteral("NotiProcessStatus.SELECT");
    case NotiProcessStatus::UPDATED: return QStringLiteral("NotiProcessStatus.UPDATED");
    }
    return {};
}

QString NotificationState::toString() const {
    return QStringLiteral("state is {") + statusName(status) + u'}';
}

NotificationBloc::NotificationBloc(QObject* parent) : Bloc(NotificationState{}, parent) {
    on(&NotificationBloc::_onUpdateNotifications);
    on(&NotificationBloc::_onReadNotification);
    on(&NotificationBloc::_onReadAllNotification);
}

NotificationBloc::NotificationBloc(StorageRepository& storage, QObject* parent)
    : NotificationBloc(parent) {
    // Delegating to the plain constructor registers the same handlers; only an instance made with
    // a store keeps reads past the next list update.
    m_storage = &storage;
}

void NotificationBloc::readNotification(QString id) {
    auto event = std::make_shared<ReadNotification>();
    event->id = std::move(id);
    add(std::move(event));
}

void NotificationBloc::readAllNotification() { add(std::make_shared<ReadAllNotification>()); }

QCoro::Task<> NotificationBloc::_onReadNotification(const ReadNotification& event) {
    markRead({event.id});
    co_return;
}

QCoro::Task<> NotificationBloc::_onReadAllNotification(const ReadAllNotification&) {
    QStringList ids;
    // Null entries are skipped, so only ids of models actually present are marked; an absent list
    // gives no ids.
    for (const auto& notification : state().notifications.value_or(QList<NotificationModelPtr>{}))
        if (notification)
            ids << notification->id;
    markRead(ids);
    co_return;
}

void NotificationBloc::markRead(const QStringList& ids) {
    publish(state().copyWith(NotiProcessStatus::SELECT));
    if (m_storage) {
        const QString key = QLatin1String(storage_keys::kReadNotifications);
        // SkipEmptyParts turns a never-written or empty value into an empty list rather than one
        // holding "". Empty and already stored ids are not added, so "a,b" with ids {b,c} saves
        // "a,b,c".
        QStringList read = m_storage->getCoreData(key).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& id : ids)
            if (!id.isEmpty() && !read.contains(id))
                read << id;
        m_storage->saveCoreData(key, read.join(QLatin1Char(',')));
    }
    // Filters the state as it is after SELECT was published; null entries drop out too.
    QList<NotificationModelPtr> left;
    for (const auto& notification : state().notifications.value_or(QList<NotificationModelPtr>{}))
        if (notification && !ids.contains(notification->id))
            left << notification;
    publish(state().copyWith(NotiProcessStatus::UPDATED, std::move(left)));
}

void NotificationBloc::updateNotifications(QList<NotificationModelPtr> notifications) {
    auto event = std::make_shared<UpdateNotifications>();
    event->notifications = std::move(notifications);
    add(std::move(event));
}

QCoro::Task<> NotificationBloc::_onUpdateNotifications(const UpdateNotifications& event) {
    // The list is published as given, with no filtering against the stored read ids.
    publish(state().copyWith(NotiProcessStatus::UPDATED, event.notifications));
    co_return;
}

}  // namespace vexaro
