/*
 * Stores, by type, the factories and the holders they have made. lookup() runs a factory the first
 * time its type is asked for and caches the raw pointer, while m_owned keeps ownership. Objects
 * find a locator by walking up their parents to the dynamic property that install() sets on a
 * root, falling back to a process-wide default held by a QPointer, which reads null once that
 * locator is gone.
 */
#include "blocs/bloc/bloc_locator.h"

#include <QVariant>

namespace vexaro {

namespace {

constexpr char kLocatorProperty[] = "vexaroBlocLocator";

QPointer<BlocLocator>& defaultSlot() {
    static QPointer<BlocLocator> locator;
    return locator;
}

}  // namespace

BlocLocator::BlocLocator(QObject* parent) : QObject(parent) {}

BlocLocator::~BlocLocator() {
    // The roots must not keep pointing here.
    for (const QPointer<QObject>& root : m_roots)
        if (root)
            root->setProperty(kLocatorProperty, QVariant());
    // Popping from the back destroys holders in reverse order of creation. A holder whose factory
    // looked up another is pushed after it, so it is destroyed first.
    while (!m_owned.empty())
        m_owned.pop_back();
}

QObject* BlocLocator::lookup(std::type_index type) {
    if (const auto found = m_instances.find(type); found != m_instances.end())
        return found->second;
    const auto factory = m_factories.find(type);
    if (factory == m_factories.end())
        return nullptr;
    std::unique_ptr<QObject> made = factory->second(*this);
    QObject* raw = made.get();
    m_owned.push_back(std::move(made));
    m_instances[type] = raw;
    return raw;
}

void BlocLocator::install(QObject* root) {
    if (!root)
        return;
    root->setProperty(kLocatorProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    m_roots.emplace_back(root);
}

BlocLocator* BlocLocator::of(const QObject* object) {
    for (const QObject* at = object; at; at = at->parent()) {
        const QVariant value = at->property(kLocatorProperty);
        // A stale or foreign QObject in the property fails the cast, and the walk goes on to the
        // parent.
        if (auto* locator = qobject_cast<BlocLocator*>(value.value<QObject*>()))
            return locator;
    }
    return defaultSlot().data();
}

void BlocLocator::setDefault(BlocLocator* locator) { defaultSlot() = locator; }

BlocLocator* BlocLocator::defaultLocator() { return defaultSlot().data(); }

}  // namespace vexaro
