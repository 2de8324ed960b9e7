#include "views/widgets/player/channel_player_control_bar.h"

#include "shared/theme/texts.h"
#include "repositories/util/util_repository.h"
#include "shared/utils/bidi.h"
#include "views/widgets/player/channel_logo.h"
#include "views/widgets/player/dim_panel.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/small_views.h"
#include "views/widgets/player_status/live_mark_widget.h"
#include "views/widgets/video/full_screen_button.h"
#include "views/widgets/video/seek_bar.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vexaro {

namespace {

constexpr char16_t kFavorite = 0xe87d;
constexpr char16_t kFavoriteBorder = 0xe87e;
const QColor kRed = QColor::fromRgba(0xFFF44336);

// A line in the theme's body-large style at `pixelSize`.
QLabel* textLabel(QWidget* parent, int pixelSize, Qt::Alignment alignment = Qt::AlignLeft) {
    auto* label = new QLabel(parent);
    AppFonts::textDarkTheme().bodyLarge.withSize(pixelSize).withColor(Qt::white).applyTo(*label);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

qint64 wholeSeconds(media::Microseconds us) { return std::chrono::duration_cast<std::chrono::seconds>(us).count(); }

bool epoch(const QString& text, qint64* out) {
    bool ok = false;
    *out = text.trimmed().toLongLong(&ok);
    return ok;
}

}  // namespace

// The programme's progress: elapsed white, remaining white at 24 %; without a fraction a plain
// white line.
class ProgressLine : public QWidget {
public:
    explicit ProgressLine(QWidget* parent) : QWidget(parent) { setFixedHeight(3); }
    void setFraction(double fraction) {
        m_fraction = fraction;
        update();
    }
    double fraction() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (m_fraction < 0) {
            p.fillRect(rect(), Qt::white);
            return;
        }
        const int elapsed = qRound(width() * std::clamp(m_fraction, 0.0, 1.0));
        p.fillRect(QRect(0, 0, elapsed, height()), Qt::white);
        p.fillRect(QRect(elapsed, 0, width() - elapsed, height()), QColor(255, 255, 255, 61));
    }

private:
    double m_fraction = -1;
};

ChannelPlayerControlBar::ChannelPlayerControlBar(BarPlayer* player, ContentsType contentType,
                                                 ChannelModelPtr channel, ControlBarCallbacks callbacks,
                                                 NextScreenOpener onNextScreen, ControlBarServices services,
                                                 QWidget* parent)
    : ControlBar(player, contentType, std::move(services), parent), m_channel(std::move(channel)),
      m_onNextScreen(std::move(onNextScreen)) {
    callbacks.onShowList = nullptr;
    setCallbacks(std::move(callbacks));
    initState();
}

void ChannelPlayerControlBar::setChannel(ChannelModelPtr channel) {
    m_channel = std::move(channel);
    rebuild();
}

bool ChannelPlayerControlBar::onAir(const ProgramModel& program, qint64 now) {
    qint64 start = 0, stop = 0;
    return epoch(program.start, &start) && epoch(program.stop, &stop) && start < now && now < stop;
}

ChannelPlayerControlBar::Strip ChannelPlayerControlBar::liveStrip(const QList<ProgramModelPtr>& programs,
                                                                  qint64 now) {
    Strip strip;
    if (programs.isEmpty())
        return strip;
    qsizetype at = 0;
    for (qsizetype i = 0; i < programs.size(); ++i) {
        if (programs[i] && onAir(*programs[i], now)) {
            strip.current = programs[i];
            at = i;
            break;
        }
    }
    if (at + 1 < programs.size())
        strip.next = programs[at + 1];
    return strip;
}

ChannelPlayerControlBar::Strip ChannelPlayerControlBar::programStrip(const ProgramSelection& selection) {
    Strip strip;
    const int i = selection.selectedProgramIndex;
    if (i >= 0 && i < selection.programs.size()) {
        strip.current = selection.programs[i];
        if (i + 1 < selection.programs.size())
            strip.next = selection.programs[i + 1];
    }
    return strip;
}

QWidget* ChannelPlayerControlBar::topBar() { return makeTopBar(nullptr); }

