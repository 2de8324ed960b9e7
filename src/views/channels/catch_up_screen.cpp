/*
 * Lists a channel's programme guide by day and opens archived programmes in a player page. The
 * constructor builds the day column and the programme column under a spinner, then loadProgram
 * fetches the guide once; its answer fills the day model, picks today, fills the programme model
 * and hands the day's programmes to the content holder. The holder's later states come back
 * through build, which keeps the programme list's selection in step with the holder's index. Keys,
 * clicks and the holder all move the selection through selectDay and selectProgram, which also
 * pass the keyboard on through the delayed focus helper.
 */
#include "views/channels/catch_up_screen.h"

#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_bloc.h"
#include "l10n/app_localizations.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_registry.h"
#include "shared/kit/delayed_focus.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/kit/route_stack.h"
#include "shared/theme/texts.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/small_views.h"
#include "views/channels/channel_player.h"
#include "views/channels/widgets/catch_up_items.h"
#include "views/channels/widgets/catch_up_logic.h"
#include "views/channels/widgets/channel_list_model.h"
#include "views/widgets/player/channel_player_control_bar.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace vexaro {

namespace {

constexpr int kLogoSide = 60;
// A QRgb with its alpha in the top byte; fromRgba keeps that alpha when the rule is painted.
constexpr QRgb kRule = 0x33FFFFFF;

// The channel's logo in the head: the network picture fitted into 60 x 60, nothing while it
// loads and when it fails.
class CatchUpLogo : public QWidget {
public:
    CatchUpLogo(QString url, QWidget* parent)
        : QWidget(parent), m_url(std::move(url)), m_cache(new live::ChannelLogoCache(this)) {
        setFixedSize(kLogoSide, kLogoSide);
        // qOverload picks the argument-less update(); every loaded signal repaints, whichever
        // address it was for.
        connect(m_cache, &live::ChannelLogoCache::loaded, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QPixmap logo = m_cache->logo(m_url);
        // A null pixmap, while loading or after a failure, paints nothing.
        if (logo.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QSizeF shown = logo.size();
        // Example: a 120 x 60 logo scales to 60 x 30 and is centred, leaving 15 px above and
        // below.
        shown.scale(size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), shown);
        target.moveCenter(QRectF(rect()).center());
        p.drawPixmap(target, logo, QRectF(logo.rect()));
    }

private:
    QString m_url;
    live::ChannelLogoCache* m_cache;
};

// The thin line at the right edge of the day column.
class RuledColumn : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Only the rightmost one-pixel column is painted; nothing else.
        p.fillRect(QRect(width() - 1, 0, 1, height()), QColor::fromRgba(kRule));
    }
};

// Seconds since the epoch, the unit handed to todayIndex and dayPrograms.
qint64 nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

}  // namespace

// Each member is filled only when empty, so services the caller passes win. If the default locator
// has no ContentBloc or the registry no ContentRepository, that member stays empty: the screen
// then sends no holder updates, or finishes at once with an empty guide.
void CatchUpServices::fillDefaults() {
    if (!bloc)
        if (BlocLocator* locator = BlocLocator::defaultLocator())
            bloc = locator->find<ContentBloc>();
    if (!util)
        util = UtilRepository::instance();
    if (!guide)
        if (ContentRepository* content = ServiceRegistry::instance().find<ContentRepository>())
            guide = [content](QString id) { return content->getPrograms(std::move(id)); };
}

