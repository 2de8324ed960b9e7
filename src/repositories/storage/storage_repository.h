#pragma once

#include "arka/arka.h"
#include "shared/utils/contents_type.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <optional>

namespace vexaro {

class DataProtector;

// The way into the local store: the core box "arka-vexaro-box", open for the process's life,
// and the box of the selected playlist ("kiv-" + its id). Every key and value is a text. Reads
// are answered at once from memory; saves are started and not waited for (a read right after a
// save sees the new value). Used from the UI thread only.
//
// The stored playlists, the downloaded M3U text and the parental PIN carry account secrets, so
// they are kept protected by the per-user DataProtector; plain values written before that still
// read, and a protected value that cannot be unprotected reads as absent.
class StorageRepository : public QObject {
    Q_OBJECT

public:
    // The process-wide engine and the user's protector.
    explicit StorageRepository(QObject* parent = nullptr);
    // `engine` and `protector` must outlive this repository.
    StorageRepository(arka::ArkaImpl& engine, DataProtector& protector, QObject* parent = nullptr);
    ~StorageRepository() override;

    static const QString kCoreBoxName;  // "arka-vexaro-box"

    // Opens the core box in AppConstants::LOCAL_DATA_PATH (or `folder` when given). A failure
    // (a second instance holds the lock, an unreadable folder) ends start-up.
    [[nodiscard]] bool initCoreStorage(QString* error = nullptr, const QString& folder = QString());

    // "kiv-" + the playlist id, made safe for a file name: an id of 1 to 64 characters of
    // [a-z0-9_-] stands as it is; any other id (capitals, "/", "..", other characters) is replaced
    // by "h" + the SHA-256 hex digest of its UTF-8 bytes, which no plain id can equal. Every place
    // that names a playlist box goes through this.
    static QString setBoxName(const QString& playlistId);

    // Opens the playlist's box (an open one is reused) and makes it the selected box; the box
    // selected before stays open. When several selections overlap, the last one issued wins.
    QCoro::Task<bool> initDataStroage(QString playlistId);
    // The same, reading the file on the calling thread.
    [[nodiscard]] bool openDataStorage(const QString& playlistId, QString* error = nullptr);
    // Starts opening the box of `playlistId` on the engine's worker when its file is there (a
    // stored catalogue, hundreds of megabytes checked at open), so that the selection finds it
    // open or opening; nothing for a box that has no file yet. Selects nothing.
    void openDataBoxAhead(const QString& playlistId);
    // The name of the selected playlist box, "" before the first selection.
    QString dataBoxName() const;
    // The selected playlist's box (null before the first selection). Work that must stay with
    // the playlist it was started for keeps it and uses the calls below that take a box.
    arka::BoxPtr dataBox() const { return m_dataArka; }

    // Core box. Before initCoreStorage, reads give the default and saves are dropped.
    void saveCoreData(const QString& key, const QString& value);
    // The same for a value that must be kept protected: false, and the old value kept, when no
    // protection key can be had (saveCoreData would drop the value instead).
    [[nodiscard]] bool saveCoreSecret(const QString& key, const QString& value);
    QString getCoreData(const QString& key, const QString& defaultVal = QString()) const;
    // Selected playlist's box. Before a selection, reads give "" and saves are dropped.
    void saveStringData(const QString& key, const QString& value);
    QString getStringData(const QString& key) const;

    // The same for large values (cached catalogue lists, the M3U text), as UTF-8 bytes: the UI
    // thread only takes a reader of the stored text, and the read (from the box file, for a
    // large value) and any protection work run on a worker. A read gives what getStringData gives, as UTF-8. A save is visible
    // to reads once its task completes; a later save of the same key, by either call, wins over
    // an earlier one still in progress, and so does clearing the box.
    QCoro::Task<QByteArray> getStringDataUtf8(QString key) const;
    QCoro::Task<> saveStringDataUtf8(QString key, QByteArray value);
    // The same on a given playlist box; a null box reads "" and keeps nothing.
    QCoro::Task<QByteArray> getStringDataUtf8(arka::BoxPtr box, QString key) const;
    QCoro::Task<> saveStringDataUtf8(arka::BoxPtr box, QString key, QByteArray value);
    // The stored text for a reader that only reads it (a catalogue parser), read (from the box
    // file, for a large value) and unprotected on a worker into one string that is not copied
    // again. Null for an absent or unreadable value or a null box.
    QCoro::Task<std::shared_ptr<const std::string>> getStoredText(arka::BoxPtr box,
                                                                  QString key) const;
    // saveStringDataUtf8 for text that is already in the form the box keeps: an unprotected
    // value goes into the box without a copy.
    QCoro::Task<> saveStringDataUtf8(arka::BoxPtr box, QString key, std::string value);
    // The same for text the caller goes on reading; the box's copy is made on the worker.
    QCoro::Task<> saveStringDataUtf8(arka::BoxPtr box, QString key,
                                     std::shared_ptr<const std::string> value);

