/*
 * Builds the live page's preview pane as two equal halves. The top half is a picture area, watched
 * by an event filter so that a left release on it becomes pictureClicked. The bottom half holds
 * the title, a box of programme rows and the favourite and catch-up buttons. showChannel fills the
 * pane from one channel and its guide, and hides everything when given none. retranslate relabels
 * and resizes the buttons, using the kept channel to pick the favourite label that matches its
 * liked flag.
 */
#include "views/channels/live_preview_pane.h"

#include "l10n/app_localizations.h"
#include "shared/theme/texts.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/normal_btn.h"
#include "views/channels/widgets/channel_list_logic.h"
#include "views/channels/widgets/program_item.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace vexaro {

namespace {

constexpr char16_t kHeartOutline = 0xe87e;  // Material "favorite_border"
constexpr char16_t kClock = 0xe8b5;         // Material "schedule"
constexpr qreal kButtonWidth = 180;

}  // namespace

LivePreviewPane::LivePreviewPane(UtilRepository* util, QWidget* parent)
    : QWidget(parent), m_util(util) {
    auto* pane = new QVBoxLayout(this);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(10);
    m_previewArea = new QWidget(this);
    m_previewArea->setObjectName(QStringLiteral("previewArea"));
    auto* previewLayout = new QVBoxLayout(m_previewArea);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    // The filter sees presses on whatever stands in the picture area; the destructor takes it off
    // again.
    m_previewArea->installEventFilter(this);
    auto* lower = new QWidget(this);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(8);
    m_title = new QLabel(lower);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    AppFonts::textDarkTheme().titleLarge.withSize(22).applyTo(*m_title);
    m_programBox = new QWidget(lower);
    m_programLayout = new QVBoxLayout(m_programBox);
    m_programLayout->setContentsMargins(0, 0, 0, 0);
    m_programLayout->setSpacing(4);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    const AppLocalizations* l = AppLocalizations::of(this);
    auto glyph = [](char16_t code) {
        auto* icon = new QLabel(QString(QChar(code)));
        icon->setFont(Assets::materialFont(22));
        icon->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        return icon;
    };
    NormalBtn::Params button;
    button.width = kButtonWidth;
    button.text = l ? l->add_to_favorite() : QString();
    // The heart label is kept so that showChannel can swap the outline glyph for the filled one
    // when the channel is liked.
    m_heart = glyph(kHeartOutline);
    button.icon = m_heart;
    m_favorite = new NormalBtn(button, lower);
    m_favorite->setObjectName(QStringLiteral("favoriteButton"));
    // The same Params serve the second button, so it keeps kButtonWidth; only its text and icon
    // change.
    button.text = l ? l->catch_up() : QString();
    button.icon = glyph(kClock);
    m_catchUp = new NormalBtn(button, lower);
    m_catchUp->setObjectName(QStringLiteral("catchUpButton"));
    buttons->addStretch();
    buttons->addWidget(m_favorite);
    buttons->addWidget(m_catchUp);
    buttons->addStretch();
    // The buttons are the pointer's: after a click the keyboard, and its mark, are in the list
    // the arrows move (the press gave it to the page), so that Enter acts on the row it shows.
    m_favorite->setFocusPolicy(Qt::NoFocus);
    m_catchUp->setFocusPolicy(Qt::NoFocus);
    connect(m_favorite, &QAbstractButton::clicked, this, &LivePreviewPane::favoriteClicked);
    connect(m_catchUp, &QAbstractButton::clicked, this, &LivePreviewPane::catchUpClicked);
    lowerLayout->addWidget(m_title);
    lowerLayout->addWidget(m_programBox);
    lowerLayout->addStretch();
    lowerLayout->addLayout(buttons);
    // Equal stretch factors give the picture area and the text half the same share of the pane's
    // height.
    pane->addWidget(m_previewArea, 1);
    pane->addWidget(lower, 1);
}

// This runs before QWidget deletes its children, so the picture area stops feeding events to a
// pane that is already being torn down.
LivePreviewPane::~LivePreviewPane() { m_previewArea->removeEventFilter(this); }

void LivePreviewPane::retranslate() {
    const AppLocalizations* l = AppLocalizations::of(this);
    // Without localizations nothing changes, and the labels set at construction stay.
    if (!l)
        return;
    m_catchUp->setText(l->catch_up());
    m_favorite->setText(m_channel && m_channel->liked ? l->remove_favorites()
                                                      : l->add_to_favorite());
    // The buttons grow to the language's longer words (the favourite one to the longer of its
    // two labels, so that it keeps its width when the heart is toggled).
    m_favorite->setWidth(std::max({kButtonWidth, m_favorite->widthFor(l->add_to_favorite()),
                                   m_favorite->widthFor(l->remove_favorites())}));
    m_catchUp->setWidth(std::max(kButtonWidth, m_catchUp->widthFor(l->catch_up())));
}

void LivePreviewPane::dropHover() {
    m_favorite->dropHover();
    m_catchUp->dropHover();
}

void LivePreviewPane::showChannel(const ChannelModelPtr& channel,
                                  const QList<ProgramModelPtr>& programs) {
    m_channel = channel;
    // A null channel is stored too, so retranslate then shows the add label. The old programme
    // rows stay in the hidden box until a channel is shown again.
    const bool any = channel != nullptr;
    m_previewArea->setVisible(any);
    m_title->setVisible(any);
    m_favorite->setVisible(any);
    m_catchUp->setVisible(any);
    m_programBox->setVisible(any);
    if (!any)
        return;
    m_title->setText(channel->title);
    // The title may take six lines when no programmes follow, else two, plus 4 px; with a line
    // spacing of 20 it is capped at 124 or 44 px.
    m_title->setMaximumHeight(m_title->fontMetrics().lineSpacing() * (programs.isEmpty() ? 6 : 2) +
                              4);
    if (const AppLocalizations* l = AppLocalizations::of(this))
        m_favorite->setText(channel->liked ? l->remove_favorites() : l->add_to_favorite());
    m_heart->setText(QString(QChar(channel->liked ? material::favorite : kHeartOutline)));

    // The rows are remade only when the programmes changed.
    QList<ProgramModelPtr> shown = programs.mid(0, live::kShownPrograms);
    QList<ProgramModelPtr> current;
    for (ProgramItem* item : m_programBox->findChildren<ProgramItem*>(Qt::FindDirectChildrenOnly))
        current.append(item->program());
    // This compares the programme pointers, so the same models in the same order keep the existing
    // rows and skip rebuilding them.
    if (current == shown)
        return;
    for (ProgramItem* item : m_programBox->findChildren<ProgramItem*>(Qt::FindDirectChildrenOnly))
        delete item;
    for (int i = 0; i < shown.size(); ++i)
        m_programLayout->addWidget(new ProgramItem(shown[i], i == 0, m_util, m_programBox));
}

bool LivePreviewPane::eventFilter(QObject* watched, QEvent* event) {
    // The small player catches no clicks itself: a click on it is the picture area's.
    if (watched == m_previewArea && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        emit pictureClicked();
    // The base result does not consume the release, so the picture area and its children still
    // receive it.
    return QWidget::eventFilter(watched, event);
}

}  // namespace vexaro
