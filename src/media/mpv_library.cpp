#include "media/mpv_library.h"

#include "media/operation_queue.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QHash>
#include <QSet>
#include <QStandardPaths>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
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
    ok &= resolve(lib, "mpv_render_context_set_update_callback",
                  api.render_context_set_update_callback, missing);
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

// Who may own what the list names: a library the system's loader would have taken for libmpv is
// root's, or the user's own for a LIBMPV_LIBRARY_PATH build of theirs; the folders above it
// may be written by no one else.
class LibraryCheck {
public:
    explicit LibraryCheck(bool userLibraries)
        : m_user(::geteuid()), m_userLibraries(userLibraries) {}

    // The path the loader is to be given for `path`, every link resolved, or an empty one when
    // someone else could have put the file there.
    QByteArray trusted(const QByteArray& path) {
        if (!path.startsWith('/'))
            return {};
        char* resolved = ::realpath(path.constData(), nullptr);
        if (!resolved)
            return {};
        const QByteArray real(resolved);
        std::free(resolved);
        const qsizetype slash = real.lastIndexOf('/');
        if (!folderTrusted(real.left(std::max<qsizetype>(slash, 1))))
            return {};
        // A link put in its place since the path was resolved is not followed.
        const int fd = ::open(real.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return {};
        struct stat st {};
        const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                        (st.st_uid == 0 || (m_userLibraries && st.st_uid == m_user)) &&
                        (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
        ::close(fd);
        return ok ? real : QByteArray();
    }

private:
    // A resolved folder and each one above it up to "/": a folder of root's or the user's
    // that neither group nor others may write (a sticky one included).
    bool folderTrusted(const QByteArray& folder) {
        if (const auto known = m_folders.constFind(folder); known != m_folders.cend())
            return *known;
        struct stat st {};
        bool ok = ::lstat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
                  (st.st_uid == 0 || st.st_uid == m_user) &&
                  (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
        if (ok && folder != "/") {
            const qsizetype slash = folder.lastIndexOf('/');
            ok = folderTrusted(folder.left(std::max<qsizetype>(slash, 1)));
        }
        m_folders.insert(folder, ok);
        return ok;
    }

    QHash<QByteArray, bool> m_folders;
    uid_t m_user;
    bool m_userLibraries;
};

// The list only when it is the user's own and only theirs to read and write: anyone else's
// could name any library to be loaded at every start.
QList<QByteArray> readLibraryList(const QByteArray& custom) {
    const QString path = libraryListPath();
    if (path.isEmpty())
        return {};
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    QByteArray text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 07777) == 0600) {
        text.resize(64 * 1024);
        qsizetype size = 0;
        while (size < text.size()) {
            const ssize_t n = ::read(fd, text.data() + size, size_t(text.size() - size));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            size += n;
        }
        text.truncate(size);
    }
    ::close(fd);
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

// A mapped object's name and what its dynamic section says it is and needs.
struct MappedObject {
    QByteArray name;
    QByteArray soname;
    QList<QByteArray> needed;
};

std::vector<MappedObject> mappedObjects() {
    std::vector<MappedObject> out;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            if (!info->dlpi_name || info->dlpi_name[0] != '/')
                return 0;
            const ElfW(Dyn)* dynamic = nullptr;
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
                    dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr +
                                                                 info->dlpi_phdr[i].p_vaddr);
            if (!dynamic)
                return 0;
            ElfW(Addr) strtab = 0;
            for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d)
                if (d->d_tag == DT_STRTAB)
                    strtab = d->d_un.d_ptr;
            // The loader relocates the dynamic section in place where it is writable; a
            // read-only one keeps the file's addresses.
            bool mapped = false;
            for (int i = 0; i < info->dlpi_phnum && !mapped; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                mapped = ph.p_type == PT_LOAD && strtab >= info->dlpi_addr + ph.p_vaddr &&
                         strtab < info->dlpi_addr + ph.p_vaddr + ph.p_memsz;
            }
            if (!strtab)
                return 0;
            const char* strings =
                reinterpret_cast<const char*>(mapped ? strtab : strtab + info->dlpi_addr);
            MappedObject object{QByteArray(info->dlpi_name), {}, {}};
            for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
                if (d->d_tag == DT_NEEDED)
                    object.needed.append(QByteArray(strings + d->d_un.d_val));
                else if (d->d_tag == DT_SONAME)
                    object.soname = QByteArray(strings + d->d_un.d_val);
            }
            static_cast<std::vector<MappedObject>*>(data)->push_back(std::move(object));
            return 0;
        },
        &out);
    return out;
}

