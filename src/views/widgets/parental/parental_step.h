#pragma once

// The parental step of the browsing pages: an action on a locked row runs only after the right
// PIN, and what that PIN opened stays open while the page keeps the step.

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>

namespace vexaro {

class UtilRepository;

// Asks for the PIN over `owner`, and runs the action after the right one while the owner lives.
class ParentalPrompt {
public:
    ParentalPrompt(QWidget* owner, UtilRepository* util) : m_owner(owner), m_util(util) {}

    // Without a prompt to show (no utility repository) a locked row stays locked.
    void ask(std::function<void()> afterPin) const;
    // `action` at once when `allowed`, else after the right PIN (for this action only).
    void pass(bool allowed, std::function<void()> action) const;

private:
    QPointer<QWidget> m_owner;
    UtilRepository* m_util;
};

// As the prompt, remembering the ids the right PIN opened. `Opened` holds one QSet<QString> of
// ids per kind of row (categories, channels, items).
template <class Opened>
class ParentalStep : public ParentalPrompt {
public:
    using Kind = QSet<QString> Opened::*;

    ParentalStep(QWidget* owner, UtilRepository* util, Opened opened = {})
        : ParentalPrompt(owner, util), m_opened(std::move(opened)) {}

    const Opened& opened() const { return m_opened; }
    void forget() { m_opened = {}; }

    using ParentalPrompt::pass;
    // As pass(), and after the right PIN `id` stays open under `kind` before `action` runs.
    void pass(bool allowed, Kind kind, QString id, std::function<void()> action) {
        if (allowed) {
            action();
            return;
        }
        ask([this, kind, id = std::move(id), action = std::move(action)] {
            (m_opened.*kind).insert(id);
            action();
        });
    }

private:
    Opened m_opened;
};

}  // namespace vexaro