CatchUpScreen::CatchUpScreen(ChannelModelPtr channel, CatchUpServices services, QWidget* parent)
    : kit::Screen(parent), m_channel(std::move(channel)), m_services(std::move(services)) {
    // Must come before m_services.util is handed to the programme model below.
    m_services.fillDefaults();
    setObjectName(QStringLiteral("catchUpScreen"));
    m_focus = new kit::DelayedFocus(this);
    const TextTheme& theme = AppFonts::textDarkTheme();

    auto* content = new QWidget;
    auto* stack = new QStackedLayout(content);
    // StackAll keeps the columns and the spinner both visible with the current one raised, so
    // hiding the spinner later reveals the columns.
    stack->setStackingMode(QStackedLayout::StackAll);
    auto* columns = new QWidget(content);
    auto* row = new QHBoxLayout(columns);
    row->setContentsMargins(10, 0, 10, 10);
    row->setSpacing(15);

    // Days.
    auto* left = new RuledColumn(columns);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 10, 10, 0);
    leftLayout->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(5);
    m_back = new BackBtn(QStringLiteral("Back"), left);
    m_back->setObjectName(QStringLiteral("backButton"));
    connect(m_back, &QAbstractButton::clicked, this, &CatchUpScreen::goBack);
    m_title = new QLabel(left);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    theme.bodyLarge.withSize(30).withWeight(800).applyTo(*m_title);
    // Caps the title at two lines plus 4 px.
    m_title->setMaximumHeight(m_title->fontMetrics().lineSpacing() * 2 + 4);
    header->addWidget(m_back, 0, Qt::AlignTop);
    header->addWidget(m_title, 1);
    leftLayout->addLayout(header);
    m_dayView = new kit::LazyListView(left);
    m_dayView->setObjectName(QStringLiteral("dayList"));
    m_dayView->setItemSize(QSize(0, 60));
    m_dayModel = new catchup::DayListModel(this);
    m_dayView->setModel(m_dayModel);
    m_dayView->setItemDelegate(new catchup::CatchUpDayItem(m_dayView));
    leftLayout->addWidget(m_dayView, 1);
    connect(m_dayView, &kit::LazyListView::rowActivated, this, &CatchUpScreen::selectDay);

    // Programmes.
    auto* right = new QWidget(columns);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 10, 0, 0);
    rightLayout->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(15);
    m_logo = new CatchUpLogo(m_channel ? m_channel->icon : QString(), right);
    m_channelTitle = new QLabel(m_channel ? m_channel->title : QString(), right);
    m_channelTitle->setObjectName(QStringLiteral("channelTitle"));
    m_channelTitle->setTextFormat(Qt::PlainText);
    theme.titleLarge.withSize(24).applyTo(*m_channelTitle);
    head->addWidget(m_logo);
    head->addWidget(m_channelTitle, 1);
    rightLayout->addLayout(head);
    m_programView = new kit::LazyListView(right);
    m_programView->setObjectName(QStringLiteral("programList"));
    m_programView->setItemSize(QSize(0, catchup::CatchUpProgramItem::kRowHeight));
    m_programModel = new catchup::ProgramListModel(m_services.util, this);
    m_programView->setModel(m_programModel);
    m_programView->setItemDelegate(new catchup::CatchUpProgramItem(m_programView));
    // In place of the lists when the channel's guide has no programme at all (an M3U channel,
    // a channel without guide, a failed request).
    m_noArchive = new QLabel(right);
    m_noArchive->setObjectName(QStringLiteral("noArchiveMessage"));
    m_noArchive->setTextFormat(Qt::PlainText);
    m_noArchive->setAlignment(Qt::AlignCenter);
    theme.bodyLarge.withSize(20).applyTo(*m_noArchive);
    m_noArchive->hide();
    rightLayout->addWidget(m_noArchive);
    rightLayout->addWidget(m_programView, 1);
    connect(m_programView, &kit::LazyListView::rowActivated, this, &CatchUpScreen::onClickProgram);

    row->addWidget(left, 1);
    row->addWidget(right, 3);

    m_spinner = new LoadingWidget(80, content);
    stack->addWidget(columns);
    stack->addWidget(m_spinner);
    stack->setCurrentWidget(m_spinner);

    auto* frame = new BackgroundWidget(content, false, true, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    UtilRepository::setScrollBehavior(content);

    setKeyHandler([this](const kit::KeyPress& key) { handleKeyboard(key); });
    retranslate();
    if (m_services.bloc)
        m_services.bloc->listen(this, [this](const ContentState& state) { build(state); });
    // Loading starts at construction; the spinner stays until the guide answers.
    loadProgram();
}

CatchUpScreen::~CatchUpScreen() = default;

QCoro::Task<> CatchUpScreen::openFrom(QWidget* from, ChannelModelPtr channel,
                                      CatchUpServices services) {
    QWidget* w = from;
    while (w && !qobject_cast<kit::Screen*>(w))
        w = w->parentWidget();
    // A null channel, or a screen outside any route stack, also opens nothing.
    auto* screen = qobject_cast<kit::Screen*>(w);
    // Only from the top route: a second click while the screen is on its way opens nothing.
    if (!screen || !channel || !screen->routeStack() || screen->routeStack()->top() != screen)
        co_return;
    co_await screen->push(new CatchUpScreen(std::move(channel), std::move(services)));
}

void CatchUpScreen::retranslate() {
    if (const AppLocalizations* l = AppLocalizations::of(this)) {
        m_title->setText(l->catch_up());
        m_noArchive->setText(l->no_archive());
    }
    m_dayView->viewport()->update();
}

bool CatchUpScreen::showsNoArchive() const { return m_noArchive->isVisibleTo(this); }

// True only until the guide has answered, whatever the spinner's visibility.
bool CatchUpScreen::showsLoading() const { return m_spinner->isVisibleTo(this) && !m_loaded; }

// ----- loading -------------------------------------------------------------------------------