QWidget* ChannelPlayerControlBar::middleBar() { return makeMiddleBar(); }

QWidget* ChannelPlayerControlBar::bottomBar() {
    auto* bar = new DimPanel(this);
    bar->setMouseTracking(true);
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(20, 10, 20, 10);
    column->setSpacing(6);

    // Channel line: logo and name.
    auto* info = new QHBoxLayout;
    m_logo = new ChannelLogo(bar);
    // The channel's name in the headline style, at most two lines.
    m_channelTitle = textLabel(bar, 28);
    AppFonts::textDarkTheme().headlineMedium.withColor(Qt::white).applyTo(*m_channelTitle);
    m_channelTitle->setWordWrap(true);
    m_channelTitle->setMaximumHeight(m_channelTitle->fontMetrics().lineSpacing() * 2 + 2);
    m_channelTitle->setWordWrap(true);
    m_channelTitle->setMaximumHeight(2 * m_channelTitle->fontMetrics().lineSpacing() + 4);
    info->addWidget(m_logo);
    info->addSpacing(10);
    info->addWidget(m_channelTitle, 1);
    column->addLayout(info);

    // Programme lines: on air at the left, the next at the right.
    auto makeLine = [bar](QLabel** text, QWidget** mark, bool isLeft) {
        auto* line = new QWidget(bar);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        *text = textLabel(line, 17, isLeft ? Qt::AlignLeft : Qt::AlignRight);
        *mark = new LiveMarkWidget(line);
        if (isLeft) {
            row->addWidget(*mark);
            row->addSpacing(5);
            row->addWidget(*text, 1);
        } else {
            row->addWidget(*text, 1);
            row->addSpacing(5);
            row->addWidget(*mark);
        }
        return line;
    };
    auto* programmes = new QHBoxLayout;
    m_leftLine = makeLine(&m_leftText, &m_leftMark, true);
    m_rightLine = makeLine(&m_rightText, &m_rightMark, false);
    programmes->addWidget(m_leftLine, 1);
    programmes->addSpacing(100);
    programmes->addWidget(m_rightLine, 1);
    column->addLayout(programmes);

    auto* mediaPlayer = qobject_cast<MediaBarPlayer*>(m_player.data());
    m_seek = new SeekBar(mediaPlayer ? mediaPlayer->player() : nullptr, bar);
    m_seek->setFixedHeight(20);
    m_seek->setVisible(!isLive());
    column->addWidget(m_seek);

    m_indicatorStack = new QStackedWidget(bar);
    {  // times of a programme
        auto* page = new QWidget(m_indicatorStack);
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(0, 0, 0, 0);
        m_position = textLabel(page, 20);
        m_duration = textLabel(page, 20, Qt::AlignRight);
        row->addWidget(m_position);
        row->addStretch(1);
        row->addWidget(m_duration);
        m_indicatorStack->addWidget(page);
    }
    {  // live mark and resolution over a white line
        auto* page = new QWidget(m_indicatorStack);
        auto* col = new QVBoxLayout(page);
        col->setContentsMargins(0, 0, 0, 0);
        auto* row = new QHBoxLayout;
        m_liveMark = new LiveMarkWidget(page);
        m_resolutionLabel = textLabel(page, 20);
        row->addWidget(m_liveMark);
        row->addWidget(m_resolutionLabel);
        row->addStretch(1);
        col->addLayout(row);
        col->addWidget(new ProgressLine(page));
        m_indicatorStack->addWidget(page);
    }
    {  // progress of the programme on air, its start and stop
        auto* page = new QWidget(m_indicatorStack);
        auto* col = new QVBoxLayout(page);
        col->setContentsMargins(0, 0, 0, 0);
        m_progress = new ProgressLine(page);
        col->addWidget(m_progress);
        auto* row = new QHBoxLayout;
        m_progStart = textLabel(page, 20);
        m_progStop = textLabel(page, 20, Qt::AlignRight);
        row->addWidget(m_progStart);
        row->addStretch(1);
        row->addWidget(m_progStop);
        col->addLayout(row);
        m_indicatorStack->addWidget(page);
    }
    {  // plain line
        auto* page = new QWidget(m_indicatorStack);
        auto* col = new QVBoxLayout(page);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(new ProgressLine(page));
        col->addStretch(1);
        m_indicatorStack->addWidget(page);
    }
    m_indicatorStack->setFixedHeight(36);
    column->addWidget(m_indicatorStack);

    auto* row = new QHBoxLayout;
    auto* left = new QHBoxLayout;
    const char* screens[4] = {"icon_catch_up.png", "icon_movie.png", "icon_series.png", "icon_search.png"};
    for (int i = 0; i < 4; ++i) {
        auto* b = BarButton::image(QString::fromLatin1(screens[i]), 40, bar);
        connect(b, &QAbstractButton::clicked, this, [this, i] { goNextScreen(i); });
        if (i)
            left->addSpacing(20);
        left->addWidget(b);
    }
    left->addStretch(1);

    auto* centre = new QHBoxLayout;
    auto* previous = BarButton::image(QStringLiteral("ic_previous.png"), 40, bar);
    connect(previous, &QAbstractButton::clicked, this, [this] { onSkip(false); });
    auto* repeat = BarButton::image(QStringLiteral("ic_repeate-music.png"), 40, bar);
    auto* next = BarButton::image(QStringLiteral("ic_next.png"), 40, bar);
    previous->setObjectName(QStringLiteral("previousButton"));
    next->setObjectName(QStringLiteral("nextButton"));
    connect(next, &QAbstractButton::clicked, this, [this] { onSkip(true); });
    centre->addStretch(1);
    for (QWidget* w : {static_cast<QWidget*>(previous), static_cast<QWidget*>(repeat), static_cast<QWidget*>(next)}) {
        centre->addWidget(w);
        centre->addStretch(1);
    }

    auto* right = new QHBoxLayout;
    m_heart = BarButton::glyph(kFavoriteBorder, 30, bar);
    connect(m_heart, &QAbstractButton::clicked, this, &ChannelPlayerControlBar::onLike);
    auto* subtitle = BarButton::image(QStringLiteral("ic_subtitle.png"), 40, bar);
    connect(subtitle, &QAbstractButton::clicked, this, &ChannelPlayerControlBar::setSubtitle);
    auto* audio = BarButton::image(QStringLiteral("ic_audio.png"), 40, bar);
    connect(audio, &QAbstractButton::clicked, this, &ChannelPlayerControlBar::setAutioTrack);
    auto* fullScreen = new FullScreenButton(bar, QIcon(Assets::silhouette(QStringLiteral("ic_resize.png"), 40,
                                                                          Qt::white)),
                                            40);
    fullScreen->setObjectName(QStringLiteral("fullScreenButton"));
    right->addStretch(1);
    right->addWidget(m_heart);
    right->addSpacing(20);
    right->addWidget(subtitle);
    right->addSpacing(20);
    right->addWidget(audio);
    right->addSpacing(20);
    right->addWidget(fullScreen);

    row->addLayout(left, 1);
    row->addLayout(centre, 1);
    row->addLayout(right, 1);
    column->addLayout(row);
    return bar;
}

