#pragma once

#include "blocs/bloc/bloc.h"
#include "models/notification_model.h"

#include <QList>

#include <optional>

namespace vexaro {

enum class NotiProcessStatus { INIT, SELECT, UPDATED };

QString statusName(NotiProcessStatus status);

// The portal's notifications meant for this device and not yet read.
struct NotificationState {
    NotiProcessStatus status = NotiProcessStatus::INIT;
    std::optional<QList<NotificationModelPtr>> notifications;  // absent until the portal answers

    NotificationState copyWith(NotiProcessStatus nextStatus,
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

class NotificationBloc : public Bloc<NotificationState, NotificationEvent> {
public:
    explicit NotificationBloc(QObject* parent = nullptr);

    void updateNotifications(QList<NotificationModelPtr> notifications);

private:
    QCoro::Task<> _onUpdateNotifications(const UpdateNotifications& event);
};

}  // namespace vexaro