    // Id lists of the selected playlist's box, by kind; kinds without such a list give none.
    QStringList getLockedCategories(ContentsType type) const;
    QStringList getWatchedContents(ContentsType type) const;
    QStringList getFavoriteContents(ContentsType type) const;
    // Any id list, core or playlist box.
    QStringList getCoreIds(const QString& key) const;
    void saveCoreIds(const QString& key, const QStringList& ids);
    QStringList getIds(const QString& key) const;
    void saveIds(const QString& key, const QStringList& ids);
    // The same lists of a given playlist box.
    QStringList getIds(const arka::BoxPtr& box, const QString& key) const;
    QStringList getWatchedContents(const arka::BoxPtr& box, ContentsType type) const;
    QStringList getFavoriteContents(const arka::BoxPtr& box, ContentsType type) const;

    // Removes every key of the core box; completes when the file is emptied.
    QCoro::Task<bool> clearCoreData();
    // For clearing all data and deleting a playlist: empties, or closes, the box of a playlist
    // by its id (opening it when needed for the clear).
    QCoro::Task<bool> clearPlaylistData(QString playlistId);
    QCoro::Task<bool> closePlaylistData(QString playlistId);
    // Removes a closed playlist box's files (the box, a compaction left over, the lock file)
    // from the data folder. False while the box is open or when a file stays.
    bool deletePlaylistFiles(const QString& playlistId);
    // Deletes the files of every playlist box in the data folder that belongs to none of
    // `keepIds` (boxes of playlists deleted elsewhere), closing any that is open. Completes with
    // the number of boxes removed.
    QCoro::Task<int> removeOtherPlaylistBoxes(QStringList keepIds);

    // Settings of the core box with their defaults (absent or empty gives the default).
    double subtitleSize() const;              // 40
    bool subtitleEnabled() const;             // on
    quint32 subtitleColor() const;            // white
    quint32 subtitleBackgroundColor() const;  // black at 87 %
    int pipPosition() const;                  // 0
    double pipSize() const;                   // 400
    bool channelAutoPlay() const;             // on
    bool visibleArchiveIcon() const;          // on
    QString sortChannelType() const;          // "default"
    QString streamFormat() const;             // "0"
    QString timeFormat() const;               // "12-hour"
    int contentUpdatePeriod() const;          // 1 (days)
    std::optional<QDateTime> savedContentUpdateDate() const;
    void setSubtitleSize(double size);
    void setSubtitleEnabled(bool on);
    void setSubtitleColor(quint32 argb);
    void setSubtitleBackgroundColor(quint32 argb);
    void setPipPosition(int index);
    void setPipSize(double size);
    void setChannelAutoPlay(bool on);
    void setVisibleArchiveIcon(bool on);
    void setSavedContentUpdateDate(const QDateTime& local);

    static constexpr quint32 kSubtitleColorDefault = 0xFFFFFFFF;
    static constexpr quint32 kSubtitleBackgroundDefault = 0xDD000000;

    // Whether values under `key` are kept protected.
    static bool isProtectedKey(const QString& key);

    // The order of saves that run on workers; shared with them, so it outlives the repository.
    struct WriteOrder;

private:
    QString readValue(const arka::BoxPtr& box, const QString& key) const;
    void writeValue(const arka::BoxPtr& box, const QString& key, const QString& value);
    // Whether the box already holds `value` under `key`, with no worker save of it under way.
    bool holdsAlready(const arka::BoxPtr& box, const QString& key, const QString& value) const;
    QString folder() const;
    void selectDataBox(arka::BoxPtr box);
    // A UI-thread put into the selected box, ordered after any worker save of the same key.
    void putOrdered(const arka::BoxPtr& box, const QString& key, std::string stored);
    // Empties the box in memory now, after any worker save already putting into it.
    std::shared_future<arka::Result<size_t>> clearOrdered(const arka::BoxPtr& box);
    // A large save: `plain` runs on a worker and gives the value's valid UTF-8 text, which is
    // protected there when the key asks for it and put in the box.
    QCoro::Task<> saveLargeOnWorker(arka::BoxPtr box, QString key, bool protect,
                                    std::function<std::string()> plain);

    arka::ArkaImpl& m_engine;
    DataProtector& m_protector;
    QString m_folder;
    arka::BoxPtr m_coreArka;
    arka::BoxPtr m_dataArka;
    quint64 m_selection = 0;
    std::shared_ptr<WriteOrder> m_order;
};

}  // namespace vexaro
