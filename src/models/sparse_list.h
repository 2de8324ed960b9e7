#pragma once

#include <QList>

#include <initializer_list>
#include <memory>

namespace vexaro {

// A list member that most items of a large catalogue leave empty (a channel's guide, the seasons
// of a series from a plain M3U playlist): one pointer in the item instead of a QList's three
// words, and read as a QList. Copies are values, as QList's are.
template <typename T>
class SparseList {
public:
    SparseList() = default;
    SparseList(QList<T> list) { assign(std::move(list)); }  // NOLINT: stands for the list it holds
    SparseList(std::initializer_list<T> items) { assign(QList<T>(items)); }
    SparseList(const SparseList& other)
        : m_list(other.m_list ? std::make_unique<QList<T>>(*other.m_list) : nullptr) {}
    SparseList(SparseList&&) noexcept = default;
    SparseList& operator=(const SparseList& other) {
        if (this != &other)
            assign(other.list());
        return *this;
    }
    SparseList& operator=(SparseList&&) noexcept = default;

    // NOLINTNEXTLINE: read wherever a QList is.
    operator const QList<T>&() const { return list(); }
    const QList<T>& list() const { return m_list ? *m_list : none(); }

    bool isEmpty() const { return !m_list || m_list->isEmpty(); }
    qsizetype size() const { return m_list ? m_list->size() : 0; }
    qsizetype count() const { return size(); }
    const T& at(qsizetype i) const { return m_list->at(i); }
    const T& operator[](qsizetype i) const { return m_list->at(i); }
    const T& first() const { return m_list->first(); }
    const T& last() const { return m_list->last(); }
    const T& constFirst() const { return m_list->constFirst(); }
    const T& constLast() const { return m_list->constLast(); }
    qsizetype indexOf(const T& item) const { return m_list ? m_list->indexOf(item) : -1; }
    bool contains(const T& item) const { return m_list && m_list->contains(item); }
    typename QList<T>::const_iterator begin() const { return list().begin(); }
    typename QList<T>::const_iterator end() const { return list().end(); }
    typename QList<T>::const_iterator cbegin() const { return list().cbegin(); }
    typename QList<T>::const_iterator cend() const { return list().cend(); }

    void append(T item) { grown().append(std::move(item)); }
    SparseList& operator<<(T item) {
        append(std::move(item));
        return *this;
    }
    void clear() { m_list.reset(); }

    friend bool operator==(const SparseList& a, const SparseList& b) {
        return a.list() == b.list();
    }
    friend bool operator==(const SparseList& a, const QList<T>& b) { return a.list() == b; }
    friend bool operator==(const QList<T>& a, const SparseList& b) { return a == b.list(); }
    friend bool operator!=(const SparseList& a, const SparseList& b) { return !(a == b); }
    friend bool operator!=(const SparseList& a, const QList<T>& b) { return !(a == b); }
    friend bool operator!=(const QList<T>& a, const SparseList& b) { return !(a == b); }

private:
    static const QList<T>& none() {
        static const QList<T> none;
        return none;
    }
    void assign(QList<T> list) {
        if (list.isEmpty())
            m_list.reset();
        else if (m_list)
            *m_list = std::move(list);
        else
            m_list = std::make_unique<QList<T>>(std::move(list));
    }
    QList<T>& grown() {
        if (!m_list)
            m_list = std::make_unique<QList<T>>();
        return *m_list;
    }

    std::unique_ptr<QList<T>> m_list;
};

}  // namespace vexaro
