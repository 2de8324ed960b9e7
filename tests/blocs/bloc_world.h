/*
 * Test scaffolding for the app's holders: small builders for catalogue models, a scripted
 * catalogue source, a world that registers seven holder factories in one locator over a real
 * store, and a recorder of published states. Holders come into being only when an accessor first
 * asks for one, and settle waits only on those already made. FakeContentSource hands out one
 * queued Answer per load. The movie-categories call takes that answer, and the later series,
 * channel, contents and channel-list calls read the same stored answer, so the order of the queue
 * is the order of the loads.
 */
#pragma once

#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_bloc.h"
#include "blocs/content/content_source.h"
#include "blocs/episods/episods_bloc.h"
#include "blocs/localization/localization_bloc.h"
#include "blocs/notification/notification_bloc.h"
#include "blocs/playlist/playlist_bloc.h"
#include "blocs/theme/theme_bloc.h"
#include "blocs/user/user_bloc.h"
#include "repositories/player/player_repository.h"
#include "store_fixture.h"
#include "support/test_support.h"

#include <QCoroTimer>
#include <QElapsedTimer>

#include <deque>
#include <stdexcept>

namespace vexaro::testing {

// The title is the id itself, so a test can match either field by the same string.
inline CategoryModelPtr category(const char* id) {
    auto c = std::make_shared<CategoryModel>();
    c->id = QLatin1String(id);
    c->title = QLatin1String(id);
    return c;
}
inline ContentModelPtr content(const char* id, const char* categoryId) {
    auto c = std::make_shared<ContentModel>();
    c->id = QLatin1String(id);
    c->categoryId = QLatin1String(categoryId);
    // The title is "Title " followed by the id, so "m1" gets "Title m1".
    c->title = QStringLiteral("Title ") + QLatin1String(id);
    return c;
}
inline ChannelModelPtr channel(const char* id, const char* categoryId) {
    auto c = std::make_shared<ChannelModel>();
    c->id = QLatin1String(id);
    c->categoryId = QLatin1String(categoryId);
    return c;
}
inline PlayListModelPtr playlist(const char* id) {
    auto p = std::make_shared<PlayListModel>();
    p->id = QLatin1String(id);
    // Each playlist gets a distinct loopback URL ending in its id, which shows up in the source's
    // "m3u:" call log.
    p->url = QStringLiteral("http://127.0.0.1/") + QLatin1String(id);
    return p;
}

// A catalogue service that answers what the test queued, one answer per load, after a delay.
class FakeContentSource : public ContentSource {
public:
    // One scripted reply. The delay is slept before returning, and `fail` throws after the delay,
    // so a failing load still takes its time.
    struct Answer {
        M3UCatalogue lists;
        int delayMs = 0;
        bool fail = false;        // a fault of the call itself
        bool unreadable = false;  // the provider's answer could not be read (counted as a failure)
    };
    std::deque<Answer> answers;  // the last one is reused when the queue runs dry
    // Every request, in order, as "m3u:<url>", "categories:<type>", "contents:<type>" or
    // "channels", with the type written as its integer value.
    QStringList calls;

    // Takes its own answer from the queue, separately from the stored one that the category and
    // content calls share.
    QCoro::Task<M3UCatalogue> parseM3U(QString url) override {
        calls << QStringLiteral("m3u:") + url;
        Answer answer = take();
        co_await wait(answer);
        co_return answer.lists;
    }
    QCoro::Task<QList<CategoryModelPtr>> getCategories(ContentsType type) override {
        calls << QStringLiteral("categories:%1").arg(int(type));
        if (type == ContentsType::movie)
            m_current = take();  // one load starts with its movie categories
        Answer answer = m_current;
        // Only the movie-categories call waits. Series and channel categories reuse the answer at
        // once, but a failing answer still throws for them.
        if (type != ContentsType::movie)
            answer.delayMs = 0;
        co_await wait(answer);
        co_return type == ContentsType::movie ? answer.lists.movieCategories
        : type == ContentsType::series        ? answer.lists.seriesCategories
                                              : answer.lists.channelCategories;
    }
    // These neither wait nor fail. They read the answer stored by the latest movie-categories
    // call, and before any such call that is the default, empty answer.
    QCoro::Task<QList<ContentModelPtr>> getContents(ContentsType type) override {
        calls << QStringLiteral("contents:%1").arg(int(type));
        co_return type == ContentsType::movie ? m_current.lists.movies : m_current.lists.series;
    }
    QCoro::Task<QList<ChannelModelPtr>> getChannels() override {
        calls << QStringLiteral("channels");
        co_return m_current.lists.channels;
    }
    // Counts unreadable answers as they are taken, not as they are returned.
    quint64 failures() const override { return failureCount; }
    quint64 failureCount = 0;

private:
    // An empty queue yields a default Answer: no delay, no failure and empty lists. The last
    // answer is never popped, so the queue {A, B} gives A, B, B, B. A reused unreadable answer
    // raises failureCount again on each take.
    Answer take() {
        if (answers.empty())
            return {};
        Answer a = answers.front();
        if (answers.size() > 1)
            answers.pop_front();
        if (a.unreadable)
            ++failureCount;
        return a;
    }
    // Sleeps only for a positive delay, then throws if the answer is marked as failing.
    static QCoro::Task<> wait(const Answer& a) {
        if (a.delayMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(a.delayMs));
        if (a.fail)
            throw std::runtime_error("unexpected reply");
    }
    Answer m_current;
};

// The seven holders over a real store, found through one locator as the screens find them.
class BlocWorld {
public:
    // The factories capture `this`. `locator` is the last member declared, so it is destroyed
    // first, before the store, player and source that its holders were given.
    explicit BlocWorld(bool selectPlaylist = true) : store(selectPlaylist) {
        locator.provide<LocalizationBloc>(
            [this](BlocLocator&) { return std::make_unique<LocalizationBloc>(*store.storage); });
        locator.provide<PlayListBloc>([this](BlocLocator&) {
            // Reads `selector` when a selection runs, so a test may set it at any time.
            return std::make_unique<PlayListBloc>(
                [this](BlocLocator* context, QString id) -> QCoro::Task<bool> {
                    // With no selector set, every selection answers false.
                    if (!selector)
                        co_return false;
                    co_return co_await selector(context, std::move(id));
                });
        });
        locator.provide<EpisodsBloc>([this](BlocLocator&) {
            // Season labels are "Season " plus the number, e.g. "Season 2".
            return std::make_unique<EpisodsBloc>(player, *store.storage, [](const QString& number) {
                return QStringLiteral("Season ") + number;
            });
        });
        locator.provide<UserBloc>([](BlocLocator&) { return std::make_unique<UserBloc>(); });
        locator.provide<ContentBloc>([this](BlocLocator&) {
            return std::make_unique<ContentBloc>(player, *store.storage, source);
        });
        locator.provide<ThemeBloc>(
            [this](BlocLocator&) { return std::make_unique<ThemeBloc>(*store.storage); });
        locator.provide<NotificationBloc>(
            [this](BlocLocator&) { return std::make_unique<NotificationBloc>(*store.storage); });
    }

