// The start-up sequence and the shell in one program, as the app runs them, for the window tests:
// it reports what the shell shows on standard output, one line each, and takes commands on
// standard input:
//   key NAME          a key-down and key-up (down, up, left, right, tab, enter, escape) at the focus
//   click NAME        clicks the visible button with that object name
//   shot PATH         saves the window as a PNG picture
//   close             closes the window, as its close button does
//   pointer away      moves the pointer onto the window's footer corner, over no tile
//   pointer NAME      moves the pointer onto the middle of the visible widget with that name
//   tap NAME          clicks the button with that object name even while its controls are hidden
//   state             prints "state marked=N focused=N top=NAME dialogs=N lang=CODE update=0|1
//                     active=0|1 focus=NAME" (active: the window is the active one; focus: the
//                     object name of the focused widget or its nearest named ancestor, "none")
//   type NAME TEXT    types TEXT into the visible text field (or PIN field) with that object name
//   text NAME         prints "text NAME=..." of a visible label, field, tile or clock with that name
//                     (a PIN field prints its valid flag); "toast" the last toast, "toastShown"
//                     the toast on the window now ("(none)", or what covers it), "hub" the top
//                     hub's page (live, movies, series), "catalogue" "loading" or the loaded
//                     counts "channels,movies,series", "livePage" "loading" or where the live
//                     page's selection is ("categories"/"channels" ROW ROW), "gridPage" as much
//                     of the movies or series page ("categories"/"grid"), "live" the live
//                     page's categories joined with "|", "gridCategories" the movies or series
//                     page's, "channels" its channels, "volume"
//                     the volume of the player under the focused control bar, "dialog" what
//                     the top dialog shows: "checks=" its check rows' marks (1/0), "ticked=" a
//                     tick list's ticked ids, then each named switch ("on"/"off"), slider (its value) and text field
//   core KEY, box KEY prints "text KEY=VALUE" from the core box or the selected playlist's box
//   row VIEW N        prints "text VIEW N=X,Y", the centre on the screen of row N of the visible
//                     list VIEW, once brought into view ("(missing)" for none)
//   where NAME        prints "text NAME=X,Y,W,H", the place in the window of the visible widget
//                     with that object name ("(missing)" for none)
#include "app_main.h"

#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_bloc.h"
#include "shared/config/app_teardown.h"
#include "shared/config/process_exit.h"
#include "shared/config/service_registry.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/kit/overlay_host.h"
#include "shared/kit/route_stack.h"
#include "shared/utils/app_constants.h"
#include "shared/widgets/icon_btn.h"
#include "views/app/my_app.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/inputs.h"
#include "shared/widgets/marquee_label.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/small_views.h"
#include "views/channels/channels_screen.h"
#include "views/contents/content_screen.h"
#include "views/contents_screen/contents_screen.h"
#include "views/widgets/player/channel_player_control_bar.h"
#include "views/widgets/player/control_bar.h"
#include "views/home_screen/home_screen.h"
#include "views/setting/setting_screen.h"
#include "views/setting/widgets/check_list.h"
#include "views/setting/widgets/setting_rows.h"
#include "views/splash_screen/splash_screen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QTest>
#include <QSlider>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

using vexaro::views::MyApp;

