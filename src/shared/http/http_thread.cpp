#include "shared/http/http_thread.h"

#include <QCoreApplication>
#include <QFuture>
#include <QIODevice>
#include <QPromise>

#include <QCoroFuture>

namespace vexaro {

namespace {

// Appends the body to one string, sized once from the announced length.
class StringSink : public QIODevice, public ExpectsLength {
public:
    explicit StringSink(std::string& out) : m_out(out) { open(QIODevice::WriteOnly); }
    void expectLength(qint64 length) override {
        if (length > 0 && size_t(length) > m_out.capacity())
            m_out.reserve(size_t(length));
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        m_out.append(data, size_t(size));
        return size;
    }

private:
    std::string& m_out;
};

}  // namespace

struct HttpThread::Pending {
    QPromise<void> done;
    Answer answer;
    std::shared_ptr<std::atomic<bool>> open;
};

HttpThread::HttpThread() {
    m_thread.setObjectName(QStringLiteral("http"));
    m_thread.start();
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    QMetaObject::invokeMethod(
        m_context, [this] { m_client = std::make_unique<HttpClient>(); },
        Qt::BlockingQueuedConnection);
}

HttpThread::~HttpThread() {
    m_open->store(false);
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            // The aborted requests end here, on their own thread, before their manager goes.
            m_client->abortAll();
            // Their coroutines resume from posted events: let them end before the manager goes.
            QCoreApplication::sendPostedEvents();
            m_client.reset();
            delete m_context;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QCoro::Task<> HttpThread::run(HttpClient* client, std::shared_ptr<Pending> pending, QUrl url,
                              HttpOptions options) {
    {
        StringSink sink(pending->answer.body);
        pending->answer.reply = co_await client->download(url, &sink, options);
    }
    if (!pending->answer.reply.ok() || pending->answer.reply.tooLarge ||
        pending->answer.reply.cancelled)
        std::string().swap(pending->answer.body);
    // The cancellation is the caller's object: its last reference goes back to its own thread.
    if (std::shared_ptr<Cancellation> cancellation = std::move(options.cancellation)) {
        Cancellation* target = cancellation.get();
        QMetaObject::invokeMethod(target, [held = std::move(cancellation)] {});
    }
    // A caller whose thread object is gone is left waiting: it belonged to an owner that no
    // longer exists.
    if (pending->open->load())
        pending->done.finish();
}

QCoro::Task<HttpThread::Answer> HttpThread::get(QUrl url, HttpOptions options) {
    auto pending = std::make_shared<Pending>();
    pending->open = m_open;
    QFuture<void> finished = pending->done.future();
    pending->done.start();
    QMetaObject::invokeMethod(m_context, [this, pending, url, options]() mutable {
        (void)run(m_client.get(), pending, std::move(url), std::move(options));
    });
    co_await finished;
    co_return std::move(pending->answer);
}

}  // namespace vexaro
