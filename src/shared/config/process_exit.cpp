/*
 * Runs registered finishers, newest first, before the process ends, then stops the UI event loop
 * or calls std::exit. A signal handler writes the signal number as one byte into a socket pair. A
 * notifier on the UI thread reads that byte and calls exitProcess. Once the pair exists,
 * installSignalHandlers does nothing on later calls.
 */
#include "shared/config/process_exit.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace vexaro {

namespace {

std::mutex g_mutex;
std::vector<std::function<void()>>& finishers() {
    static std::vector<std::function<void()>> list;
    return list;
}

int g_signalPipe[2] = {-1, -1};

void onSignal(int signal) {
    // Only async-signal-safe work here: the UI thread reads the number and does the rest.
    const unsigned char number = static_cast<unsigned char>(signal);
    // Keeps the interrupted code's errno unchanged by the write.
    const int saved = errno;
    // The write end is non-blocking, so a full buffer drops the byte and the handler does not
    // block.
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &number, 1);
    errno = saved;
}

}  // namespace

void ProcessExit::addFinisher(std::function<void()> finisher) {
    std::lock_guard lock(g_mutex);
    finishers().push_back(std::move(finisher));
}

// Each finisher is taken out under the lock but run outside it. A finisher that adds another does
// not deadlock, and the new one runs in the same pass.
void ProcessExit::finish() {
    for (;;) {
        std::function<void()> next;
        {
            std::lock_guard lock(g_mutex);
            if (finishers().empty())
                return;
            next = std::move(finishers().back());
            finishers().pop_back();
        }
        next();
    }
}

void ProcessExit::exitProcess(int code) {
    finish();
    QCoreApplication* app = QCoreApplication::instance();
    // QCoreApplication::exit works only from the UI thread while its loop runs; in every other
    // case the process exits at once.
    if (app && app->thread() == QThread::currentThread() &&
        QThread::currentThread()->loopLevel() > 0) {
        QCoreApplication::exit(code);
        return;
    }
    std::exit(code);
}

void ProcessExit::installSignalHandlers() {
    if (g_signalPipe[0] >= 0 || !QCoreApplication::instance())
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
    auto* notifier =
        new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        unsigned char number = 0;
        // For example, SIGTERM (15) gives exit code 143.
        if (::read(g_signalPipe[0], &number, 1) == 1)
            exitProcess(128 + number);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Calls the signal interrupts resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

}  // namespace vexaro
