#pragma once

// Titles a hostile provider may send, and a watch on the local files they name.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexaro::testing {

// Titles a hostile provider may send: pictures (a local file and a FIFO), markup, a link and a
// right-to-left override. Watches whether anything opens the picture or the FIFO.
class HostileTitles {
public:
    HostileTitles() {
        m_picture = m_dir.filePath(QStringLiteral("local.png"));
        QImage(8, 8, QImage::Format_RGB32).save(m_picture);
        m_fifo = m_dir.filePath(QStringLiteral("fifo.png"));
        ::mkfifo(QFile::encodeName(m_fifo).constData(), 0600);
        m_inotify = ::inotify_init1(IN_NONBLOCK);
        ::inotify_add_watch(m_inotify, QFile::encodeName(m_picture).constData(), IN_OPEN);
        // A reader blocked in open() on the FIFO is let go (and counted) instead of hanging the test.
        m_watcher = std::thread([this] {
            const QByteArray path = QFile::encodeName(m_fifo);
            while (!m_stop) {
                const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    m_fifoOpened = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~HostileTitles() {
        m_stop = true;
        m_watcher.join();
        ::close(m_inotify);
    }
    QStringList titles() const {
        return {QStringLiteral("<img src=\"%1\">").arg(m_picture),
                QStringLiteral("<img src=\"%1\">x").arg(m_fifo),
                QStringLiteral("<b>Bold</b> <i>it</i>"),
                QStringLiteral("<a href=\"http://127.0.0.1:1/\">Link</a>"),
                QStringLiteral("News") + QChar(0x202E) + QStringLiteral("dlrow")};
    }
    bool pictureOpened() const {
        char buffer[4096];
        return ::read(m_inotify, buffer, sizeof buffer) > 0;
    }
    bool fifoOpened() const { return m_fifoOpened; }
    // The local picture and the FIFO the titles name.
    const QString& picturePath() const { return m_picture; }
    const QString& fifoPath() const { return m_fifo; }
    // Proves the watch: a label left to read markup opens both, and the watch sees it.
    void checkTheWatch() {
        QLabel rich;
        rich.setTextFormat(Qt::RichText);
        for (const QString& title : titles().mid(0, 2)) {
            rich.setText(title);
            rich.grab();
        }
        EXPECT_TRUE(pictureOpened());
        EXPECT_TRUE(fifoOpened());
        m_fifoOpened = false;
    }

    // Every label showing `title` shows it as plain text, drawn without opening anything; a
    // label with more text than the title has it isolated. Returns how many labels show it.
    static int checkShown(QWidget& root, const QString& title) {
        int shown = 0;
        for (QLabel* label : root.findChildren<QLabel*>()) {
            if (!label->text().contains(title))
                continue;
            ++shown;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            if (label->text() != title) {
                EXPECT_TRUE(label->text().contains(QChar(0x2068) + title + QChar(0x2069)))
                    << label->text().toStdString();
            }
            label->grab();  // lays out and draws the text as the screen would
        }
        return shown;
    }

private:
    QTemporaryDir m_dir;
    QString m_picture;
    QString m_fifo;
    int m_inotify = -1;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_fifoOpened = false;
    std::thread m_watcher;
};

}  // namespace vexaro::testing
