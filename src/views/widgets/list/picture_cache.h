#pragma once

// Network pictures for the rows and tiles of long lists: a picture is fetched when a row on
// screen first asks for it, a few at a time, newest first; fetches of rows that scrolled away are
// dropped or cancelled (retain); the pictures are kept scaled, within a budget of memory. The
// fetching itself, with its limits, is the PictureLoader's.

#include <QCache>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>

namespace vexaro {

class PictureFetch;

class PictureCache : public QObject {
    Q_OBJECT

public:
    struct Options {
        QSize scaleTo = QSize(240, 300);  // kept at most this size (the aspect kept)
        bool cover = false;               // scaled to cover scaleTo rather than to fit in it
        qint64 keptBytes = 48ll * 1024 * 1024;
        int parallel = 4;
        qint64 maxBytes = 4ll * 1024 * 1024;
        int timeoutMs = 15000;   // longest silence
        int deadlineMs = 30000;  // the whole fetch
        int queueLimit = 600;
    };

    explicit PictureCache(Options options, QObject* parent = nullptr);
    ~PictureCache() override;

    // The picture when it is here; otherwise null, and it is fetched (a failed one is not again).
    QPixmap picture(const QString& url);
    // Drops the queued fetches and cancels the running ones of every address not in `wanted`.
    void retain(const QSet<QString>& wanted);

    // The memory the kept pictures take, and the fetches waiting and running.
    qint64 keptBytes() const { return qint64(m_pictures.totalCost()) * 1024; }
    int keptCount() const { return int(m_pictures.count()); }
    int queued() const { return int(m_queue.size()); }
    int running() const { return int(m_running.size()); }
    bool failed(const QString& url) const { return m_failed.contains(url); }

signals:
    void loaded(const QString& url);

private:
    void next();
    void fail(const QString& url);

    Options m_options;
    QCache<QString, QPixmap> m_pictures;
    QSet<QString> m_failed;
    QList<QString> m_queue;
    QHash<QString, PictureFetch*> m_running;
};

}  // namespace vexaro
