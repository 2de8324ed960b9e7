/*
 * Runs the box engine: it keeps the open boxes by lower-cased name, makes sure concurrent opens of
 * one name share a single open, and makes an open wait for a close of that name whose file work is
 * still running. An open makes a StorageBackend, then a BoxImpl, and initializes it; the box
 * reports its close back through a callback that holds the shared state only weakly. Asynchronous
 * opens run on threads that the engine joins before it closes every box.
 */
#include "arka/arka.h"

#include "arka/backend/storage_backend.h"
#include "arka/box/box_impl.h"
#include "arka/io/env.h"
#include "arka/registry/type_registry.h"
#include "arka/util/utf8.h"

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace vexaro::arka {

namespace {

constexpr const char* kBoxNotFoundMessage = "Box not found. Did you forget to call Arka.openBox()?";
constexpr size_t kMaxBoxNameLength = 200;

// Names become file names, so only a plain set of characters gets through.
bool isValidBoxName(const std::string& name) {
    // Upper-case letters never reach this check because openBox lower-cases the name first;
    // "my.box" passes, while ".x" and "a/b" do not.
    if (name.empty() || name.size() > kMaxBoxNameLength || name[0] == '.')
        return false;
    for (char c : name) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace

// Shared by the engine and, weakly, by every box's close callback, so a box that outlives the
// engine finds no state and skips the unregister step.
struct EngineState {
    io::Env* env = nullptr;
    std::shared_ptr<TypeRegistry> registry = std::make_shared<TypeRegistry>();
    mutable std::mutex mu;
    std::optional<std::string> home;
    std::map<std::string, std::shared_ptr<BoxImpl>> open;
    // Futures of opens in progress, keyed by name, so that a second open of the same name waits
    // for the first instead of locking the files again.
    std::map<std::string, std::shared_future<Result<BoxPtr>>> opening;
    // Closes whose file work may still hold the box's lock: an open of the name waits for them.
    std::map<std::string, Completion> closing;
    std::vector<std::thread> openers;  // of openBoxAsync; joined before the engine goes

    // Only erases the entry if it is still this box, because a later open of the same name may
    // already have replaced it. The close's completion is kept so the next open waits for it.
    void unregister(const std::string& name, const BoxImpl* box, Completion closed) {
        std::lock_guard lock(mu);
        auto it = open.find(name);
        if (it != open.end() && it->second.get() == box)
            open.erase(it);
        closing[name] = std::move(closed);
    }
};

ArkaImpl::ArkaImpl(io::Env* env) : state_(std::make_shared<EngineState>()) {
    // A null environment falls back to the default one.
    state_->env = env ? env : io::Env::Default();
    state_->registry->registerDefaultAdapters();
}

// The threads are swapped out under the lock but joined without it, because each one runs openBox,
// which takes the same mutex.
ArkaImpl::~ArkaImpl() {
    std::vector<std::thread> openers;
    {
        std::lock_guard lock(state_->mu);
        openers.swap(state_->openers);
    }
    for (auto& t : openers)
        t.join();
    closeAll();
}

void ArkaImpl::init(std::string folder) {
    std::lock_guard lock(state_->mu);
    state_->home = std::move(folder);
}

Result<BoxPtr> ArkaImpl::openBox(std::string_view rawName, std::optional<std::string> path) {
    // Lower-casing comes before validation, so "Music" and "music" name one box.
    const std::string name = util::toLowerAscii(rawName);
    if (!isValidBoxName(name)) {
        return Status::Arka(
            "Invalid box name \"" + std::string(rawName) +
            "\": use a-z, 0-9, \".\", \"_\" and \"-\", no leading \".\", at most 200 "
            "characters.");
    }
    std::promise<Result<BoxPtr>> promise;
    std::string folder;
    {
        std::unique_lock lock(state_->mu);
        if (auto it = state_->open.find(name); it != state_->open.end())
            return BoxPtr(it->second);
        // The lock is dropped while waiting on the other open; afterwards the box is looked up
        // again, and that lookup fails if it was closed in between.
        if (auto it = state_->opening.find(name); it != state_->opening.end()) {
            auto pending = it->second;
            lock.unlock();
            const Result<BoxPtr>& result = pending.get();
            if (!result.ok())
                return result.status();
            return box(name);
        }
        // An explicit path overrides the folder set by init; with neither one, the open fails
        // before anything is registered.
        if (!path && !state_->home)
            return Status::Arka(kNoPathMessage);
        folder = path ? *path : *state_->home;
        // The open is registered before the lock can be dropped for a close, so concurrent opens
        // of this name queue behind it.
        state_->opening.emplace(name, promise.get_future().share());
        if (auto it = state_->closing.find(name); it != state_->closing.end()) {
            // A close not waited for still holds the lock file until its file work is done.
            Completion closed = it->second;
            lock.unlock();
            closed.wait();
            lock.lock();
            // The entry is erased only if it is finished; a newer close of the same name may have
            // replaced the one that was awaited.
            if (auto again = state_->closing.find(name);
                again != state_->closing.end() &&
                again->second.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                state_->closing.erase(again);
        }
    }

    // Overwritten on both branches below.
    Result<BoxPtr> result = Status::Arka(kNoPathMessage);
    auto backend = StorageBackend::open(state_->env, name, folder);
    if (!backend.ok()) {
        result = backend.status();
    } else {
        std::weak_ptr<EngineState> weak = state_;
        auto created = std::make_shared<BoxImpl>(
            name, std::move(*backend), state_->registry,
            [weak](const std::string& n, const BoxImpl* b, Completion closed) {
                if (auto state = weak.lock())
                    state->unregister(n, b, std::move(closed));
            });
        Status s = created->initialize();
        if (s.ok()) {
            result = BoxPtr(created);
            std::lock_guard lock(state_->mu);
            state_->open.emplace(name, created);
        } else {
            (void)created->close();  // not waited for; the lock goes with it
            result = s;
        }
    }
    {
        // The pending entry is removed before the promise is fulfilled, so woken waiters look the
        // box up in the open map.
        std::lock_guard lock(state_->mu);
        state_->opening.erase(name);
    }
    promise.set_value(result);
    return result;
}

// Each call starts one thread, which is kept until the engine is destroyed; the lambda captures
// this, so that join in the destructor is required.
std::shared_future<Result<BoxPtr>> ArkaImpl::openBoxAsync(std::string name,
                                                          std::optional<std::string> path) {
    // Not std::async: dropping its future would block the caller until the open ends.
    auto promise = std::make_shared<std::promise<Result<BoxPtr>>>();
    auto done = promise->get_future().share();
    std::lock_guard lock(state_->mu);
    state_->openers.emplace_back(
        [this, promise, name = std::move(name), path = std::move(path)]() mutable {
            promise->set_value(openBox(name, std::move(path)));
        });
    return done;
}

Result<BoxPtr> ArkaImpl::box(std::string_view rawName) const {
    const std::string name = util::toLowerAscii(rawName);
    std::lock_guard lock(state_->mu);
    auto it = state_->open.find(name);
    if (it == state_->open.end())
        return Status::Arka(kBoxNotFoundMessage);
    return BoxPtr(it->second);
}

bool ArkaImpl::isBoxOpen(std::string_view rawName) const {
    const std::string name = util::toLowerAscii(rawName);
    std::lock_guard lock(state_->mu);
    return state_->open.count(name) != 0;
}

// Values follow the order of the keys; a missing key yields an empty Value, while any read error
// aborts the whole list.
Result<ValueList> ArkaImpl::resolveList(const ArkaList& list) const {
    auto target = box(list.boxName);
    if (!target.ok())
        return Status::Arka("To use this list, you have to open the box \"" + list.boxName +
                            "\" first.");
    ValueList values;
    values.reserve(list.keys.size());
    for (const auto& key : list.keys) {
        auto value = (*target)->get(key);
        if (!value.ok())
            return value.status();
        values.push_back(value->value_or(Value()));
    }
    return values;
}

// The boxes are copied under the lock and closed outside it, since each close calls back into
// unregister, which takes the mutex. All closes start before any is awaited, so they can run
// concurrently.
void ArkaImpl::closeAll() {
    std::vector<std::shared_ptr<BoxImpl>> boxes;
    {
        std::lock_guard lock(state_->mu);
        for (auto& [name, b] : state_->open)
            boxes.push_back(b);
    }
    std::vector<Completion> closing;
    for (auto& b : boxes)
        closing.push_back(b->close());
    for (auto& c : closing)
        c.wait();
}

ArkaImpl& Arka::instance() {
    // Destroyed at normal exit, which finishes every queued write and closes the boxes.
    static ArkaImpl engine;
    return engine;
}

}  // namespace vexaro::arka
