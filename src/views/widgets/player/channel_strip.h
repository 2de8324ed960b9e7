#pragma once

// The programme strip of the live and catch-up bar: the channel's logo and name, and under them
// the programme on air (or the selected one) at the left and the one after it at the right, each
// with its start time and a live mark while it is on air. It also picks which two programmes
// those are.

#include "models/channel_model.h"
#include "models/program_model.h"
#include "views/widgets/player/control_bar_services.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace vexaro {

class ChannelLogo;

class ChannelStrip : public QWidget {
    Q_OBJECT

public:
    // A programme time (epoch seconds as text) as the user's clock shows it.
    using ProgramTime = std::function<QString(const QString& epochSeconds)>;

    ChannelStrip(ProgramTime programTime, QWidget* parent);

    struct Programmes {
        ProgramModelPtr current, next;
    };
    // start < now < stop, with start and stop as epoch-second texts.
    static bool onAir(const ProgramModel& program, qint64 now);
    // Live: the programme on air and the one after it (the second one when none is on air).
    static Programmes live(const QList<ProgramModelPtr>& programs, qint64 now);
    // Programme mode: the selected programme and the one after it.
    static Programmes selected(const ProgramSelection& selection);

    void show(const ChannelModelPtr& channel, const Programmes& programmes, qint64 now);

    QString leftLineText() const;
    QString rightLineText() const;
    bool leftLineLive() const;
    bool rightLineLive() const;

private:
    struct Line {
        QWidget* line = nullptr;
        QLabel* text = nullptr;
        QWidget* mark = nullptr;
    };
    Line makeLine(bool isLeft);
    void showLine(const Line& line, const ProgramModelPtr& program, qint64 now);

    ProgramTime m_programTime;
    QLabel* m_title = nullptr;
    ChannelLogo* m_logo = nullptr;
    Line m_left;
    Line m_right;
};

}  // namespace vexaro