void CatchUpScreen::loadProgram() {
    // One fetch per screen: a call during the request or after the answer does nothing.
    if (m_loaded || m_loading)
        return;
    m_loading = true;
    QPointer<CatchUpScreen> self(this);
    // Runs either at once (no channel or no guide) or when the request answers; the QPointer
    // covers a screen destroyed in between.
    auto finish = [self](ProgramGuide guide) {
        if (!self)
            return;
        self->m_loading = false;
        self->m_loaded = true;
        self->m_programs = guide.programs;
        self->m_currentProgram = guide.currentProgram;
        self->m_days = catchup::guideDays(self->m_programs);
        const qint64 now = nowSeconds();
        self->m_selectedDay = catchup::todayIndex(self->m_days, now);
        self->m_dayModel->setDays(self->m_days);
        // With no days, row -1 and an empty programme list are used, so the day index is never
        // read.
        self->m_dayModel->setSelectedRow(self->m_days.isEmpty() ? -1 : self->m_selectedDay);
        self->setDayPrograms(
            self->m_days.isEmpty()
                ? QList<ProgramModelPtr>{}
                : catchup::dayPrograms(self->m_programs, self->m_days[self->m_selectedDay], now));
        if (self->m_services.bloc)
            self->m_services.bloc->updatePrograms(self->m_dayPrograms);
        self->m_spinner->hide();
        self->m_noArchive->setVisible(self->m_days.isEmpty());
        // The days take the keyboard as they appear, today framed.
        if (!self->m_days.isEmpty()) {
            QPointer<kit::LazyListView> days(self->m_dayView);
            const int today = self->m_selectedDay;
            // The row is set only once the focus lands; the QPointer covers a list destroyed by
            // then.
            self->m_focus->focus(self->m_dayView, [days, today] {
                if (days)
                    days->setCurrentRow(today);
            });
        }
        // Example: today at index 7 (index greater than 4) scrolls to row 4 over 100 ms, leaving
        // three days above it; index 4 or less does not scroll.
        QTimer::singleShot(100, self.data(), [self] {
            if (self && self->m_selectedDay > 4)
                self->m_dayView->animateScrollToRow(self->m_selectedDay - 3, 100);
        });
    };
    if (!m_channel || !m_services.guide) {
        // An empty guide leaves m_days empty, which shows the no-archive message.
        finish(ProgramGuide{});
        return;
    }
    // The guide call always answers (an empty guide on any failure).
    QCoro::connect(m_services.guide(m_channel->id), this, finish);
}

void CatchUpScreen::setDayPrograms(QList<ProgramModelPtr> programs) {
    m_dayPrograms = std::move(programs);
    // A new day's list drops the programme selection; the current programme's id lets the model
    // mark the one on air.
    m_selectedProgram = -1;
    m_programModel->setPrograms(m_dayPrograms, m_currentProgram ? m_currentProgram->id : QString());
    m_programModel->setSelectedRow(-1);
}

void CatchUpScreen::build(const ContentState& state) {
    // The holder's index counts only while it names one of this day's programmes.
    const int index = state.selectedProgramIndex;
    // Example: index 5 on a day with three programmes gives -1, clearing the selection.
    m_selectedProgram = index >= 0 && index < m_dayPrograms.size() ? index : -1;
    m_programModel->setSelectedRow(m_selectedProgram);
    // The programme player moves the selection: the list's current row (its keyboard frame)
    // follows, so one row is framed when the screen comes back.
    if (m_selectedProgram >= 0 && m_programView->currentRow() != m_selectedProgram) {
        m_programView->setCurrentRow(m_selectedProgram);
        m_programView->scrollToRow(m_selectedProgram);
    }
}

// ----- selection -----------------------------------------------------------------------------

void CatchUpScreen::selectDay(int index) {
    // Also ignores every index while the guide has no day.
    if (index < 0 || index >= m_days.size())
        return;
    // The programme list is replaced first, so the holder below receives the new day's list.
    setDayPrograms(catchup::dayPrograms(m_programs, m_days[index], nowSeconds()));
    m_selectedDay = index;
    m_focusInDays = true;
    m_dayModel->setSelectedRow(index);
    // The programme list scrolls back to its first row for the new day.
    m_programView->animateScrollToRow(0, 300);
    if (m_services.bloc)
        m_services.bloc->updatePrograms(m_dayPrograms);
    QPointer<kit::LazyListView> days(m_dayView);
    m_focus->focus(m_dayView, [days, index] {
        if (days)
            days->setCurrentRow(index);
    });
}

// Unlike a day change, the programme list stays as it is; only the selection and the keyboard
// move.
void CatchUpScreen::selectProgram(int index) {
    if (index < 0 || index >= m_dayPrograms.size())
        return;
    // The holder's state comes back through build, which leaves the list alone when its row
    // already matches.
    if (m_services.bloc)
        m_services.bloc->selectProgram(index);
    m_focusInDays = false;
    m_selectedProgram = index;
    m_programModel->setSelectedRow(index);
    QPointer<kit::LazyListView> programs(m_programView);
    m_focus->focus(m_programView, [programs, index] {
        if (programs) {
            programs->setCurrentRow(index);
            programs->scrollToRow(index);
        }
    });
}

