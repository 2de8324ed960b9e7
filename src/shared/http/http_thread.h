#pragma once

#include <QThread>
#include <QUrl>

#include <QCoroTask>

#include <atomic>
#include <memory>
#include <string>

#include "shared/http/http_client.h"

namespace vexaro {

// Requests whose answers are received on a thread of their own: a body of a hundred megabytes
// is read, gathered and (when dropped) freed there, so none of it passes through the UI thread.
// Used from the thread that created it (the UI thread).
class HttpThread {
public:
    HttpThread();
    // Ends the requests under way; their callers are not resumed.
    ~HttpThread();
    HttpThread(const HttpThread&) = delete;
    HttpThread& operator=(const HttpThread&) = delete;

    struct Answer {
        HttpReply reply;  // without the body
        std::string body;
    };
    // A GET whose body arrives in `Answer::body`, gathered on the network thread. The options
    // work as in HttpClient; their cancellation is fired from the calling thread.
    QCoro::Task<Answer> get(QUrl url, HttpOptions options);

private:
    struct Pending;
    static QCoro::Task<> run(HttpClient* client, std::shared_ptr<Pending> pending, QUrl url,
                             HttpOptions options);

    QThread m_thread;
    QObject* m_context = nullptr;          // lives on m_thread
    std::unique_ptr<HttpClient> m_client;  // made and destroyed on m_thread
    std::shared_ptr<std::atomic<bool>> m_open = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace vexaro
