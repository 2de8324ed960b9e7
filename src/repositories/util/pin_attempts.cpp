/*
 * Counts wrong PINs in a row and keeps the wall-clock end of the current wait in core storage,
 * reading both back on every call rather than caching them. failed raises the count and sets the
 * end from stepMs, waitLeftMs reports the remaining wait and pulls it in if the clock moved back,
 * and succeeded or reset clear both values.
 */
#include "repositories/util/pin_attempts.h"

#include "l10n/app_localizations.h"
#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"

#include <QDateTime>

#include <algorithm>

namespace vexaro {

namespace keys = storage_keys;

PinAttempts::PinAttempts(StorageRepository& storage) : m_storage(storage) {}

void PinAttempts::setClock(Clock clock) { m_clock = std::move(clock); }

void PinAttempts::reset() { store(0, 0); }

qint64 PinAttempts::now() const {
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

int PinAttempts::wrongInRow() const {
    bool ok = false;
    const int count = m_storage.getCoreData(QLatin1String(keys::kLockWrongCount)).toInt(&ok);
    // A missing or non-numeric count reads as 0, and a negative one is raised to 0.
    return ok ? std::max(0, count) : 0;
}

qint64 PinAttempts::waitUntil() const {
    bool ok = false;
    const qint64 until = m_storage.getCoreData(QLatin1String(keys::kLockWaitUntil)).toLongLong(&ok);
    return ok ? until : 0;
}

void PinAttempts::store(int wrongInRow, qint64 waitUntil) {
    m_storage.saveCoreData(QLatin1String(keys::kLockWrongCount), QString::number(wrongInRow));
    m_storage.saveCoreData(QLatin1String(keys::kLockWaitUntil), QString::number(waitUntil));
}

qint64 PinAttempts::stepMs(int wrongInRow) {
    if (wrongInRow < kFreeAttempts)
        return 0;
    // Capping the doublings keeps the shift small; the hour cap takes over long before. The fifth
    // wrong PIN waits 30 s, the sixth 60 s, and the twelfth 3,840 s, which is capped to 3,600 s.
    const int doublings = std::min(wrongInRow - kFreeAttempts, 16);
    return std::min(kFirstWaitMs << doublings, kLongestWaitMs);
}

qint64 PinAttempts::waitLeftMs() {
    const qint64 until = waitUntil();
    if (until <= 0)
        return 0;
    const qint64 t = now();
    const qint64 left = until - t;
    if (left <= 0)
        return 0;
    const int count = wrongInRow();
    const qint64 step = stepMs(count);
    if (left > step) {
        // The clock went back: the wait ends one step from now, never later.
        store(count, step > 0 ? t + step : 0);
        return step;
    }
    return left;
}

void PinAttempts::failed() {
    const int count = wrongInRow() + 1;
    const qint64 step = stepMs(count);
    // Below five wrong PINs the stored end is 0, so no wait runs.
    store(count, step > 0 ? now() + step : 0);
}

void PinAttempts::succeeded() {
    // Skips both writes when nothing is stored.
    if (wrongInRow() != 0 || waitUntil() != 0)
        reset();
}

QString PinAttempts::waitText(const AppLocalizations* l, qint64 leftMs) {
    // Rounded up to whole seconds: 1 ms reads as 1 s, and 61,000 ms is 61 s, shown as 2 min.
    const qint64 seconds = (std::max<qint64>(0, leftMs) + 999) / 1000;
    // From a minute on, whole minutes rounded up: the wait never reads shorter than it is.
    const bool minutes = seconds >= 60;
    const QString number = QString::number(minutes ? (seconds + 59) / 60 : seconds);
    if (!l)
        return QStringLiteral("Too many wrong PINs. Try again in %1\u00A0%2.")
            .arg(number, minutes ? QStringLiteral("min") : QStringLiteral("s"));
    return (minutes ? l->pin_wait_minutes() : l->pin_wait_seconds()).arg(l->isolatedValue(number));
}

}  // namespace vexaro
