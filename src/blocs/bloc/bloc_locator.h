#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <vector>

namespace vexaro {

// Where screens, repositories and handlers find the state holders, by type. The root of the
// window installs one; any object below it finds it through its parents. Each holder is created
// by its factory at its first lookup and lives as long as the locator.
//
// Events that carry a `context` carry the locator (nullptr = absent), so a handler can reach
// other holders.
class BlocLocator : public QObject {
    Q_OBJECT

public:
    explicit BlocLocator(QObject* parent = nullptr);
    ~BlocLocator() override;

    // Registers how to make T. The factory runs at the first get<T>(); it may look up other
    // holders (which are then made first).
    template <typename T>
    void provide(std::function<std::unique_ptr<T>(BlocLocator&)> factory) {
        m_factories[std::type_index(typeid(T))] = [factory =
                                                       std::move(factory)](BlocLocator& locator) {
            return std::unique_ptr<QObject>(factory(locator).release());
        };
    }

    // The holder of type T, made now when needed; nullptr when no factory is registered.
    template <typename T>
    T* find() {
        return static_cast<T*>(lookup(std::type_index(typeid(T))));
    }

    // Whether T has been made already.
    template <typename T>
    bool isCreated() const {
        return m_instances.count(std::type_index(typeid(T))) != 0;
    }

    // Makes `root` and everything below it find this locator.
    void install(QObject* root);
    // The locator installed on `object` or its nearest ancestor; else the process default.
    static BlocLocator* of(const QObject* object);
    // The locator used where no object tree leads to one (repositories, the start-up run).
    static void setDefault(BlocLocator* locator);
    static BlocLocator* defaultLocator();

private:
    QObject* lookup(std::type_index type);

    std::vector<QPointer<QObject>> m_roots;
    std::map<std::type_index, std::function<std::unique_ptr<QObject>(BlocLocator&)>> m_factories;
    std::map<std::type_index, QObject*> m_instances;
    // Destroyed in reverse order of creation, after the last lookup.
    std::vector<std::unique_ptr<QObject>> m_owned;
};

}  // namespace vexaro
