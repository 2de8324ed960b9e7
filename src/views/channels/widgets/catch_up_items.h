#pragma once

// The two lists of the catch-up screen as item models, and the painting of their rows: a day
// (weekday over month and day) and a programme (start time, mark, title, description).

#include "models/program_model.h"
#include "shared/kit/item_delegates.h"
#include "shared/kit/lazy_list_model.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vexaro {

class UtilRepository;

namespace catchup {

enum Role : int {
    MarkKindRole = kit::SelectedRole + 1,  // int: a MarkKind
    ArchivedRole,                          // bool: the programme has an archive
};

enum MarkKind : int { kNoMark = 0, kLiveMark = 1, kArchiveMark = 2, kArchiveSpace = 3 };

// The guide's days ("yyyy-MM-dd"); TitleRole is the weekday name, SubtitleRole month and day, both
// in the interface language.
class DayListModel : public kit::LazyListModel {
    Q_OBJECT

public:
    using kit::LazyListModel::LazyListModel;

    void setDays(QStringList days);
    const QStringList& days() const { return m_days; }
    int size() const { return int(m_days.size()); }

    // The two lines of a day's row; both "" when the text is no date.
    static QString weekdayText(const QString& day, const QString& languageCode);
    static QString monthDayText(const QString& day, const QString& languageCode);

protected:
    int itemCount() const override { return size(); }
    QVariant itemData(int row, int role) const override;

private:
    QStringList m_days;
};

// The programmes of the chosen day. BadgeRole is the start time, TitleRole and SubtitleRole the
// decoded title and description, MarkKindRole the mark before the title.
class ProgramListModel : public kit::LazyListModel {
    Q_OBJECT

public:
    explicit ProgramListModel(UtilRepository* util, QObject* parent = nullptr);

    // `liveId` is the id of the programme on air when the guide was loaded ("" none).
    void setPrograms(QList<ProgramModelPtr> programs, QString liveId);
    const QList<ProgramModelPtr>& programs() const { return m_programs; }
    int size() const { return int(m_programs.size()); }
    // The mark of a row: live for the programme on air, else for an archived programme the clock
    // while the archive icon setting is on (an empty space while it is off), else none.
    MarkKind markOf(int row) const;

protected:
    int itemCount() const override { return size(); }
    QVariant itemData(int row, int role) const override;

private:
    UtilRepository* m_util;
    QList<ProgramModelPtr> m_programs;
    QString m_liveId;
};

// A day row, 60 high: weekday and "MMM dd" (size 18, amber when selected); faint white under the
// pointer, which selects nothing.
class CatchUpDayItem : public kit::ItemDelegate {
    Q_OBJECT

public:
    explicit CatchUpDayItem(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// A programme row: a 1-px frame, amber with a grey-green fill when selected, faint white under the
// pointer; the start time at the left (size 15); the mark and the title (size 17, wrapped) and
// under it the dimmed description, at most 3 lines.
class CatchUpProgramItem : public kit::ItemDelegate {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 120;
    explicit CatchUpProgramItem(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

}  // namespace catchup
}  // namespace vexaro