void ChannelPlayerControlBar::takePrograms() {
    if (!isLive() || !m_channel)
        return;
    // Taken again when the channel's guide arrives after the channel (a skip plays before its
    // guide answers).
    if (!m_programChannel || m_programChannel->id != m_channel->id || m_programs != m_channel->programs) {
        m_programChannel = m_channel;
        m_programs = m_channel->programs;
    }
}

void ChannelPlayerControlBar::programInfo(QWidget* line, QLabel* text, QWidget* mark, const ProgramModelPtr& program,
                                          bool isLeft) {
    Q_UNUSED(isLeft);
    if (!program) {
        line->setVisible(false);
        return;
    }
    line->setVisible(true);
    text->setText(m_services.programTime(program->start) + QStringLiteral("   ") +
                  isolated(UtilRepository::decodeBase64(program->title)));
    mark->setVisible(onAir(*program, m_services.nowSeconds()));
}

void ChannelPlayerControlBar::channelInfoView() {
    m_currentProgram.reset();
    m_nextProgram.reset();
    if (isLive()) {
        const Strip strip = liveStrip(m_programs, m_services.nowSeconds());
        m_currentProgram = strip.current;
        m_nextProgram = strip.next;
    } else {
        const Strip strip = programStrip(m_services.programSelection());
        m_currentProgram = strip.current;
        m_nextProgram = strip.next;
    }
    m_channelTitle->setText(m_channel ? m_channel->title : QString());
    m_logo->setUrl(m_channel ? m_channel->icon : QString());
    programInfo(m_leftLine, m_leftText, m_leftMark, m_currentProgram, true);
    programInfo(m_rightLine, m_rightText, m_rightMark, m_nextProgram, false);
}

