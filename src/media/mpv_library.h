#pragma once

// libmpv is loaded at run time so the program can report a missing engine with a clear message
// instead of failing to start in the dynamic loader. Every entry point goes through `mpv()`.

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <QString>

#include <functional>

namespace vexaro::media {

struct MpvApi {
    decltype(&::mpv_client_api_version) client_api_version = nullptr;
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
    decltype(&::mpv_set_option_string) set_option_string = nullptr;
    decltype(&::mpv_set_property) set_property = nullptr;
    decltype(&::mpv_set_property_string) set_property_string = nullptr;
    decltype(&::mpv_get_property) get_property = nullptr;
    decltype(&::mpv_get_property_string) get_property_string = nullptr;
    decltype(&::mpv_observe_property) observe_property = nullptr;
    decltype(&::mpv_command) command = nullptr;
    decltype(&::mpv_command_string) command_string = nullptr;
    decltype(&::mpv_wait_event) wait_event = nullptr;
    decltype(&::mpv_wakeup) wakeup = nullptr;
    decltype(&::mpv_request_log_messages) request_log_messages = nullptr;
    decltype(&::mpv_hook_add) hook_add = nullptr;
    decltype(&::mpv_hook_continue) hook_continue = nullptr;
    decltype(&::mpv_free) free = nullptr;
    decltype(&::mpv_free_node_contents) free_node_contents = nullptr;
    decltype(&::mpv_error_string) error_string = nullptr;
    decltype(&::mpv_render_context_create) render_context_create = nullptr;
    decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback =
        nullptr;
    decltype(&::mpv_render_context_update) render_context_update = nullptr;
    decltype(&::mpv_render_context_render) render_context_render = nullptr;
    decltype(&::mpv_render_context_report_swap) render_context_report_swap = nullptr;
    decltype(&::mpv_render_context_free) render_context_free = nullptr;
};

// The message start-up reports when no libmpv can be loaded.
extern const char* const kMissingLibmpvMessage;

// Loads libmpv: the library named by LIBMPV_LIBRARY_PATH when it loads, else the usual names.
// Returns true once loaded; later calls do nothing and answer the first outcome. On failure
// "*error" gets kMissingLibmpvMessage (or the missing symbol's name).
bool startMediaEngine(QString* error = nullptr);

// Starts startMediaEngine()'s load on the players' worker thread, so that the start's other work
// runs beside the loader's ~230 libraries; does nothing once a load has started. `ended` runs on
// that thread with the outcome once the load ends. Callers of startMediaEngine() and players'
// creation wait for it.
void startMediaEngineInBackground(
    std::function<void(bool loaded, const QString& error)> ended = {});

// Waits until the library is found: true once the loader has mapped it (its dependencies and
// functions may still fail, which the load's end reports), or once it has loaded; false with
// "*error" when the load has failed before. Call after startMediaEngineInBackground().
bool mediaEngineFound(QString* error = nullptr);

// Waits for a load that has started and answers whether it succeeded; false at once when no
// load has started.
bool waitForMediaEngine();

// True after a successful startMediaEngine().
bool mediaEngineLoaded();

// The resolved entry points. Only valid after a successful startMediaEngine().
const MpvApi& mpv();

}  // namespace vexaro::media
