#pragma once

// One run of the shell host (vexaro-shell-host, named by VEXARO_SHELL_HOST) for the window tests:
// its output lines, and commands to it.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "support/test_support.h"

namespace vexaro {

using namespace std::chrono_literals;

inline QString readText(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// One run of the shell host: its output lines, and commands to it.
class Host {
public:
    // `media`: with the media engine, as the app runs the players.
    Host(const QTemporaryDir& home, const QString& language, bool media = false) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_CACHE_HOME", home.filePath("cache"));
        env.insert("VEXARO_ENV_FILE", home.filePath("demo.env"));
        env.insert("LANG", language);
        env.insert("LC_ALL", language);
        env.remove("QT_QPA_PLATFORM");
        if (media)
            env.insert("VEXARO_SHELL_MEDIA", "1");
        m_process.setProcessEnvironment(env);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            m_buffer += m_process.readAllStandardOutput();
            for (qsizetype end = m_buffer.indexOf('\n'); end >= 0; end = m_buffer.indexOf('\n')) {
                lines << QString::fromUtf8(m_buffer.left(end));
                m_buffer.remove(0, end + 1);
            }
        });
        m_process.start(qEnvironmentVariable("VEXARO_SHELL_HOST"));
    }
    ~Host() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    int count(const QString& line) const { return int(lines.count(line)); }
    bool waitFor(const QString& line, int times = 1, std::chrono::milliseconds limit = 120s) {
        return testing::waitUntil(
                   [&] {
                       return count(line) >= times || m_process.state() == QProcess::NotRunning;
                   },
                   limit) &&
               count(line) >= times;
    }
    void send(const QString& command) {
        const int before = int(lines.size());
        m_process.write((command + "\n").toUtf8());
        testing::waitUntil(
            [&] {
                for (int i = before; i < lines.size(); ++i)
                    if (lines[i].startsWith("done") || lines[i].startsWith("state") ||
                        lines[i].startsWith("missing") || lines[i].startsWith("failed") ||
                        lines[i].startsWith("text "))
                        return true;
                return false;
            },
            10s);
    }
    // The value a "text NAME", "core KEY" or "box KEY" command prints.
    QString text(const QString& command) {
        send(command);
        const QString prefix = "text " + command.section(' ', 1) + "=";
        for (qsizetype i = lines.size() - 1; i >= 0; --i)
            if (lines[i].startsWith(prefix))
                return lines[i].mid(prefix.size());
        return QStringLiteral("(no answer)");
    }
    QString top() { return state().section("top=", 1).section(' ', 0, 0); }
    QString state() {
        send("state");
        for (qsizetype i = lines.size() - 1; i >= 0; --i)
            if (lines[i].startsWith("state "))
                return lines[i];
        return QString();
    }
    int marked() { return state().section("marked=", 1).section(' ', 0, 0).toInt(); }
    // The home screen's marked tile after `key`, once the delayed focus step has reached
    // `expected` (or the bound has passed).
    int markedAfter(const QString& key, int expected) {
        send("key " + key);
        int now = -1;
        testing::waitUntil([&] { return (now = marked()) == expected; });
        return now;
    }
    bool finished(int* code, std::chrono::milliseconds limit = 20s) {
        if (!testing::waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, limit))
            return false;
        *code = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        return true;
    }
    // Asks the host to close its window and waits until the process has ended.
    bool closed(std::chrono::milliseconds limit = 20s) {
        send("close");
        int code = -1;
        return finished(&code, limit);
    }
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }
    // For a failed wait: what the host printed on both channels, and whether it still runs.
    std::string report() {
        return (lines.join('\n') +
                QStringLiteral("\n--- host %1, standard error:\n")
                    .arg(m_process.state() == QProcess::NotRunning ? "ended" : "running") +
                errors())
            .toStdString();
    }

    QStringList lines;

private:
    QProcess m_process;
    QByteArray m_buffer;
};

}  // namespace vexaro