    // Each accessor makes its holder on the first call through the locator's factory. Later calls
    // return the same object.
    ContentBloc& content() { return *locator.find<ContentBloc>(); }
    EpisodsBloc& episods() { return *locator.find<EpisodsBloc>(); }
    PlayListBloc& playlists() { return *locator.find<PlayListBloc>(); }
    UserBloc& user() { return *locator.find<UserBloc>(); }
    ThemeBloc& theme() { return *locator.find<ThemeBloc>(); }
    LocalizationBloc& localization() { return *locator.find<LocalizationBloc>(); }
    NotificationBloc& notification() { return *locator.find<NotificationBloc>(); }

    // Spins until every holder made so far has no handler left.
    bool settle() {
        // Holders not yet made are skipped, because made() checks isCreated rather than calling
        // find, so settling never creates a holder.
        return waitUntil([&] {
            for (BlocBase* b : made())
                if (!b->isIdle())
                    return false;
            return true;
        });
    }

    // Reads and writes go straight to the store, bypassing the holders, for setting up or checking
    // persisted values.
    QString stored(const char* key) const {
        return store.storage->getStringData(QLatin1String(key));
    }
    void put(const char* key, const char* value) {
        store.storage->saveStringData(QLatin1String(key), QLatin1String(value));
    }

    StoreFixture store;
    // Built from store.storage, which relies on `store` being declared, and therefore constructed,
    // before it.
    PlayerRepository player{*store.storage};
    FakeContentSource source;
    PlaylistSelector selector;
    BlocLocator locator;

private:
    // Lists only the holders already made, in a fixed order. Calling find on a made holder returns
    // it without building anything.
    QList<BlocBase*> made() {
        QList<BlocBase*> out;
        if (locator.isCreated<ContentBloc>())
            out << locator.find<ContentBloc>();
        if (locator.isCreated<EpisodsBloc>())
            out << locator.find<EpisodsBloc>();
        if (locator.isCreated<PlayListBloc>())
            out << locator.find<PlayListBloc>();
        if (locator.isCreated<UserBloc>())
            out << locator.find<UserBloc>();
        if (locator.isCreated<ThemeBloc>())
            out << locator.find<ThemeBloc>();
        if (locator.isCreated<LocalizationBloc>())
            out << locator.find<LocalizationBloc>();
        if (locator.isCreated<NotificationBloc>())
            out << locator.find<NotificationBloc>();
        return out;
    }
};

// Every state a holder publishes, with the time it came, from the moment of construction.
template <typename B>
class Recorder {
public:
    // The listener takes the holder as its context object. Times are milliseconds from the
    // recorder's construction, or from the last reset.
    explicit Recorder(B& bloc) {
        m_clock.start();
        bloc.listen(&bloc, [this](const typename B::StateType& s) {
            states.append(s);
            times.append(m_clock.elapsed());
        });
    }
    // Collects the `status` field of each recorded state, so the holder's state type must have
    // one.
    auto statuses() const {
        QList<decltype(states.first().status)> out;
        for (const auto& s : states)
            out.append(s.status);
        return out;
    }
    // Also restarts the clock, so times recorded afterwards, and span(), count from the reset.
    void reset() {
        states.clear();
        times.clear();
        m_clock.restart();
    }
    // Milliseconds from the first to the last published state.
    qint64 span() const { return times.isEmpty() ? 0 : times.last() - times.first(); }

    QList<typename B::StateType> states;
    QList<qint64> times;

private:
    QElapsedTimer m_clock;
};

}  // namespace vexaro::testing