void ChannelPlayerControlBar::indicatorView() {
    const qint64 now = m_services.nowSeconds();
    if (!m_programChannel) {
        const media::PlayerState s = m_player ? m_player->state() : media::PlayerState{};
        m_position->setText(UtilRepository::getTimeStrFromSeconds(wholeSeconds(s.position)));
        m_duration->setText(UtilRepository::getTimeStrFromSeconds(wholeSeconds(s.duration)));
        m_indicator = Indicator::times;
        m_indicatorStack->setCurrentIndex(0);
        return;
    }
    if (!m_currentProgram) {
        m_resolutionLabel->setText(m_resolution);
        m_resolutionLabel->setVisible(!m_resolution.isEmpty());
        m_indicator = Indicator::liveMark;
        m_indicatorStack->setCurrentIndex(1);
        return;
    }
    qint64 start = 0, stop = 0;
    if (epoch(m_currentProgram->start, &start) && epoch(m_currentProgram->stop, &stop) && start <= now &&
        now <= stop) {
        m_progress->setFraction(stop > start ? double(now - start) / double(stop - start) : 1.0);
        m_progStart->setText(m_services.programTime(m_currentProgram->start));
        m_progStop->setText(m_services.programTime(m_currentProgram->stop));
        m_indicator = Indicator::progress;
        m_indicatorStack->setCurrentIndex(2);
        return;
    }
    m_indicator = Indicator::plainLine;
    m_indicatorStack->setCurrentIndex(3);
}

void ChannelPlayerControlBar::refreshParts() {
    if (!m_channelTitle)
        return;
    takePrograms();
    const media::PlayerState s = m_player ? m_player->state() : media::PlayerState{};
    m_resolution = s.width && s.height && *s.width > 0 && *s.height > 0
                       ? QString::number(*s.width) + QStringLiteral(" x ") + QString::number(*s.height)
                       : QString();
    channelInfoView();
    indicatorView();
    m_liked = m_channel && m_services.isFavorite(ContentsType::channel, m_channel->id);
    m_heart->setGlyph(m_liked ? kFavorite : kFavoriteBorder, m_liked ? kRed : QColor(Qt::white));
    refreshVolume();
}

QString ChannelPlayerControlBar::leftLineText() const {
    return !m_leftLine->isHidden() ? m_leftText->text() : QString();
}

QString ChannelPlayerControlBar::rightLineText() const {
    return !m_rightLine->isHidden() ? m_rightText->text() : QString();
}

bool ChannelPlayerControlBar::leftLineLive() const { return !m_leftLine->isHidden() && !m_leftMark->isHidden(); }

bool ChannelPlayerControlBar::rightLineLive() const { return !m_rightLine->isHidden() && !m_rightMark->isHidden(); }

void ChannelPlayerControlBar::onLike() {
    if (!m_channel)
        return;
    m_liked = !m_liked;
    m_services.liked(ContentsType::channel, m_channel->id, m_liked);
    rebuild();
}

void ChannelPlayerControlBar::goNextScreen(int index) {
    if (!m_onNextScreen)
        return;
    QPointer<ChannelPlayerControlBar> self(this);
    const bool opened = m_onNextScreen(index, [self] {
        if (!self)
            return;
        if (self->m_player)
            self->m_player->play();
        self->restartMachine();
        self->rebuild();
    });
    if (!opened)
        return;
    if (m_player)
        m_player->pause();
    setStopped(true);
    rebuild();
}

void ChannelPlayerControlBar::onCompleted() {
    if (isLive())
        return;
    setStopped(true);
    rebuild();
}

}  // namespace vexaro
