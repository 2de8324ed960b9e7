#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

namespace vexaro {

class AppLocalizations;
class StorageRepository;

// Wrong PINs in a row, shared by every PIN prompt and the change-PIN form: from the fifth on,
// each wrong PIN makes them wait before they take another, 30 s and twice as long each further
// time, an hour at most. The right PIN starts the count again.
//
// The count and the end of the wait live in the core box (the end as wall-clock milliseconds),
// so a restart keeps both; a wait that ended while the app was closed is over. A clock set back
// never makes a wait longer than the step that started it.
class PinAttempts {
public:
    // Milliseconds since the epoch.
    using Clock = std::function<qint64()>;

    static constexpr int kFreeAttempts = 5;
    static constexpr qint64 kFirstWaitMs = 30'000;
    static constexpr qint64 kLongestWaitMs = 3'600'000;

    explicit PinAttempts(StorageRepository& storage);

    // For tests: the time source (none: the system clock).
    void setClock(Clock clock);
    void reset();

    // How long the prompts still wait; 0 when they take a PIN.
    qint64 waitLeftMs();
    void failed();
    void succeeded();
    int wrongInRow() const;

    // The wait after the `wrongInRow`-th wrong PIN in a row (0 before the fifth).
    static qint64 stepMs(int wrongInRow);
    // "Too many wrong PINs. Try again in 30 s." in the catalogue's language; a minute or more
    // in whole minutes ("… in 2 min.").
    static QString waitText(const AppLocalizations* l, qint64 leftMs);

private:
    qint64 now() const;
    qint64 waitUntil() const;
    void store(int wrongInRow, qint64 waitUntil);

    StorageRepository& m_storage;
    Clock m_clock;
};

}  // namespace vexaro
