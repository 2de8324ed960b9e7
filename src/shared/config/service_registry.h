#pragma once

#include <QCoroTask>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace vexaro {

// The process-wide table of single instances, keyed by type. An entry is lazy (made by its
// factory at the first lookup, then kept) or asynchronous (its factory delivers the instance
// later; allReady() waits for every such entry). Instances live until reset() or the end of the
// process and are destroyed in reverse order of creation, so one that holds another made
// during its own construction goes first. UI thread only.
class ServiceRegistry {
public:
    static ServiceRegistry& instance();

    ServiceRegistry() = default;
    ~ServiceRegistry() { reset(); }
    ServiceRegistry(const ServiceRegistry&) = delete;
    ServiceRegistry& operator=(const ServiceRegistry&) = delete;

    template <typename T>
    void registerLazySingleton(std::function<std::unique_ptr<T>()> factory) {
        Entry& entry = m_entries[key<T>()];
        entry.instance = nullptr;
        entry.factory = [factory = std::move(factory)]() -> Owned { return own(factory()); };
    }

    // `factory` is started at once; the entry counts as ready when its instance arrives. The
    // instance is the factory's to keep (a process-wide static, for example).
    template <typename T>
    void registerSingletonAsync(std::function<QCoro::Task<T*>()> factory) {
        const std::type_index type = key<T>();
        m_entries[type] = Entry{};
        m_pending.push_back(deliver<T>(type, std::move(factory)));
    }

    // The single instance of T, made now when its entry is lazy and still empty. A type that is
    // not registered, or an asynchronous one not yet ready, is a programming error.
    template <typename T>
    T& get() {
        const auto found = m_entries.find(key<T>());
        if (found == m_entries.end())
            fail(typeid(T).name(), "is not registered");
        Entry& entry = found->second;
        if (!entry.instance) {
            if (!entry.factory)
                fail(typeid(T).name(), "is not ready");
            auto factory = entry.factory;  // the factory may register or look up others
            Owned made = factory();
            Entry& again = m_entries[key<T>()];
            again.instance = made->get();
            m_owned.push_back(std::move(made));
            return *static_cast<T*>(again.instance);
        }
        return *static_cast<T*>(entry.instance);
    }

    // The single instance of T as get() gives it, or nullptr when T is not registered.
    template <typename T>
    T* find() {
        return isRegistered<T>() ? &get<T>() : nullptr;
    }

    template <typename T>
    bool isRegistered() const {
        return m_entries.count(key<T>()) != 0;
    }
    template <typename T>
    bool isCreated() const {
        const auto found = m_entries.find(key<T>());
        return found != m_entries.end() && found->second.instance != nullptr;
    }

    // Completes once every asynchronous entry registered so far has its instance.
    QCoro::Task<> allReady();

    // Destroys every instance (newest first) and forgets every entry.
    void reset();

private:
    struct Holder {
        virtual ~Holder() = default;
        void* get() const { return pointer; }
        void* pointer = nullptr;
    };
    template <typename T>
    struct TypedHolder final : Holder {
        explicit TypedHolder(std::unique_ptr<T> value) : object(std::move(value)) {
            pointer = object.get();
        }
        std::unique_ptr<T> object;
    };
    using Owned = std::unique_ptr<Holder>;

    struct Entry {
        std::function<Owned()> factory;  // empty for asynchronous entries
        void* instance = nullptr;
    };

    template <typename T>
    static std::type_index key() {
        return std::type_index(typeid(T));
    }
    template <typename T>
    static Owned own(std::unique_ptr<T> value) {
        if (!value)
            fail(typeid(T).name(), "factory made nothing");
        return std::make_unique<TypedHolder<T>>(std::move(value));
    }
    template <typename T>
    QCoro::Task<> deliver(std::type_index type, std::function<QCoro::Task<T*>()> factory) {
        T* value = co_await factory();
        if (!value)
            fail(typeid(T).name(), "factory made nothing");
        m_entries[type].instance = value;
    }
    [[noreturn]] static void fail(const char* type, const char* what) {
        std::fprintf(stderr, "ServiceRegistry: %s %s\n", type, what);
        std::abort();
    }

    std::map<std::type_index, Entry> m_entries;
    std::vector<Owned> m_owned;
    std::vector<QCoro::Task<>> m_pending;
};

}  // namespace vexaro
