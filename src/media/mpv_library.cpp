#include "media/mpv_library.h"

#include "media/operation_queue.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <QStandardPaths>

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace vexaro::media {

const char* const kMissingLibmpvMessage =
    "Cannot find libmpv at the usual places. Depending upon your distribution, you can install the "
    "libmpv package to make shared library available globally. On Debian or Ubuntu based systems, "
    "you can install it with: apt install libmpv-dev.";

namespace {

MpvApi g_api;
std::atomic<bool> g_loaded{false};
std::atomic<bool> g_started{false};
QString g_error;
std::once_flag g_once;

// The background load's end, for those who wait for the library to be found.
std::mutex g_endMutex;
std::condition_variable g_endChanged;
bool g_ended = false;
// The library the last load found is still there: start-up need not wait for it to be mapped.
std::atomic<bool> g_foundEarly{false};
// The process is ending: a background load stops after the library it is loading.
std::atomic<bool> g_stopping{false};

// The runtime names first: the bare "libmpv.so" is a development symlink that may point at an
// incompatible build.
constexpr const char* kLibraryNames[] = {"libmpv.so.2", "libmpv.so.1", "libmpv.so"};

template <typename Fn>
bool resolve(void* lib, const char* name, Fn& slot, QString* missing) {
    slot = reinterpret_cast<Fn>(::dlsym(lib, name));
    if (!slot && missing->isEmpty())
        *missing = QString::fromLatin1(name);
    return slot != nullptr;
}

bool resolveAll(void* lib, QString* missing) {
    MpvApi api;
    bool ok = true;
    ok &= resolve(lib, "mpv_client_api_version", api.client_api_version, missing);
    ok &= resolve(lib, "mpv_create", api.create, missing);
    ok &= resolve(lib, "mpv_initialize", api.initialize, missing);
    ok &= resolve(lib, "mpv_terminate_destroy", api.terminate_destroy, missing);
    ok &= resolve(lib, "mpv_set_option_string", api.set_option_string, missing);
    ok &= resolve(lib, "mpv_set_property", api.set_property, missing);
    ok &= resolve(lib, "mpv_set_property_string", api.set_property_string, missing);
    ok &= resolve(lib, "mpv_get_property", api.get_property, missing);
    ok &= resolve(lib, "mpv_get_property_string", api.get_property_string, missing);
    ok &= resolve(lib, "mpv_observe_property", api.observe_property, missing);
    ok &= resolve(lib, "mpv_command", api.command, missing);
    ok &= resolve(lib, "mpv_command_string", api.command_string, missing);
    ok &= resolve(lib, "mpv_wait_event", api.wait_event, missing);
    ok &= resolve(lib, "mpv_wakeup", api.wakeup, missing);
    ok &= resolve(lib, "mpv_request_log_messages", api.request_log_messages, missing);
    ok &= resolve(lib, "mpv_hook_add", api.hook_add, missing);
    ok &= resolve(lib, "mpv_hook_continue", api.hook_continue, missing);
    ok &= resolve(lib, "mpv_free", api.free, missing);
    ok &= resolve(lib, "mpv_free_node_contents", api.free_node_contents, missing);
    ok &= resolve(lib, "mpv_error_string", api.error_string, missing);
    ok &= resolve(lib, "mpv_render_context_create", api.render_context_create, missing);
    ok &= resolve(lib, "mpv_render_context_set_update_callback", api.render_context_set_update_callback,
                  missing);
    ok &= resolve(lib, "mpv_render_context_update", api.render_context_update, missing);
    ok &= resolve(lib, "mpv_render_context_render", api.render_context_render, missing);
    ok &= resolve(lib, "mpv_render_context_report_swap", api.render_context_report_swap, missing);
    ok &= resolve(lib, "mpv_render_context_free", api.render_context_free, missing);
    if (ok)
        g_api = api;
    return ok;
}

// The engine's libraries as the last load found them, to load them one by one, dependencies
// first: each dlopen then links one library against its own dependencies instead of every
// symbol against the whole tree of ~230, which halves the loader's time (measured: 70 against
// 135 ms on its own). The loader's locks are still taken back at once after each library, so a
// thread waiting on them mostly waits for the whole load all the same. The first line names the
// LIBMPV_LIBRARY_PATH it was made with; the last is the engine's own library.
QString libraryListPath() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/engine-libraries");
}

// Only a library the system could have put there: an absolute path to a regular file that no
// one but its owner may write.
bool usableLibrary(const QByteArray& path) {
    struct stat st {};
    return path.startsWith('/') && ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QList<QByteArray> readLibraryList(const QByteArray& custom) {
    QFile file(libraryListPath());
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.read(64 * 1024);
    QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 2 || lines.takeFirst() != custom)
        return {};
    lines.removeAll(QByteArray());
    return lines;
}

std::vector<QByteArray> loadedObjects() {
    std::vector<QByteArray> out;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            if (info->dlpi_name && info->dlpi_name[0] == '/')
                static_cast<std::vector<QByteArray>*>(data)->emplace_back(info->dlpi_name);
            return 0;
        },
        &out);
    return out;
}

