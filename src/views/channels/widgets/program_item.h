#pragma once

#include "models/program_model.h"

#include <QWidget>

class QLabel;

namespace vexaro {

class UtilRepository;

// One programme of the preview pane: "start - stop" in the stored time format, then the
// decoded title on one line, cut with an ellipsis; amber for the programme on air.
class ProgramItem : public QWidget {
    Q_OBJECT

public:
    // `util` gives the time format; null uses the 12-hour clock.
    ProgramItem(ProgramModelPtr program, bool current, UtilRepository* util,
                QWidget* parent = nullptr);

    const ProgramModelPtr& program() const { return m_program; }
    QString timeText() const;
    QString titleText() const;
    bool current() const { return m_current; }

    // "start - stop" of a programme; a time that is no number shows as "".
    static QString timesOf(const ProgramModel& program, UtilRepository* util);

signals:
    void tapped(const vexaro::ProgramModelPtr& program);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    ProgramModelPtr m_program;
    bool m_current;
    QLabel* m_time;
    QLabel* m_title;
    QString m_fullTitle;
};

}  // namespace vexaro
