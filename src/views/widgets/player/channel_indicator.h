#pragma once

// The line under the live and catch-up bar's programme strip: the player's times, a live mark
// with the picture's resolution over a white line, the on-air programme's progress with its start
// and stop, or a plain white line.

#include "media/player_state.h"
#include "models/program_model.h"

#include <QStackedWidget>

#include <functional>

class QLabel;

namespace vexaro {

class ProgressLine;

class ChannelIndicator : public QStackedWidget {
    Q_OBJECT

public:
    enum class Kind { times, liveMark, progress, plainLine };
    using ProgramTime = std::function<QString(const QString& epochSeconds)>;

    ChannelIndicator(ProgramTime programTime, QWidget* parent);

    Kind kind() const { return m_kind; }
    void showTimes(media::Microseconds position, media::Microseconds duration);
    // No programme on air: the live mark, with `resolution` when it is known.
    void showLive(const QString& resolution);
    // The programme's progress while `now` lies in it, else the plain line.
    void showProgramme(const ProgramModel& program, qint64 now);

private:
    void setKind(Kind kind);

    ProgramTime m_programTime;
    Kind m_kind = Kind::plainLine;
    QLabel* m_position = nullptr;
    QLabel* m_duration = nullptr;
    QLabel* m_resolution = nullptr;
    ProgressLine* m_progress = nullptr;
    QLabel* m_progStart = nullptr;
    QLabel* m_progStop = nullptr;
};

}  // namespace vexaro