// The objects the engine's load added, dependencies first and the engine's library last, for the
// next start.
void writeLibraryList(void* lib, const QByteArray& custom, const std::vector<QByteArray>& before,
                      const QList<QByteArray>& old) {
    link_map* engine = nullptr;
    if (::dlinfo(lib, RTLD_DI_LINKMAP, &engine) != 0 || !engine || !engine->l_name || engine->l_name[0] != '/')
        return;
    const QByteArray engineName(engine->l_name);
    QList<QByteArray> added;
    for (const QByteArray& name : loadedObjects())
        if (name != engineName && std::find(before.begin(), before.end(), name) == before.end())
            added.append(name);
    // A load of the whole tree maps the engine's library first and then what it needs,
    // breadth first: the deepest come last.
    const std::vector<QByteArray> now = loadedObjects();
    const auto at = std::find(now.begin(), now.end(), engineName);
    if (at != now.end() && (at == now.begin() || std::find(before.begin(), before.end(), *(at - 1)) != before.end()))
        std::reverse(added.begin(), added.end());
    added.append(engineName);
    if (added == old)
        return;
    const QString path = libraryListPath();
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).path()))
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(custom + '\n' + added.join('\n') + '\n');
    file.commit();
}

void load() {
    void* lib = nullptr;
    const QByteArray custom = qgetenv("LIBMPV_LIBRARY_PATH");
    const std::vector<QByteArray> before = loadedObjects();
    const QList<QByteArray> listed = readLibraryList(custom);
    if (!listed.isEmpty() && usableLibrary(listed.last())) {
        g_foundEarly = true;
        g_endChanged.notify_all();
        // One that fails is left to the engine's own load to report.
        for (qsizetype i = 0; i + 1 < listed.size() && !g_stopping; ++i)
            if (usableLibrary(listed[i]))
                ::dlopen(listed[i].constData(), RTLD_NOW | RTLD_LOCAL);
    }
    if (g_stopping) {
        g_error = QStringLiteral("the process ended before libmpv was loaded");
        return;
    }
    if (!custom.isEmpty())
        lib = ::dlopen(custom.constData(), RTLD_NOW | RTLD_LOCAL);
    for (const char* name : kLibraryNames) {
        if (lib)
            break;
        lib = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    }
    if (!lib) {
        g_error = QString::fromLatin1(kMissingLibmpvMessage);
        return;
    }
    QString missing;
    if (!resolveAll(lib, &missing)) {
        g_error = QStringLiteral("libmpv lacks the function %1").arg(missing);
        ::dlclose(lib);
        return;
    }
    g_loaded = true;
    writeLibraryList(lib, custom, before, listed);
}

void loadOnce() {
    std::call_once(g_once, [] {
        load();
        std::lock_guard lock(g_endMutex);
        g_ended = true;
        g_endChanged.notify_all();
    });
}

// Whether the loader has mapped a library of one of the names load() tries: it is in the
// process's list of objects from the moment it is mapped, before its dependencies are.
bool libraryMapped() {
    static const QByteArray custom = qgetenv("LIBMPV_LIBRARY_PATH");
    auto visit = [](dl_phdr_info* info, size_t, void* data) -> int {
        const char* name = info->dlpi_name;
        if (!name || !*name)
            return 0;
        const auto* custom = static_cast<const QByteArray*>(data);
        if (!custom->isEmpty() && std::strcmp(name, custom->constData()) == 0)
            return 1;
        const char* slash = std::strrchr(name, '/');
        const char* base = slash ? slash + 1 : name;
        for (const char* known : kLibraryNames)
            if (std::strcmp(base, known) == 0)
                return 1;
        return 0;
    };
    return ::dl_iterate_phdr(visit, const_cast<QByteArray*>(&custom)) != 0;
}

}  // namespace

void startMediaEngineInBackground(std::function<void(bool loaded, const QString& error)> ended) {
    if (g_started.exchange(true))
        return;
    // No thread can start while the loader maps and links the libraries (glibc holds its TLS
    // lock throughout), so the threads the start needs meanwhile start first: the players'
    // queue, which loads the engine as its first job (players' creation queues behind it), and
    // the session bus's, which the first shown window's accessibility connects through.
    if (QCoreApplication::instance() && !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QDBusConnection::sessionBus();
    // An exit while the load runs (a second instance, a store that does not open) waits for the
    // library being loaded: the loader would otherwise run new libraries' constructors beside
    // the process's end, after the destructors of those they need.
    std::atexit([] {
        g_stopping = true;
        std::unique_lock lock(g_endMutex);
        g_endChanged.wait(lock, [] { return g_ended; });
    });
    OperationQueue::instance().enqueue([ended = std::move(ended)] {
        loadOnce();
        if (ended && !g_stopping)
            ended(g_loaded, g_error);
    });
}

bool mediaEngineFound(QString* error) {
    if (!g_started)
        return startMediaEngine(error);
    std::unique_lock lock(g_endMutex);
    while (!g_ended) {
        if (g_foundEarly || libraryMapped())
            return true;
        g_endChanged.wait_for(lock, std::chrono::milliseconds(1));
    }
    lock.unlock();
    return startMediaEngine(error);
}

bool waitForMediaEngine() {
    if (!g_started)
        return false;
    loadOnce();
    return g_loaded;
}

bool startMediaEngine(QString* error) {
    g_started = true;
    loadOnce();
    if (!g_loaded && error)
        *error = g_error;
    return g_loaded;
}

bool mediaEngineLoaded() { return g_loaded; }

const MpvApi& mpv() { return g_api; }

}  // namespace vexaro::media
