/*
 * Keeps text values under string keys in two engine boxes: a core box opened once, and a selected
 * playlist box that can be swapped. Small values are read and put on the calling thread through
 * readValue and writeValue, and keys named by isProtectedKey pass through the protector. Large
 * values are read through a box text reader, or built and protected on a worker by runOnWorker,
 * and then put. The shared WriteOrder counts per-slot generations, per-box clear epochs, in-flight
 * worker saves and running worker jobs, so UI-thread puts and clears land after any worker put of
 * the same slot, or make that put skip. m_selection lets only the newest asynchronous open select
 * its box, and the destructor waits until no worker job still uses the protector.
 */
#include "repositories/storage/storage_repository.h"

#include "repositories/content/worker.h"
#include "repositories/protect/data_protector.h"
#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_values.h"
#include "shared/utils/app_constants.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QPointer>
#include <QRegularExpression>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <unordered_map>

namespace vexaro {

namespace keys = storage_keys;
namespace values = storage_values;

const QString StorageRepository::kCoreBoxName = QStringLiteral("arka-vexaro-box");

namespace {

std::string toStd(const QString& s) { return s.toStdString(); }

// Waits for the engine's future without blocking the event loop.
template <typename T>
QCoro::Task<T> awaitFuture(std::shared_future<T> future) {
    using namespace std::chrono_literals;
    // Polls with a zero timeout and yields 1 ms to the event loop between polls, so an open that
    // takes 50 ms resumes this coroutine about 50 times before get() gives the result.
    while (future.wait_for(0s) != std::future_status::ready)
        co_await QCoro::sleepFor(1ms);
    co_return future.get();
}

QString statusText(const arka::Status& status) { return QString::fromStdString(status.toString()); }

// A key of one box, as the write order counts it.
std::string slotName(const arka::BoxPtr& box, const QString& key) {
    // The NUL separator keeps slots of different boxes apart: box "ab" with key "c" and box "a"
    // with key "bc" give "ab\0c" and "a\0bc".
    return box->name() + '\0' + key.toStdString();
}

}  // namespace

// A worker save takes its generation when issued and puts only if no later save of the key, and
// no clear of the box, came after it. UI-thread puts and clears of a key with a worker save in
// flight wait on `putMutex`, so they land after that worker's put or make it skip.
struct StorageRepository::WriteOrder {
    std::mutex mutex;  // guards the counters below; held only briefly
    // Held across a worker's currency check and its put, and by UI-thread puts and clears that
    // must not interleave with that put. Whenever both locks are held, it is taken before `mutex`.
    std::mutex putMutex;
    // Notified by finished(); the destructor waits on it until `running` is 0.
    std::condition_variable idle;
    // Per slot, raised by each worker save when it is issued and by each UI-thread put made while
    // a worker save of the slot is in flight. A worker puts only if the number it took is still
    // the current one. Entries are never erased.
    std::unordered_map<std::string, quint64> generation;
    // An entry is erased when its count drops to 0, so count() tells whether any save of the slot
    // is pending.
    std::unordered_map<std::string, int> inFlight;   // worker saves per slot
    // Keyed by box name and raised by clearOrdered; a worker save whose snapshot differs skips its
    // put.
    std::unordered_map<std::string, quint64> epoch;  // clears per box
    // Raised on the UI thread before a job is posted and lowered by finished() on the worker.
    int running = 0;                                 // worker reads and saves

