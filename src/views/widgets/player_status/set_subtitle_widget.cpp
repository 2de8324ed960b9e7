#include "views/widgets/player_status/set_subtitle_widget.h"

#include "l10n/app_localizations.h"
#include "shared/theme/texts.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vexaro {

namespace {

constexpr int kRowHeight = 50;
const QColor kAmber(0xFF, 0xC1, 0x07);

// A tickable row: a check mark and the label.
class TrackRow : public QAbstractButton {
public:
    TrackRow(const QString& label, QWidget* parent) : QAbstractButton(parent) {
        setText(label);
        setCheckable(true);
        setFixedHeight(kRowHeight);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool hot = underMouse() || hasFocus();
        const QRectF box(10, (height() - 22) / 2.0, 22, 22);
        p.setPen(QPen(hot ? kAmber : QColor(Qt::white), 2));
        p.setBrush(isChecked() ? (hot ? kAmber : QColor(Qt::white)) : Qt::transparent);
        p.drawRoundedRect(box, 4, 4);
        if (isChecked()) {
            p.setPen(QPen(QColor(0x16, 0x13, 0x20), 2.5));
            p.drawPolyline(QPolygonF({box.topLeft() + QPointF(5, 11), box.topLeft() + QPointF(9, 16),
                                      box.topLeft() + QPointF(17, 6)}));
        }
        const TextStyle& style = AppFonts::textDarkTheme().bodyLarge;
        p.setFont(style.font());
        p.setPen(hot ? kAmber : style.color());
        p.drawText(rect().adjusted(44, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

QPushButton* filledButton(const QString& label, QWidget* parent) {
    auto* b = new QPushButton(label, parent);
    b->setFixedSize(150, 40);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(AppFonts::textDarkTheme().bodyLarge.font());
    b->setStyleSheet(QStringLiteral("QPushButton{background:#7000E1;color:white;border:1px solid transparent;"
                                    "border-radius:4px;padding:0 10px;}"
                                    "QPushButton:hover,QPushButton:focus{border-color:#FFC107;}"));
    return b;
}

}  // namespace

SetSubtitleWidget::SetSubtitleWidget(QList<media::Track> tracks, int selected, std::function<void(int)> onSelect,
                                     QWidget* parent)
    : QWidget(parent), AfterLayoutMixin(this), m_tracks(std::move(tracks)), m_onSelect(std::move(onSelect)),
      m_ticked(selected) {
    const AppLocalizations* texts = AppLocalizations::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int i = 0; i < m_tracks.size(); ++i) {
        auto* row = new TrackRow(texts ? trackLabel(m_tracks[i], *texts).toUpper() : m_tracks[i].id, content);
        row->setChecked(i == m_ticked);
        connect(row, &QAbstractButton::clicked, this, [this, i] { tick(i); });
        rows->addWidget(row);
        m_rows.append(row);
    }
    rows->addStretch(1);
    m_scroll->setWidget(content);
    column->addWidget(m_scroll, 1);
    column->addSpacing(20);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    buttons->addStretch(1);
    auto* yes = filledButton(texts ? texts->yes().toUpper() : QStringLiteral("YES"), this);
    auto* cancelButton = filledButton(texts ? texts->cancel().toUpper() : QStringLiteral("CANCEL"), this);
    yes->setObjectName(QStringLiteral("yes"));
    cancelButton->setObjectName(QStringLiteral("cancel"));
    buttons->addWidget(yes);
    buttons->addSpacing(15);
    buttons->addWidget(cancelButton);
    buttons->addSpacing(5);
    column->addLayout(buttons);
    connect(yes, &QPushButton::clicked, this, &SetSubtitleWidget::setSubtitle);
    connect(cancelButton, &QPushButton::clicked, this, &SetSubtitleWidget::cancel);
}

QString SetSubtitleWidget::trackLabel(const media::Track& track, const AppLocalizations& texts) {
    if (track.id == QLatin1String("no"))
        return texts.off();
    if (track.id == QLatin1String("auto"))
        return texts.auto_();
    if (!track.title.isEmpty())
        return track.title;
    if (!track.language.isEmpty())
        return track.language;
    return texts.unknown();
}

QWidget* SetSubtitleWidget::row(int index) const { return m_rows.value(index); }

void SetSubtitleWidget::tick(int index) {
    m_ticked = index;
    for (int i = 0; i < m_rows.size(); ++i)
        static_cast<QAbstractButton*>(m_rows[i])->setChecked(i == index);
}

void SetSubtitleWidget::afterFirstLayout() {
    if (m_ticked <= 7)
        return;
    // Bring index − 3 to the top of the list.
    auto* anim = new QPropertyAnimation(m_scroll->verticalScrollBar(), "value", this);
    anim->setDuration(300);
    anim->setEndValue((m_ticked - 3) * kRowHeight);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void SetSubtitleWidget::closeDialog() {
    emit closeRequested();
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(w)) {
            dialog->reject();
            break;
        }
    }
}

void SetSubtitleWidget::setSubtitle() {
    const int index = m_ticked;
    auto onSelect = m_onSelect;  // closing may delete this view
    closeDialog();
    if (onSelect)
        onSelect(index);
}

void SetSubtitleWidget::cancel() { closeDialog(); }

}  // namespace vexaro
