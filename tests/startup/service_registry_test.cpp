/*
 * Checks ServiceRegistry's lifetime rules. Lazy factories run once, at the first lookup, and may
 * look up other entries from inside the factory; instances are destroyed in reverse order of
 * creation. An asynchronous entry counts as created only after its coroutine returns, and looking
 * up an unregistered type aborts. ProcessExit's finishers are checked in the same program.
 */
#include "shared/config/service_registry.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QTimer>

#include "support/test_support.h"

#include <string>
#include <vector>

namespace vexaro {
namespace {

// Constructors and destructors append here, so creation and destruction order can be compared as
// one list; it outlives every registry.
std::vector<std::string> g_events;

struct Engine {
    Engine() { g_events.push_back("make engine"); }
    ~Engine() { g_events.push_back("drop engine"); }
};
struct Client {
    explicit Client(Engine& e) : engine(e) { g_events.push_back("make client"); }
    ~Client() { g_events.push_back("drop client"); }
    Engine& engine;
};
struct Config {
    int value = 7;
};

TEST(ServiceRegistry, LazyEntriesAreMadeOnceAtFirstLookupAndDroppedNewestFirst) {
    g_events.clear();
    {
        ServiceRegistry registry;
        // Client is registered before Engine, but its factory asks for Engine only when it runs,
        // so creation order follows use, not registration.
        registry.registerLazySingleton<Client>(
            [&registry] { return std::make_unique<Client>(registry.get<Engine>()); });
        registry.registerLazySingleton<Engine>([] { return std::make_unique<Engine>(); });
        EXPECT_TRUE(g_events.empty());
        EXPECT_FALSE(registry.isCreated<Client>());

        Client& first = registry.get<Client>();
        Client& again = registry.get<Client>();
        EXPECT_EQ(&first, &again);
        EXPECT_EQ(&first.engine, &registry.get<Engine>());
        EXPECT_TRUE(registry.isCreated<Engine>());
    }
    // The client was made last, holds the engine, and goes first.
    const std::vector<std::string> expected = {"make engine", "make client", "drop client",
                                               "drop engine"};
    EXPECT_EQ(g_events, expected);
}

TEST(ServiceRegistry, AsynchronousEntryIsReadyWhenItsInstanceArrives) {
    // Static, so the pointer the coroutine returns stays valid after the coroutine has ended.
    static Config config;
    ServiceRegistry registry;
    registry.registerSingletonAsync<Config>([]() -> QCoro::Task<Config*> {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(20);
        co_await timer;
        co_return &config;
    });
    EXPECT_TRUE(registry.isRegistered<Config>());
    EXPECT_FALSE(registry.isCreated<Config>());
    // allReady finishes only after the 20 ms timer has fired and the factory has returned its
    // pointer.
    ASSERT_TRUE(testing::runTask(registry.allReady()));
    EXPECT_EQ(&registry.get<Config>(), &config);
    EXPECT_EQ(registry.get<Config>().value, 7);
}

TEST(ServiceRegistryDeathTest, LookupOfAnUnregisteredTypeIsAProgrammingError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ServiceRegistry registry;
    EXPECT_DEATH(registry.get<Engine>(), "is not registered");
}

}  // namespace
}  // namespace vexaro

#include "shared/config/process_exit.h"

namespace vexaro {
namespace {

TEST(ProcessExit, FinishersRunOnceNewestFirst) {
    std::vector<int> ran;
    ProcessExit::addFinisher([&ran] { ran.push_back(1); });
    ProcessExit::addFinisher([&ran] {
        ran.push_back(2);
        // Work added while finishing still runs before the process ends.
        ProcessExit::addFinisher([&ran] { ran.push_back(3); });
    });
    ProcessExit::finish();
    ProcessExit::finish();
    // Trace: 2 runs first as the newest and adds 3, which runs before the older 1; the second
    // finish adds nothing to the list.
    EXPECT_EQ(ran, (std::vector<int>{2, 3, 1}));
}

}  // namespace
}  // namespace vexaro