void CatchUpScreen::onClickProgram(int index) {
    if (index < 0 || index >= m_dayPrograms.size())
        return;
    if (m_services.bloc)
        m_services.bloc->selectProgram(index);
    // The player reads the holder's programme index when it builds: it is set first.
    QPointer<CatchUpScreen> self(this);
    const ProgramModelPtr program = m_dayPrograms[index];
    // When the 50 ms pass, the row must still hold the same programme, so a day change in between
    // opens nothing.
    QTimer::singleShot(50, this, [self, index, program] {
        if (!self || index >= self->m_dayPrograms.size() || self->m_dayPrograms[index] != program)
            return;
        self->openProgram(index);
    });
}

void CatchUpScreen::openProgram(int index) {
    const ProgramModelPtr& program = m_dayPrograms[index];
    // A programme without an archive shows a toast instead, through the injected one when given.
    if (!program->hasArchive) {
        if (m_services.playback.toast)
            m_services.playback.toast(this, QString::fromLatin1(kNoArchiveToast));
        else
            UtilRepository::showToast(this, QString::fromLatin1(kNoArchiveToast));
        return;
    }
    ChannelPlayer::Params params;
    params.player = nullptr;  // its own, disposed when it is left
    params.contentType = ContentsType::program;
    params.channel = m_channel;
    params.active = true;
    params.disposeOnExit = true;
    params.preview = false;
    params.autoPlay = true;
    const PlaybackServices playback = m_services.playback;
    // The page is built by the lambda only when the push runs; the push's result is ignored.
    QCoro::connect(m_push.push(this,
                               [params, playback]() -> kit::Screen* {
                                   auto* page = new ChannelPlayerPage(params, playback);
                                   page->setObjectName(QStringLiteral("catchUpPlayerPage"));
                                   return page;
                               }),
                   this, [](const std::optional<QVariant>&) {});
    // The stack gives the keyboard to the pushed page itself, which has no listener of its own:
    // the bar takes it, so that Escape and the bar's keys reach it.
    if (auto* page =
            routeStack() ? qobject_cast<ChannelPlayerPage*>(routeStack()->top()) : nullptr) {
        QWidget* bar = page->channelPlayer()->controlBar();
        (bar ? bar : static_cast<QWidget*>(page->channelPlayer()))->setFocus(Qt::OtherFocusReason);
    }
}

void CatchUpScreen::goBack() {
    // m_leaving is set only when leave() succeeds, so repeated Back or Escape presses during the
    // pop call it once, while a refused leave can be tried again.
    if (m_leaving)
        return;
    if (leave())
        m_leaving = true;
}

// ----- keys ----------------------------------------------------------------------------------

void CatchUpScreen::handleKeyboard(const kit::KeyPress& key) {
    namespace hid = kit::hid;
    if (key.is(hid::kEscape)) {
        goBack();
        return;
    }
    // Until the guide has answered, only Escape acts.
    if (!m_loaded)
        return;
    // Both lambdas enter a column at its selection, or at row 0 when there is none.
    const auto toPrograms = [this] {
        selectProgram(m_selectedProgram < 0 ? 0 : m_selectedProgram);
    };
    const auto toDays = [this] { selectDay(m_selectedDay < 0 ? 0 : m_selectedDay); };
    if (key.is(hid::kDown)) {
        if (m_focusInDays) {
            // With no day selected, Down goes to row 0; on the last day it stops.
            const int i = m_selectedDay < 0 ? 0 : m_selectedDay + 1;
            if (i < m_days.size())
                selectDay(i);
        } else if (m_selectedProgram + 1 < m_dayPrograms.size()) {
            // With no programme selected (-1), Down selects row 0, since -1 + 1 = 0.
            selectProgram(m_selectedProgram + 1);
        }
    } else if (key.is(hid::kUp)) {
        if (m_focusInDays) {
            // With no day selected, Up also goes to row 0 rather than -1.
            const int i = m_selectedDay < 0 ? 0 : m_selectedDay - 1;
            if (i >= 0)
                selectDay(i);
        } else if (m_selectedProgram - 1 >= 0) {
            selectProgram(m_selectedProgram - 1);
        }
    } else if (key.is(hid::kLeft)) {
        toDays();
    } else if (key.is(hid::kRight)) {
        toPrograms();
    } else if (key.is(hid::kTab)) {
        if (m_focusInDays)
            toPrograms();
        else
            toDays();
    } else if (key.is(hid::kEnter)) {
        // Enter takes the same path as a click, including the 50 ms delay.
        if (m_selectedProgram >= 0)
            onClickProgram(m_selectedProgram);
    }
}

}  // namespace vexaro
