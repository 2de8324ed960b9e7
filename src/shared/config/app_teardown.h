#pragma once

// What must end while the application object still exists. A network manager's thread and any
// other thread with an event loop deliver their last events through that object, so one that
// outlives it crashes the process on its way out. A part that starts such a thing registers how
// to end it; every main runs AppTeardown::run() before its application object goes (and the
// object's destructor runs what is still left, as a last resort).

namespace vexaro {

class AppTeardown {
public:
    // Registers `end` once (a second registration of the same function is ignored); any thread.
    static void add(void (*end)());
    // Runs every registered function, the newest first, each once, then waits for the tasks of
    // Qt's shared thread pool. UI thread.
    static void run();
};

}  // namespace vexaro
