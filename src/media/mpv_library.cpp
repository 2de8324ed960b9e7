#include "media/mpv_library.h"

#include <QByteArray>

#include <dlfcn.h>
#include <atomic>
#include <mutex>

namespace vexaro::media {

const char* const kMissingLibmpvMessage =
    "Cannot find libmpv at the usual places. Depending upon your distribution, you can install the "
    "libmpv package to make shared library available globally. On Debian or Ubuntu based systems, "
    "you can install it with: apt install libmpv-dev.";

namespace {

MpvApi g_api;
std::atomic<bool> g_loaded{false};
QString g_error;
std::once_flag g_once;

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

void load() {
    void* lib = nullptr;
    const QByteArray custom = qgetenv("LIBMPV_LIBRARY_PATH");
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
}

}  // namespace

bool startMediaEngine(QString* error) {
    std::call_once(g_once, load);
    if (!g_loaded && error)
        *error = g_error;
    return g_loaded;
}

bool mediaEngineLoaded() { return g_loaded; }

const MpvApi& mpv() { return g_api; }

}  // namespace vexaro::media
