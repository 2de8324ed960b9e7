#pragma once

#include "blocs/bloc/bloc.h"
#include "models/notification_model.h"

#include <QList>

#include <optional>

namespace vexaro {

class StorageRepository;

enum class NotiProcessStatus { INIT, SELECT, UPDATED };

QString statusName(NotiProcessStatus status);

// The portal's notifications meant for this device and not yet read.
struct NotificationState {
    NotiProcessStatus status = NotiProcessStatus::INIT;
    std::optional<QList<NotificationModelPtr>> notifications;  // absent until the portal answers

    NotificationState copyWith(
        NotiProcessStatus nextStatus,
        std::optional<QList<NotificationModelPtr>> next = std::nullopt) const {
        NotificationState state = *this;
        state.status = nextStatus;
        if (next)
            state.notifications = std::move(next);
        return state;
    }
    bool operator==(const NotificationState&) const = default;
    // "state is {NotiProcessStatus.UPDATED}", for diagnostics.
    QString toString() const;
};

struct NotificationEvent {
    virtual ~NotificationEvent() = default;
};

struct UpdateNotifications final : NotificationEvent {
    QList<NotificationModelPtr> notifications;
    bool operator==(const UpdateNotifications&) const = default;
};

// Marks one notification read: it leaves the list and stays hidden while the portal offers it.
struct ReadNotification final : NotificationEvent {
    QString id;
    bool operator==(const ReadNotification&) const = default;
};

struct ReadAllNotification final : NotificationEvent {
    bool operator==(const ReadAllNotification&) const = default;
};

class NotificationBloc : public Bloc<NotificationState, NotificationEvent> {
public:
    // Without a store, read marks last until the list is next updated.
    explicit NotificationBloc(QObject* parent = nullptr);
    explicit NotificationBloc(StorageRepository& storage, QObject* parent = nullptr);

    void updateNotifications(QList<NotificationModelPtr> notifications);
    void readNotification(QString id);
    void readAllNotification();

private:
    QCoro::Task<> _onUpdateNotifications(const UpdateNotifications& event);
    QCoro::Task<> _onReadNotification(const ReadNotification& event);
    QCoro::Task<> _onReadAllNotification(const ReadAllNotification& event);
    // Adds `ids` to the stored read list and publishes the list without them.
    void markRead(const QStringList& ids);

    StorageRepository* m_storage = nullptr;
};

}  // namespace vexaro
