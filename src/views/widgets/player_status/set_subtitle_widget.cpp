/*
 * Builds a scrolling list of check rows, one per track, with yes and cancel buttons under it.
 * Clicking a row only moves the tick. Yes closes the dialog and then reports the ticked index
 * through the callback, while cancel just closes. After the first layout, a long list scrolls so
 * the ticked row comes into view. Closing goes through an enclosing overlay when there is one,
 * else through the nearest QDialog ancestor.
 */
#include "views/widgets/player_status/set_subtitle_widget.h"

#include "l10n/app_localizations.h"
#include "repositories/util/util_repository.h"
#include "shared/kit/overlay_host.h"
#include "shared/theme/texts.h"
#include "shared/widgets/normal_btn.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHBoxLayout>
#include <QPalette>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vexaro {

namespace {

// The track dialog's panel colour (showTrackPicker).
constexpr QRgb kDialogColor = 0xFF161C24;

// Both dialog buttons share this size, colour, radius and text style.
NormalBtn* dialogButton(const QString& label, QWidget* parent) {
    NormalBtn::Params p;
    p.text = label;
    p.width = 150;
    p.height = 40;
    p.radius = 4;
    p.iconPadding = 10;
    p.color = QColor(0x70, 0x00, 0xE1);
    p.borderColor = Qt::transparent;
    p.leftGap = 10;
    p.rightGap = 10;
    p.textStyle = AppFonts::textDarkTheme().bodyLarge;
    return new NormalBtn(std::move(p), parent);
}

}  // namespace

SetSubtitleWidget::SetSubtitleWidget(QList<media::Track> tracks, int selected,
                                     std::function<void(int)> onSelect, QWidget* parent)
    : QWidget(parent),
      AfterLayoutMixin(this),
      m_tracks(std::move(tracks)),
      m_onSelect(std::move(onSelect)),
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
    // Filled rather than translucent: a translucent widget clears its area in the window's
    // backing store, which lets the video under the dialog show through undimmed. Filled with
    // the dialog's own colour, not the window palette's light grey, which left the white labels
    // of the unticked rows unreadable.
    auto* content = new QWidget;
    // The same filled background goes on the list content and on the scroll area's viewport.
    for (QWidget* w : {static_cast<QWidget*>(content), m_scroll->viewport()}) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, QColor::fromRgba(kDialogColor));
        w->setPalette(palette);
        w->setAutoFillBackground(true);
    }
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int i = 0; i < m_tracks.size(); ++i) {
        auto* row =
            new CheckItem(texts ? texts->upper(trackLabel(m_tracks[i], *texts)) : m_tracks[i].id,
                          i == m_ticked, content);
        // The row index is captured by value; every click goes through tick so all rows are
        // updated together.
        connect(row, &QAbstractButton::clicked, this, [this, i] { tick(i); });
        rows->addWidget(row);
        m_rows.append(row);
    }
    // The stretch keeps a short list at the top of the scroll area.
    rows->addStretch(1);
    m_scroll->setWidget(content);
    UtilRepository::setScrollBehavior(m_scroll);
    column->addWidget(m_scroll, 1);
    column->addSpacing(20);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    buttons->addStretch(1);
    // Fixed English labels stand in when no localisations are found.
    auto* yes = dialogButton(texts ? texts->upper(texts->yes()) : QStringLiteral("YES"), this);
    auto* cancelButton =
        dialogButton(texts ? texts->upper(texts->cancel()) : QStringLiteral("CANCEL"), this);
    // Object names let the two buttons be found by name.
    yes->setObjectName(QStringLiteral("yes"));
    cancelButton->setObjectName(QStringLiteral("cancel"));
    buttons->addWidget(yes);
    buttons->addSpacing(15);
    buttons->addWidget(cancelButton);
    buttons->addSpacing(5);
    column->addLayout(buttons);
    connect(yes, &QAbstractButton::clicked, this, &SetSubtitleWidget::setSubtitle);
    connect(cancelButton, &QAbstractButton::clicked, this, &SetSubtitleWidget::cancel);
}

// Precedence: the fixed ids first, then the title, then the language, else the unknown text.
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

// value() returns null for an index out of range.
QWidget* SetSubtitleWidget::row(int index) const { return m_rows.value(index); }

void SetSubtitleWidget::tick(int index) {
    m_ticked = index;
    // Exactly one row shows the tick, or none when the index matches no row.
    for (int i = 0; i < m_rows.size(); ++i)
        static_cast<CheckItem*>(m_rows[i])->setCheckedMark(i == index);
}

void SetSubtitleWidget::afterFirstLayout() {
    // A tick within the first eight rows is already visible. Example: with row 10 ticked, the
    // scroll bar moves to the y of row 7.
    if (m_ticked <= 7)
        return;
    // Bring index − 3 to the top of the list.
    auto* anim = new QPropertyAnimation(m_scroll->verticalScrollBar(), "value", this);
    anim->setDuration(300);
    // Falls back to the top when the row three above the tick does not exist.
    anim->setEndValue(m_rows.value(m_ticked - 3) ? m_rows[m_ticked - 3]->y() : 0);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void SetSubtitleWidget::closeDialog() {
    emit closeRequested();
    // The pickers open as in-window dialogs; a plain QDialog host is closed as well.
    if (kit::Overlay* overlay = kit::Overlay::enclosing(this)) {
        overlay->dismiss();
        return;
    }
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(w)) {
            dialog->reject();
            break;
        }
    }
}

void SetSubtitleWidget::setSubtitle() {
    const int index = m_ticked;
    // The callback is copied before closing because closing may delete this view; the index is
    // copied for the same reason.
    auto onSelect = m_onSelect;  // closing may delete this view
    closeDialog();
    if (onSelect)
        onSelect(index);
}

// Cancel closes without reporting any choice.
void SetSubtitleWidget::cancel() { closeDialog(); }

}  // namespace vexaro
