#include "shared/config/app_teardown.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <mutex>
#include <vector>

namespace vexaro {

namespace {

std::mutex g_mutex;
std::vector<void (*)()>& ends() {
    static std::vector<void (*)()> list;
    return list;
}

}  // namespace

void AppTeardown::add(void (*end)()) {
    static std::once_flag postRoutine;
    // Runs at the start of the application object's destructor, while it is still whole.
    std::call_once(postRoutine, [] { qAddPostRoutine(&AppTeardown::run); });
    std::lock_guard lock(g_mutex);
    if (std::find(ends().begin(), ends().end(), end) == ends().end())
        ends().push_back(end);
}

void AppTeardown::run() {
    for (;;) {
        void (*next)() = nullptr;
        {
            std::lock_guard lock(g_mutex);
            if (ends().empty())
                break;
            next = ends().back();
            ends().pop_back();
        }
        next();
    }
    // The shared pool's tasks hand their answers to objects of the UI thread: none may still be
    // running while the application object goes.
    QThreadPool::globalInstance()->waitForDone();
}

}  // namespace vexaro