    // The decrement happens under the lock and the notify after it is released; the destructor's
    // predicate reads `running` under the same lock, so it cannot miss the last decrement.
    void finished() {
        {
            std::lock_guard lock(mutex);
            --running;
        }
        idle.notify_all();
    }
};

StorageRepository::StorageRepository(QObject* parent)
    : StorageRepository(arka::Arka::instance(), DataProtector::instance(), parent) {}

// m_order is shared, and each worker lambda keeps a copy, so WriteOrder outlives a repository
// destroyed while a job is still finishing.
StorageRepository::StorageRepository(arka::ArkaImpl& engine, DataProtector& protector,
                                     QObject* parent)
    : QObject(parent),
      m_engine(engine),
      m_protector(protector),
      m_order(std::make_shared<WriteOrder>()) {}

StorageRepository::~StorageRepository() {
    // Workers use the protector, which need not outlive this repository.
    std::unique_lock lock(m_order->mutex);
    // Blocks the calling thread until every posted job has called finished(). A save calls
    // finished() before waiting on its file write, so that wait does not hold up destruction.
    m_order->idle.wait(lock, [this] { return m_order->running == 0; });
}

QString StorageRepository::folder() const {
    // With no folder given to initCoreStorage, or an empty one, this falls back to
    // LOCAL_DATA_PATH.
    return m_folder.isEmpty() ? AppConstants::LOCAL_DATA_PATH : m_folder;
}

bool StorageRepository::initCoreStorage(QString* error, const QString& folder) {
    // The folder is kept even when the open fails, and later playlist boxes are opened in it. On
    // failure m_coreArka stays as it was.
    m_folder = folder;
    auto box = m_engine.openBox(toStd(kCoreBoxName), toStd(this->folder()));
    if (!box.ok()) {
        if (error)
            *error = statusText(box.status());
        return false;
    }
    m_coreArka = std::move(box).value();
    return true;
}

QString StorageRepository::setBoxName(const QString& playlistId) {
    // The pattern admits 1 to 64 lowercase characters, so "news_1" gives "kiv-news_1". "News", an
    // empty id or a 65-character id are hashed instead: "kiv-h" plus 64 hex characters, 69 in all.
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9_-]{1,64}$"));
    if (plain.match(playlistId).hasMatch())
        return QStringLiteral("kiv-") + playlistId;
    const QByteArray digest =
        QCryptographicHash::hash(playlistId.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("kiv-h") + QString::fromLatin1(digest);
}

void StorageRepository::selectDataBox(arka::BoxPtr box) { m_dataArka = std::move(box); }

bool StorageRepository::openDataStorage(const QString& playlistId, QString* error) {
    // Raising the counter before the synchronous open makes any initDataStroage still awaiting an
    // open stale. That call then leaves the selection alone, even if this open fails.
    ++m_selection;
    auto box = m_engine.openBox(toStd(setBoxName(playlistId)), toStd(folder()));
    if (!box.ok()) {
        if (error)
            *error = statusText(box.status());
        return false;
    }
    selectDataBox(std::move(box).value());
    return true;
}

QCoro::Task<bool> StorageRepository::initDataStroage(QString playlistId) {
    // The token of this selection. If call A takes 5 and call B takes 6, and A's open finishes
    // last, A sees 5 != 6 and selects nothing.
    const quint64 selection = ++m_selection;
    // The coroutine frame can outlive the repository while it is suspended; the QPointer becomes
    // null if the repository is destroyed meanwhile.
    QPointer self(this);
    auto result =
        co_await awaitFuture(m_engine.openBoxAsync(toStd(setBoxName(playlistId)), toStd(folder())));
    // A stale selection still completes with true: the box opened, it just is not selected.
    if (!self || !result.ok())
        co_return false;
    // A later selection has been issued meanwhile: it decides the selected box.
    if (selection == m_selection)
        selectDataBox(std::move(result).value());
    co_return true;
}

void StorageRepository::openDataBoxAhead(const QString& playlistId) {
    if (playlistId.isEmpty())
        return;
    const QString name = setBoxName(playlistId);
    // Only an existing ".arka" file under the data folder starts an open, so no box is started for
    // a playlist never stored.
    if (!QFile::exists(QDir(folder()).filePath(name + QLatin1String(".arka"))))
        return;
    // The open's outcome is the selection's to see: its own open waits for this one.
    (void)m_engine.openBoxAsync(toStd(name), toStd(folder()));
}

QString StorageRepository::dataBoxName() const {
    return m_dataArka ? QString::fromStdString(m_dataArka->name()) : QString();
}

bool StorageRepository::isProtectedKey(const QString& key) {
    return key == QLatin1String(keys::kPlaylists) || key == QLatin1String(keys::kLockCode) ||
           key == QLatin1String(keys::kSavedM3uData);
}

QString StorageRepository::readValue(const arka::BoxPtr& box, const QString& key) const {
    if (!box)
        return {};
    const auto stored = box->getString(toStd(key));
    if (!stored)
        return {};
    QString text = QString::fromStdString(*stored);
    // Only text the protector recognises is unprotected, so a plain value written under a
    // protected key reads back as it is. A failed unprotect reads as "".
    if (isProtectedKey(key) && DataProtector::isProtected(text))
        return m_protector.unprotect(text, key).value_or(QString());
    return text;
}

void StorageRepository::writeValue(const arka::BoxPtr& box, const QString& key,
                                   const QString& value) {
    if (!box)
        return;
    QString stored = value;
    // An empty value is stored as "" without the protector, so clearing a secret needs no
    // protection key.
    if (isProtectedKey(key) && !value.isEmpty()) {
        // Without a key the secret is not kept at all rather than kept in the clear.
        stored = m_protector.protect(value, key).value_or(QString());
    }
    // Not waited for: the value is visible at once, the file write runs behind it.
    putOrdered(box, key, toStd(stored));
}

void StorageRepository::putOrdered(const arka::BoxPtr& box, const QString& key,
                                   std::string stored) {
    const std::string slot = slotName(box, key);
    bool pending = false;
    {
        std::lock_guard lock(m_order->mutex);
        // The fast path: with no worker save of this slot in flight, the put needs no putMutex.
        if (m_order->inFlight.count(slot) > 0) {
            pending = true;
            // Raising the generation makes an in-flight worker that has not yet checked skip its
            // put. For example, it took 3, this makes 4, and 3 != 4. A worker already past its
            // check holds putMutex, so the put below waits and lands after it.
            ++m_order->generation[slot];
        }
    }
    if (!pending) {
        (void)box->put(toStd(key), std::move(stored));
        return;
    }
    std::lock_guard put(m_order->putMutex);
    (void)box->put(toStd(key), std::move(stored));
}

QCoro::Task<QByteArray> StorageRepository::getStringDataUtf8(QString key) const {
    // The box is taken at call time: a selection made while this read is on the worker does not
    // redirect it.
    return getStringDataUtf8(m_dataArka, std::move(key));
}

QCoro::Task<QByteArray> StorageRepository::getStringDataUtf8(arka::BoxPtr box, QString key) const {
    if (!box)
        co_return QByteArray();
    // Taken here, read on the worker: a large text comes from the box file straight into the
    // array, and the UI thread touches none of it.
    arka::Box::TextReader reader = box->stringReader(toStd(key));
    // An absent key gives an empty array without posting any job.
    if (!reader)
        co_return QByteArray();
    {
        std::lock_guard lock(m_order->mutex);
        // Counted before the job is posted, so the destructor waits for this read.
        ++m_order->running;
    }
    auto job =
        runOnWorker([order = m_order, reader = std::move(reader), key, protector = &m_protector] {
            QByteArray stored;
            // The reader asks for a buffer of the text's size n; the array is resized to n and its
            // storage is handed back to be filled.
            const bool found = reader([&](size_t n) {
                stored.resize(static_cast<qsizetype>(n));
                return stored.data();
            });
            if (!found)
                stored = QByteArray();
            else if (isProtectedKey(key) && DataProtector::isProtected(QByteArrayView(stored)))
                stored =
                    protector->unprotectUtf8(QByteArrayView(stored), key).value_or(QByteArray());
            // Called after the last use of `protector`, which is the condition the destructor
            // waits for.
            order->finished();
            return stored;
        });
    co_return co_await job;
}

QCoro::Task<> StorageRepository::saveStringDataUtf8(QString key, QByteArray value) {
    // As with reads, the selected box is taken at call time.
    return saveStringDataUtf8(m_dataArka, std::move(key), std::move(value));
}

QCoro::Task<> StorageRepository::saveStringDataUtf8(arka::BoxPtr box, QString key,
                                                    QByteArray value) {
    // Decided on the UI thread from the key and the value's emptiness; an empty value is stored
    // plain.
    const bool protect = isProtectedKey(key) && !value.isEmpty();
    return saveLargeOnWorker(
        std::move(box), std::move(key), protect, [value = std::move(value)]() mutable {
            // As saveStringData would store it: malformed UTF-8 is stored as its decoded text.
            if (!value.isValidUtf8())
                value = QString::fromUtf8(value).toUtf8();
            std::string plain(value.constData(), static_cast<size_t>(value.size()));
            // The array's buffer is released, so only the std::string copy is held while it is
            // protected and put.
            value = QByteArray();
            return plain;
        });
}

QCoro::Task<> StorageRepository::saveStringDataUtf8(arka::BoxPtr box, QString key,
                                                    std::string value) {
    const bool protect = isProtectedKey(key) && !value.empty();
    return saveLargeOnWorker(std::move(box), std::move(key), protect,
                             [value = std::move(value)]() mutable {
                                 // Valid text is moved through without a copy; only malformed text
                                 // is re-encoded.
                                 if (!QByteArrayView(value).isValidUtf8())
                                     value = QString::fromUtf8(QByteArrayView(value)).toStdString();
                                 return std::move(value);
                             });
}

QCoro::Task<> StorageRepository::saveStringDataUtf8(arka::BoxPtr box, QString key,
                                                    std::shared_ptr<const std::string> value) {
    // A null pointer counts as empty and is stored as "" without protection.
    const bool protect = isProtectedKey(key) && value && !value->empty();
    return saveLargeOnWorker(std::move(box), std::move(key), protect,
                             [value = std::move(value)]() mutable {
                                 std::string plain = value ? *value : std::string();
                                 // Drops this lambda's reference to the caller's text once the
                                 // worker's copy exists.
                                 value.reset();
                                 if (!QByteArrayView(plain).isValidUtf8())
                                     plain = QString::fromUtf8(QByteArrayView(plain)).toStdString();
                                 return plain;
                             });
}

QCoro::Task<std::shared_ptr<const std::string>> StorageRepository::getStoredText(
    arka::BoxPtr box, QString key) const {
    if (!box)
        co_return std::shared_ptr<const std::string>();
    // Taken here, read on the worker: a large text comes from the box file straight into the
    // string, and the UI thread touches none of it.
    arka::Box::TextReader reader = box->stringReader(toStd(key));
    if (!reader)
        co_return std::shared_ptr<const std::string>();
    {
        std::lock_guard lock(m_order->mutex);
        ++m_order->running;
    }
    auto job =
        runOnWorker([order = m_order, reader = std::move(reader), key, protector = &m_protector] {
            auto text = std::make_shared<std::string>();
            const bool found = reader([&](size_t n) {
                text->resize(n);
                return text->data();
            });
            if (!found) {
                // Absent once read on the worker: null, as for a null box.
                text.reset();
            } else if (isProtectedKey(key) && DataProtector::isProtected(QByteArrayView(*text))) {
                const std::optional<QByteArray> plain =
                    protector->unprotectUtf8(QByteArrayView(*text), key);
                // The unprotected bytes are copied into a new string; a failed unprotect gives
                // null rather than an empty string.
                text = plain ? std::make_shared<std::string>(plain->constData(),
                                                             static_cast<size_t>(plain->size()))
                             : std::shared_ptr<std::string>();
            }
            order->finished();
            return std::shared_ptr<const std::string>(std::move(text));
        });
    co_return co_await job;
}

QCoro::Task<> StorageRepository::saveLargeOnWorker(arka::BoxPtr box, QString key, bool protect,
                                                   std::function<std::string()> plain) {
    // A null box returns at once, before anything is counted.
    if (!box)
        co_return;
    const std::string slot = slotName(box, key);
    quint64 generation = 0;
    quint64 epoch = 0;
    {
        std::lock_guard lock(m_order->mutex);
        // The generation and epoch are taken on the UI thread when the save is issued, so issue
        // order decides which save wins. If save A takes 1 and B takes 2, and B's worker runs
        // first, B puts; A then sees 2 != 1 and skips.
        generation = ++m_order->generation[slot];
        epoch = m_order->epoch[box->name()];
        // Makes putOrdered and holdsAlready see a save of this slot as pending.
        ++m_order->inFlight[slot];
        ++m_order->running;
    }
    auto job = runOnWorker([order = m_order, box, key, slot, generation, epoch,
                            plain = std::move(plain), protect, protector = &m_protector]() mutable {
        std::string stored = plain();
        // Releases the captured value as soon as its text is built.
        plain = nullptr;
        if (protect) {
            // Without a key the secret is not kept at all rather than kept in the clear.
            const std::optional<QByteArray> text =
                protector->protectUtf8(QByteArrayView(stored), key);
            stored = text ? std::string(text->constData(), static_cast<size_t>(text->size()))
                          : std::string();
        }
        // Left invalid unless the put below runs; the wait afterwards checks this.
        arka::Completion written;
        {
            // Holding putMutex across the check and the put means a UI put or clear either bumps
            // its counter before the check, so this save skips, or waits here until the put is
            // done.
            std::lock_guard put(order->putMutex);
            bool current = false;
            {
                std::lock_guard lock(order->mutex);
                current =
                    order->generation[slot] == generation && order->epoch[box->name()] == epoch;
            }
            if (current)
                written = box->put(key.toStdString(), std::move(stored));
            std::lock_guard lock(order->mutex);
            // Decremented while putMutex is still held, so a UI put that then finds the slot idle
            // cannot land before this put.
            if (--order->inFlight[slot] == 0)
                order->inFlight.erase(slot);
        }
        // Called before the file wait, so destruction and clears only wait for the in-memory put.
        order->finished();
        // The box holds a large text until its file has it: the caller learns when it is let
        // go, so that it does not read the next one meanwhile. Bounded, for a file that hangs.
        if (written.valid())
            (void)written.wait_for(std::chrono::seconds(60));
        return true;
    });
    // The caller's task completes when the worker's lambda returns.
    co_await job;
}

bool StorageRepository::holdsAlready(const arka::BoxPtr& box, const QString& key,
                                     const QString& value) const {
    if (!box)
        return false;
    {
        // A worker save under way may replace what the box holds now.
        std::lock_guard lock(m_order->mutex);
        if (m_order->inFlight.count(slotName(box, key)) > 0)
            return false;
    }
    const auto stored = box->getString(toStd(key));
    if (!stored)
        return false;
    // For a protected key, only a stored value that is protected and unprotects to `value`
    // matches. A plain value under a protected key never matches, so saving it again rewrites it
    // protected.
    if (isProtectedKey(key) && !value.isEmpty())
        return DataProtector::isProtected(QString::fromStdString(*stored)) &&
               readValue(box, key) == value;
    // Compares the stored bytes with the UTF-8 of `value`.
    return *stored == toStd(value);
}

void StorageRepository::saveCoreData(const QString& key, const QString& value) {
    // The core box's values are small and are saved again at every start: only a change is
    // written, so the box file does not grow by the same values each time.
    if (holdsAlready(m_coreArka, key, value))
        return;
    writeValue(m_coreArka, key, value);
}

bool StorageRepository::saveCoreSecret(const QString& key, const QString& value) {
    if (!m_coreArka)
        return false;
    // An equal value already held counts as success without a write.
    if (holdsAlready(m_coreArka, key, value))
        return true;
    // Unprotected keys and empty values take the ordinary path, which cannot fail here.
    if (!isProtectedKey(key) || value.isEmpty()) {
        writeValue(m_coreArka, key, value);
        return true;
    }
    std::optional<QString> stored = m_protector.protect(value, key);
    // Returning before any put keeps the old value when protection fails or gives nothing.
    if (!stored || stored->isEmpty())
        return false;
    putOrdered(m_coreArka, key, toStd(*stored));
    return true;
}

QString StorageRepository::getCoreData(const QString& key, const QString& defaultVal) const {
    if (!m_coreArka)
        return defaultVal;
    const auto stored = m_coreArka->getString(toStd(key));
    if (!stored)
        return defaultVal;
    // Read again through readValue so that a protected value is unprotected; a plain one comes
    // back as it is.
    if (isProtectedKey(key)) {
        const QString text = readValue(m_coreArka, key);
        // A protected value that cannot be read is absent.
        if (text.isEmpty() && !stored->empty())
            return defaultVal;
        return text;
    }
    // An unprotected key stored as "" reads as "", not as `defaultVal`.
    return QString::fromStdString(*stored);
}

void StorageRepository::saveStringData(const QString& key, const QString& value) {
    writeValue(m_dataArka, key, value);
}

QString StorageRepository::getStringData(const QString& key) const {
    return readValue(m_dataArka, key);
}

QStringList StorageRepository::getCoreIds(const QString& key) const {
    // The id list is a single text in the box, split and joined by the storage_values helpers.
    return values::splitIds(getCoreData(key));
}

void StorageRepository::saveCoreIds(const QString& key, const QStringList& ids) {
    saveCoreData(key, values::joinIds(ids));
}

QStringList StorageRepository::getIds(const QString& key) const {
    return values::splitIds(getStringData(key));
}

QStringList StorageRepository::getIds(const arka::BoxPtr& box, const QString& key) const {
    return values::splitIds(readValue(box, key));
}

void StorageRepository::saveIds(const QString& key, const QStringList& ids) {
    saveStringData(key, values::joinIds(ids));
}

QStringList StorageRepository::getLockedCategories(ContentsType type) const {
    switch (type) {
    case ContentsType::movie: return getIds(QLatin1String(keys::kLockedMovies));
    case ContentsType::series: return getIds(QLatin1String(keys::kLockedSeries));
    case ContentsType::channel: return getIds(QLatin1String(keys::kLockedChannels));
    // Episodes have no locked list; they fall here with any other kind and give an empty list.
    default: return {};
    }
}

QStringList StorageRepository::getWatchedContents(ContentsType type) const {
    return getWatchedContents(m_dataArka, type);
}

QStringList StorageRepository::getWatchedContents(const arka::BoxPtr& box,
                                                  ContentsType type) const {
    switch (type) {
    case ContentsType::movie: return getIds(box, QLatin1String(keys::kWatchedMovies));
    case ContentsType::episod: return getIds(box, QLatin1String(keys::kWatchedEpisods));
    case ContentsType::series: return getIds(box, QLatin1String(keys::kWatchedSeries));
    case ContentsType::channel: return getIds(box, QLatin1String(keys::kWatchedChannels));
    default: return {};
    }
}

QStringList StorageRepository::getFavoriteContents(ContentsType type) const {
    return getFavoriteContents(m_dataArka, type);
}

QStringList StorageRepository::getFavoriteContents(const arka::BoxPtr& box,
                                                   ContentsType type) const {
    switch (type) {
    case ContentsType::movie: return getIds(box, QLatin1String(keys::kFavoriteMovies));
    case ContentsType::episod: return getIds(box, QLatin1String(keys::kFavoriteEpisods));
    case ContentsType::series: return getIds(box, QLatin1String(keys::kFavoriteSeries));
    case ContentsType::channel: return getIds(box, QLatin1String(keys::kFavoriteChannels));
    default: return {};
    }
}

std::shared_future<arka::Result<size_t>> StorageRepository::clearOrdered(const arka::BoxPtr& box) {
    bool pending = false;
    {
        std::lock_guard lock(m_order->mutex);
        // Raising the epoch first makes any worker save not yet past its check skip its put, so no
        // save issued before the clear lands after it.
        ++m_order->epoch[box->name()];
        // Worker reads count in `running` too, so a clear during a read also takes putMutex; this
        // only costs a short wait.
        pending = m_order->running > 0;
    }
    if (!pending)
        return box->clear();
    std::lock_guard put(m_order->putMutex);
    return box->clear();
}

QCoro::Task<bool> StorageRepository::clearCoreData() {
    if (!m_coreArka)
        co_return false;
    // The core box stays open and selected for later saves.
    auto cleared = co_await awaitFuture(clearOrdered(m_coreArka));
    co_return cleared.ok();
}

QCoro::Task<bool> StorageRepository::clearPlaylistData(QString playlistId) {
    auto opened =
        co_await awaitFuture(m_engine.openBoxAsync(toStd(setBoxName(playlistId)), toStd(folder())));
    if (!opened.ok())
        co_return false;
    arka::BoxPtr box = std::move(opened).value();
    // The box opened for the clear is neither selected nor closed here.
    auto cleared = co_await awaitFuture(clearOrdered(box));
    co_return cleared.ok();
}

QCoro::Task<bool> StorageRepository::closePlaylistData(QString playlistId) {
    auto box = m_engine.box(toStd(setBoxName(playlistId)));
    if (!box.ok())
        co_return true;  // not open: nothing to close
    arka::BoxPtr open = std::move(box).value();
    // Compared by pointer against the selected box.
    if (open == m_dataArka) {
        // No closed box stays selected: reads answer "" and saves do nothing until the next
        // selection, and a selection still opening this box does not bring it back.
        ++m_selection;
        // Reset before the close is awaited, so no read or save made during the close reaches this
        // box.
        m_dataArka.reset();
    }
    auto closed = co_await awaitFuture(open->close());
    co_return closed.ok();
}

bool StorageRepository::deletePlaylistFiles(const QString& playlistId) {
    const QString name = setBoxName(playlistId);
    if (m_engine.isBoxOpen(toStd(name)))
        return false;
    const QString base = QDir(folder()).filePath(name);
    bool removed = true;
    // A missing file is not a failure; only an existing file that cannot be removed makes the
    // result false.
    for (const char* extension : {".arka", ".arkac", ".lock"}) {
        const QString path = base + QLatin1String(extension);
        if (QFile::exists(path) && !QFile::remove(path))
            removed = false;
    }
    return removed;
}

QCoro::Task<int> StorageRepository::removeOtherPlaylistBoxes(QStringList keepIds) {
    QSet<QString> keep;
    // Ids are mapped through setBoxName, so a hashed id matches its file names.
    for (const QString& id : keepIds)
        keep.insert(setBoxName(id));
    const QDir dir(folder());
    // An empty folder path or a missing directory removes nothing.
    if (folder().isEmpty() || !dir.exists())
        co_return 0;
    QSet<QString> stale;
    for (const QString& file : dir.entryList({QStringLiteral("kiv-*")}, QDir::Files)) {
        // setBoxName never yields a dot, so the first dot ends the box name. "kiv-news.arka" and
        // "kiv-news.lock" both give "kiv-news" and are collected once.
        const QString name = file.left(file.indexOf(QLatin1Char('.')));
        if (!keep.contains(name))
            stale.insert(name);
    }
    // Checked after each awaited close, since the repository may be destroyed while suspended.
    QPointer<StorageRepository> self(this);
    int removed = 0;
    for (const QString& name : stale) {
        auto open = m_engine.box(toStd(name));
        if (open.ok()) {
            arka::BoxPtr box = std::move(open).value();
            if (box == m_dataArka)
                continue;  // the selected box is never deleted under its readers
            // An open box is closed before its files are removed.
            co_await awaitFuture(box->close());
            if (!self)
                co_return removed;
        }
        bool any = false;
        for (const char* ext : {".arka", ".arkac", ".lock"})
            any = QFile::remove(dir.filePath(name + QLatin1String(ext))) || any;
        // A box counts once when at least one of its files was removed.
        removed += any ? 1 : 0;
    }
    co_return removed;
}

// Settings.

double StorageRepository::subtitleSize() const {
    // The helper gives 40 when the stored text is absent or unparseable.
    return values::parseReal(getCoreData(QLatin1String(keys::kSubtitleSize)), 40.0);
}
bool StorageRepository::subtitleEnabled() const {
    return values::parseFlag(getCoreData(QLatin1String(keys::kSubtitleEnabled)), true);
}
quint32 StorageRepository::subtitleColor() const {
    return values::parseColor(getCoreData(QLatin1String(keys::kSubtitleColor)),
                              kSubtitleColorDefault);
}
quint32 StorageRepository::subtitleBackgroundColor() const {
    return values::parseColor(getCoreData(QLatin1String(keys::kSubtitleBackgroundColor)),
                              kSubtitleBackgroundDefault);
}
int StorageRepository::pipPosition() const {
    return values::parseInt(getCoreData(QLatin1String(keys::kPipPosition)), 0);
}
double StorageRepository::pipSize() const {
    return values::parseReal(getCoreData(QLatin1String(keys::kPipSize)), 400.0);
}
bool StorageRepository::channelAutoPlay() const {
    return values::parseFlag(getCoreData(QLatin1String(keys::kChannelAutoPlay)), true);
}
bool StorageRepository::visibleArchiveIcon() const {
    // Only the exact text "1" reads as on; an absent key gives the "1" default.
    return getCoreData(QLatin1String(keys::kVisibleArchiveIcon), QStringLiteral("1")) ==
           QLatin1String("1");
}
QString StorageRepository::sortChannelType() const {
    const QString v = getCoreData(QLatin1String(keys::kSortChannelType));
    // An empty or absent value gives "default"; any other stored text is returned as it is.
    return v.isEmpty() ? QStringLiteral("default") : v;
}
QString StorageRepository::streamFormat() const {
    const QString v = getCoreData(QLatin1String(keys::kStreamFormat));
    return v.isEmpty() ? QStringLiteral("0") : v;
}
QString StorageRepository::timeFormat() const {
    const QString v = getCoreData(QLatin1String(keys::kTimeFormat));
    return v.isEmpty() ? QStringLiteral("12-hour") : v;
}
int StorageRepository::contentUpdatePeriod() const {
    return values::parseInt(getCoreData(QLatin1String(keys::kContentUpdatePeriod)), 1);
}
std::optional<QDateTime> StorageRepository::savedContentUpdateDate() const {
    return values::parseUpdateStamp(getCoreData(QLatin1String(keys::kSavedContentUpdateDate)));
}

void StorageRepository::setSubtitleSize(double size) {
    // Each setter goes through saveCoreData, so an unchanged value is not written again.
    saveCoreData(QLatin1String(keys::kSubtitleSize), values::realText(size));
}
void StorageRepository::setSubtitleEnabled(bool on) {
    saveCoreData(QLatin1String(keys::kSubtitleEnabled), values::flagText(on));
}
void StorageRepository::setSubtitleColor(quint32 argb) {
    saveCoreData(QLatin1String(keys::kSubtitleColor), values::colorText(argb));
}
void StorageRepository::setSubtitleBackgroundColor(quint32 argb) {
    saveCoreData(QLatin1String(keys::kSubtitleBackgroundColor), values::colorText(argb));
}
void StorageRepository::setPipPosition(int index) {
    saveCoreData(QLatin1String(keys::kPipPosition), QString::number(index));
}
void StorageRepository::setPipSize(double size) {
    saveCoreData(QLatin1String(keys::kPipSize), values::realText(size));
}
void StorageRepository::setChannelAutoPlay(bool on) {
    saveCoreData(QLatin1String(keys::kChannelAutoPlay), values::flagText(on));
}
void StorageRepository::setVisibleArchiveIcon(bool on) {
    saveCoreData(QLatin1String(keys::kVisibleArchiveIcon), values::flagText(on));
}
void StorageRepository::setSavedContentUpdateDate(const QDateTime& local) {
    saveCoreData(QLatin1String(keys::kSavedContentUpdateDate), values::updateStamp(local));
}

}  // namespace vexaro