QByteArray resolvedName(const QByteArray& name) {
    char* resolved = ::realpath(name.constData(), nullptr);
    const QByteArray out = resolved ? QByteArray(resolved) : name;
    std::free(resolved);
    return out;
}

// The engine's library and all it needs, each after what it needs itself (so that each load of
// one finds its own already mapped), the engine's last. A name needed is matched as the loader
// matches it: to the first object of that name, else to the first whose file has it.
QList<QByteArray> engineTree(const QByteArray& engineName) {
    const std::vector<MappedObject> objects = mappedObjects();
    QHash<QByteArray, const MappedObject*> byName;
    for (const MappedObject& o : objects)
        if (!o.soname.isEmpty() && !byName.contains(o.soname))
            byName.insert(o.soname, &o);
    for (const MappedObject& o : objects) {
        const QByteArray file = o.name.mid(o.name.lastIndexOf('/') + 1);
        if (!byName.contains(file))
            byName.insert(file, &o);
        if (!byName.contains(o.name))
            byName.insert(o.name, &o);
    }
    // A name no object has (an older link's, "libx.so.7.0" for "libx.so.7") the loader found as
    // a file it had mapped already: the file that name leads to in the objects' folders.
    QHash<QByteArray, const MappedObject*> byFile;
    QSet<QByteArray> folders;
    auto found = [&](const QByteArray& needed) -> const MappedObject* {
        if (const MappedObject* o = byName.value(needed))
            return o;
        if (byFile.isEmpty())
            for (const MappedObject& o : objects) {
                byFile.insert(resolvedName(o.name), &o);
                folders.insert(o.name.left(o.name.lastIndexOf('/') + 1));
            }
        for (const QByteArray& folder : std::as_const(folders))
            if (const MappedObject* o = byFile.value(resolvedName(folder + needed)))
                return o;
        return nullptr;
    };
    QList<QByteArray> order;
    QSet<const MappedObject*> seen;
    auto visit = [&](auto& self, const MappedObject* o) -> void {
        seen.insert(o);
        for (const QByteArray& needed : o->needed)
            if (const MappedObject* dep = found(needed); dep && !seen.contains(dep))
                self(self, dep);
        order.append(o->name);
    };
    if (const MappedObject* engine = byName.value(engineName))
        visit(visit, engine);
    return order;
}

// The objects the engine's load added, dependencies first and the engine's library last, for the
// next start: only those the engine's library needs, so that nothing the old list named and the
// load took without needing it is named again.
void writeLibraryList(void* lib, const QByteArray& custom, const std::vector<QByteArray>& before,
                      const QList<QByteArray>& old) {
    link_map* engine = nullptr;
    if (::dlinfo(lib, RTLD_DI_LINKMAP, &engine) != 0 || !engine || !engine->l_name ||
        engine->l_name[0] != '/')
        return;
    const QByteArray engineName(engine->l_name);
    QList<QByteArray> added;
    for (const QByteArray& name : engineTree(engineName))
        if (name == engineName || std::find(before.begin(), before.end(), name) == before.end())
            if (const QByteArray resolved = resolvedName(name); !added.contains(resolved))
                added.append(resolved);
    if (added.isEmpty() || added.last() != resolvedName(engineName))
        return;
    if (added == old)
        return;
    const QString path = libraryListPath();
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).path()))
        return;
    // Made anew beside it and put in its place, the user's alone whatever the one it replaces
    // (or a link there) allowed.
    const QByteArray target = QFile::encodeName(path);
    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return;
    const QByteArray text = custom + '\n' + added.join('\n') + '\n';
    qsizetype written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + written, size_t(text.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    if (::close(fd) != 0 || written != text.size() ||
        ::rename(temp.constData(), target.constData()) != 0)
        ::unlink(temp.constData());
}

void load() {
    void* lib = nullptr;
    const QByteArray custom = qgetenv("LIBMPV_LIBRARY_PATH");
    const std::vector<QByteArray> before = loadedObjects();
    const QList<QByteArray> listed = readLibraryList(custom);
    LibraryCheck check(!custom.isEmpty());
    if (!listed.isEmpty() && !check.trusted(listed.last()).isEmpty()) {
        g_foundEarly = true;
        g_endChanged.notify_all();
        // One that is not taken or fails is left to the engine's own load.
        for (qsizetype i = 0; i + 1 < listed.size() && !g_stopping; ++i)
            if (const QByteArray path = check.trusted(listed[i]); !path.isEmpty())
                ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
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