void say(const QString& line) {
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

QString topName(MyApp& app) {
    vexaro::kit::Screen* top = app.routes()->top();
    if (qobject_cast<vexaro::views::HomeScreen*>(top))
        return QStringLiteral("home");
    if (qobject_cast<vexaro::views::SplashScreen*>(top))
        return QStringLiteral("splash");
    if (qobject_cast<vexaro::views::SettingScreen*>(top))
        return QStringLiteral("setting");
    if (qobject_cast<vexaro::ContentsScreen*>(top))
        return QStringLiteral("contents");
    // Other screens by their object name ("replyScreen", "catchUpScreen", ...).
    if (top && !top->objectName().isEmpty())
        return top->objectName();
    return QStringLiteral("other");
}

template <typename T>
T* visible(MyApp& app, const QString& name) {
    for (T* w : app.window()->findChildren<T*>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

QString textOf(MyApp& app, const QString& name) {
    using namespace vexaro;
    if (name == QLatin1String("toast"))
        return UtilRepository::lastToastText();
    if (name == QLatin1String("toastShown")) {
        // The toast on the window now, drawn above everything else there ("(none)" without one).
        QWidget* toast = app.overlays()->currentToast();
        if (!toast || !toast->isVisible() || toast->visibleRegion().isEmpty())
            return QStringLiteral("(none)");
        const QObjectList& siblings = toast->parentWidget()->children();
        for (qsizetype i = siblings.indexOf(toast) + 1; i < siblings.size(); ++i) {
            auto* above = qobject_cast<QWidget*>(siblings[i]);
            if (above && above->isVisible() && above->geometry().intersects(toast->geometry()))
                return QStringLiteral("(covered by %1)")
                    .arg(QString::fromLatin1(above->metaObject()->className()));
        }
        return UtilRepository::lastToastText();
    }
    if (name == QLatin1String("catalogue")) {
        // "loading", or the counts of the loaded catalogue: channels, movies, series.
        auto* bloc = app.locator().find<ContentBloc>();
        if (!bloc)
            return QStringLiteral("(none)");
        const ContentState& state = bloc->state();
        if (state.status == ContentProcessStatus::LOADING ||
            state.status == ContentProcessStatus::INIT)
            return QStringLiteral("loading");
        return QStringLiteral("%1,%2,%3")
            .arg(state.channels.size())
            .arg(state.movies.size())
            .arg(state.series.size());
    }
    if (name == QLatin1String("hub")) {
        // The page the top hub shows.
        auto* hub = qobject_cast<ContentsScreen*>(app.routes()->top());
        if (!hub)
            return QStringLiteral("(none)");
        switch (hub->contentType()) {
        case ContentsType::channel: return QStringLiteral("live");
        case ContentsType::movie: return QStringLiteral("movies");
        case ContentsType::series: return QStringLiteral("series");
        default: return QStringLiteral("other");
        }
    }
    if (name == QLatin1String("livePage")) {
        // "loading", or where the live page's selection stands: "categories" or "channels",
        // then the selected category's and channel's rows.
        auto* page = visible<ChannelsScreen>(app, QString());
        if (!page)
            return QStringLiteral("(none)");
        if (page->showsLoading())
            return QStringLiteral("loading");
        return QStringLiteral("%1 %2 %3")
            .arg(page->inCategories() ? QStringLiteral("categories") : QStringLiteral("channels"))
            .arg(page->categoryIndex())
            .arg(page->channelIndex());
    }
    if (name == QLatin1String("gridPage")) {
        // As "livePage" for the movies or series page: "categories" or "grid", then the rows.
        auto* page = visible<ContentScreen>(app, QString());
        if (!page)
            return QStringLiteral("(none)");
        if (page->showsLoading())
            return QStringLiteral("loading");
        return QStringLiteral("%1 %2 %3")
            .arg(page->inCategories() ? QStringLiteral("categories") : QStringLiteral("grid"))
            .arg(page->categoryIndex())
            .arg(page->tileIndex());
    }
    if (name == QLatin1String("live")) {
        QStringList titles;
        if (auto* page = visible<ChannelsScreen>(app, QString()))
            for (const auto& c : page->shownCategories())
                titles << c->title;
        return titles.join(u'|');
    }
    if (name == QLatin1String("gridCategories")) {
        QStringList titles;
        if (auto* page = visible<ContentScreen>(app, QString()))
            for (const auto& c : page->shownCategories())
                titles << c->title;
        return titles.join(u'|');
    }
    if (name == QLatin1String("channels")) {
        QStringList titles;
        if (auto* page = visible<ChannelsScreen>(app, QString()))
            for (int i = 0; i < page->shownChannelCount(); ++i)
                titles << page->shownChannel(i)->title;
        return titles.join(u'|');
    }
    if (name == QLatin1String("barProgram") || name == QLatin1String("barChannel")) {
        // The live bar of the full window (hidden controls too): its programme on air, its channel.
        for (ChannelPlayerControlBar* bar :
             app.window()->findChildren<ChannelPlayerControlBar*>()) {
            if (!bar->isVisible() || bar->isSmall())
                continue;
            if (name == QLatin1String("barChannel"))
                return bar->channel() ? bar->channel()->title : QString();
            return bar->currentProgram()
                       ? UtilRepository::decodeBase64(bar->currentProgram()->title)
                       : QString();
        }
        return QStringLiteral("(no bar)");
    }
    if (name == QLatin1String("dialog")) {
        kit::Overlay* top = app.overlays()->top();
        QWidget* content = top ? top->content() : nullptr;
        if (!content)
            return QStringLiteral("(no dialog)");
        QString marks;
        for (CheckItem* item : content->findChildren<CheckItem*>())
            marks += item->checkedMark() ? u'1' : u'0';
        QList<CheckListDialog*> lists = content->findChildren<CheckListDialog*>();
        if (auto* self = qobject_cast<CheckListDialog*>(content))
            lists << self;
        QStringList parts{QStringLiteral("checks=") + marks};
        for (CheckListDialog* list : lists)
            parts << QStringLiteral("ticked=") + list->ticks().joined();
        for (QWidget* w : content->findChildren<QWidget*>()) {
            if (w->objectName().isEmpty())
                continue;
            if (auto* on = qobject_cast<SwitchButton*>(w))
                parts << w->objectName() +
                             (on->isChecked() ? QStringLiteral("=on") : QStringLiteral("=off"));
            else if (auto* slider = qobject_cast<QSlider*>(w))
                parts << w->objectName() + u'=' + QString::number(slider->value());
            else if (auto* field = qobject_cast<NormalInputWidget*>(w))
                parts << w->objectName() + u'=' + field->lineEdit()->text();
        }
        return parts.join(u' ');
    }
    if (name == QLatin1String("volume")) {
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (auto* bar = qobject_cast<ControlBar*>(w))
                return bar->player() ? QString::number(bar->player()->state().volume)
                                     : QStringLiteral("(none)");
        return QStringLiteral("(no bar)");
    }
    if (auto* pin = visible<LockInputWidget>(app, name))
        return pin->valid() ? QStringLiteral("valid") : QStringLiteral("invalid");
    if (auto* tile = visible<IconBtn>(app, name))
        return tile->labelView()->text();
    if (auto* clock = visible<TimeCounter>(app, name == QLatin1String("clock") ? QString() : name))
        return clock->timeText();
    if (auto* label = visible<QLabel>(app, name))
        return label->text();
    if (auto* edit = visible<QLineEdit>(app, name))
        return edit->text();
    if (visible<QWidget>(app, name))
        return QStringLiteral("(shown)");
    return QStringLiteral("(missing)");
}

void command(MyApp& app, const QString& line) {
    const QString verb = line.section(u' ', 0, 0);
    const QString arg = line.section(u' ', 1);
    if (verb == QLatin1String("key")) {
        static const QHash<QString, int> keys = {
            {"down", Qt::Key_Down},     {"up", Qt::Key_Up},       {"left", Qt::Key_Left},
            {"right", Qt::Key_Right},   {"tab", Qt::Key_Tab},     {"enter", Qt::Key_Return},
            {"escape", Qt::Key_Escape}, {"space", Qt::Key_Space},
        };
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : app.window();
        QKeyEvent down(QEvent::KeyPress, keys.value(arg), Qt::NoModifier);
        QApplication::sendEvent(to, &down);
        QKeyEvent up(QEvent::KeyRelease, keys.value(arg), Qt::NoModifier);
        QApplication::sendEvent(to, &up);
        say(QStringLiteral("done ") + line);
    } else if (verb == QLatin1String("click")) {
        for (QAbstractButton* button : app.window()->findChildren<QAbstractButton*>(arg)) {
            if (button->isVisible()) {
                button->click();
                say(QStringLiteral("done ") + line);
                return;
            }
        }
        say(QStringLiteral("missing ") + arg);
    } else if (verb == QLatin1String("tap")) {
        // The one of a shown control bar (a preview's bar may stand behind the full window).
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* button : app.window()->findChildren<QAbstractButton*>(arg)) {
            QWidget* w = button;
            while (w && !qobject_cast<vexaro::ControlBar*>(w))
                w = w->parentWidget();
            if (button->isVisible() ||
                (w && w->isVisible() && !static_cast<vexaro::ControlBar*>(w)->isSmall())) {
                chosen = button;
                break;
            }
        }
        if (!chosen) {
            say(QStringLiteral("missing ") + arg);
            return;
        }
        chosen->click();
        say(QStringLiteral("done ") + line);
    } else if (verb == QLatin1String("type")) {
        const QString name = arg.section(u' ', 0, 0);
        const QString text = arg.section(u' ', 1);
        QLineEdit* edit = nullptr;
        if (auto* pin = visible<vexaro::LockInputWidget>(app, name))
            edit = pin->lineEdit();
        else if (auto* field = visible<vexaro::NormalInputWidget>(app, name))
            edit = field->lineEdit();
        else
            edit = visible<QLineEdit>(app, name);
        if (!edit) {
            say(QStringLiteral("missing ") + name);
            return;
        }
        edit->setFocus();
        QTest::keyClicks(edit, text);
        say(QStringLiteral("done ") + line);
    } else if (verb == QLatin1String("text")) {
        say(QStringLiteral("text %1=%2").arg(arg, textOf(app, arg)));
    } else if (verb == QLatin1String("core") || verb == QLatin1String("box")) {
        auto& storage = vexaro::ServiceRegistry::instance().get<vexaro::StorageRepository>();
        say(QStringLiteral("text %1=%2")
                .arg(arg, verb == QLatin1String("core") ? storage.getCoreData(arg)
                                                        : storage.getStringData(arg)));
    } else if (verb == QLatin1String("where")) {
        QWidget* w = visible<QWidget>(app, arg);
        const QRect r = w ? QRect(w->mapTo(app.window(), QPoint(0, 0)), w->size()) : QRect();
        say(QStringLiteral("text %1=%2")
                .arg(arg, w ? QStringLiteral("%1,%2,%3,%4")
                                  .arg(r.x())
                                  .arg(r.y())
                                  .arg(r.width())
                                  .arg(r.height())
                            : QStringLiteral("(missing)")));
    } else if (verb == QLatin1String("row")) {
        // "row VIEW N": row N of a visible list brought into view, and its centre on the screen.
        const QString name = arg.section(u' ', 0, 0);
        const int row = arg.section(u' ', 1).toInt();
        auto* view = visible<vexaro::kit::LazyListView>(app, name);
        const QModelIndex index =
            view && view->model() ? view->model()->index(row, 0, view->rootIndex()) : QModelIndex();
        if (!index.isValid()) {
            say(QStringLiteral("text %1=(missing)").arg(arg));
            return;
        }
        view->scrollTo(index);
        const QPoint at = view->viewport()->mapToGlobal(view->visualRect(index).center());
        say(QStringLiteral("text %1=%2,%3").arg(arg).arg(at.x()).arg(at.y()));
    } else if (verb == QLatin1String("shot")) {
        const bool saved = app.window()->grab().save(arg, "PNG");
        say(QString::fromLatin1(saved ? "done " : "failed ") + line);
    } else if (verb == QLatin1String("pointer")) {
        if (arg == QLatin1String("away")) {
            const QRect frame = app.window()->geometry();
            QCursor::setPos(frame.left() + 4, frame.bottom() - 4);
        } else {
            QWidget* w = visible<QWidget>(app, arg);
            if (!w) {
                say(QStringLiteral("missing ") + arg);
                return;
            }
            QCursor::setPos(w->mapToGlobal(w->rect().center()));
        }
        say(QStringLiteral("done ") + line);
    } else if (verb == QLatin1String("close")) {
        say(QStringLiteral("done ") + line);
        app.window()->close();
    } else if (verb == QLatin1String("state")) {
        auto* home = qobject_cast<vexaro::views::HomeScreen*>(app.routes()->top());
        auto* update = home
                           ? qobject_cast<vexaro::IconBtn1*>(home->tile(vexaro::views::kTileUpdate))
                           : nullptr;
        QString focus = QStringLiteral("none");
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
            if (!w->objectName().isEmpty()) {
                focus = w->objectName();
                break;
            }
        }
        say(QStringLiteral(
                "state marked=%1 focused=%2 top=%3 dialogs=%4 lang=%5 update=%6 active=%7 focus=%8")
                .arg(home ? home->markedTile() : -1)
                .arg(home ? home->focusedTile() : -1)
                .arg(topName(app))
                .arg(app.overlays()->count())
                .arg(vexaro::AppConstants::LANGUAGE_CODE)
                .arg(update && update->hasNoti() ? 1 : 0)
                .arg(QApplication::activeWindow() == app.window() ? 1 : 0)
                .arg(focus));
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication::setApplicationName(QStringLiteral("Vexaro"));
    QApplication qapp(argc, argv);
    vexaro::ProcessExit::installSignalHandlers();
    // Hover selects a home tile, and the display's pointer stays where the test before left it:
    // each host starts with it in the screen's bottom-left corner, over no tile, until a test
    // moves it ("pointer NAME").
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        QCursor::setPos(area.left() + 4, area.bottom() - 4);
    }

    QString error;
    vexaro::StartupOptions startup;
    // The players' tests ask for the media engine; the others start faster without it.
    startup.mediaEngine = qEnvironmentVariableIntValue("VEXARO_SHELL_MEDIA") == 1;
    if (const int failed = vexaro::runStartupSequence(startup, &error); failed != 0) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        vexaro::ProcessExit::finish();
        return failed;
    }

    // Attached once the shell exists, inside runShell's event loop.
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QTimer::singleShot(0, &qapp, [&] {
        MyApp* app = MyApp::instance();
        QObject::connect(app, &MyApp::screenShown, app,
                         [](const QString& name) { say("screen " + name); });
        QObject::connect(app, &MyApp::noConnectShown, app, [] { say("noconnect"); });
        // The start-up run's steps, so a run that stops short shows where.
        QObject::connect(
            &vexaro::ServiceRegistry::instance().get<vexaro::PlaylistRepository>(),
            &vexaro::PlaylistRepository::stageReached, app,
            [](vexaro::PlaylistRepository::RunStage stage) {
                say(QStringLiteral("stage ") +
                    QMetaEnum::fromType<vexaro::PlaylistRepository::RunStage>().valueToKey(
                        int(stage)));
            });
        say("screen " + topName(*app));
        QObject::connect(&input, &QSocketNotifier::activated, app, [&, app] {
            char buffer[4096];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                input.setEnabled(false);
                return;
            }
            pending.append(buffer, n);
            for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
                const QString line = QString::fromUtf8(pending.left(end)).trimmed();
                pending.remove(0, end + 1);
                command(*app, line);
            }
        });
    });

    vexaro::views::MyAppOptions options;
    options.provideStateHolders = vexaro::provideStateHolders;
    const int code = vexaro::views::runShell(options);
    vexaro::ServiceRegistry::instance().reset();
    vexaro::AppTeardown::run();
    return code;
}
