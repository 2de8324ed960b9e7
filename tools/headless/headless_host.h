#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QSocketNotifier;
class QTimer;

namespace vexaro {

class BlocLocator;

// Reports every published state of the seven holders and the app-wide values after each stage
// of the start-up run as JSON lines on standard output, and takes commands on standard input,
// one a line:
//   playlists | select ID | guide INDEX | url INDEX | add TYPE NAME URL | edit ID TYPE NAME URL
//   | delete ID | values | reload | help | quit
// INDEX is a position in ContentBloc's channel list; TYPE is "general" or "xc"; NAME is one word
// (use %20 for spaces). Commands wait for the start-up run (help, values and quit do not); quit
// waits for them, for commands still running and the handlers they started; end of input counts
// as quit. Every failed command answers with "ok": false and an "error" that says why.
class HeadlessHost : public QObject {
    Q_OBJECT

public:
    explicit HeadlessHost(BlocLocator& locator, QObject* parent = nullptr);

    void start();
    // Runs one command line; exposed for the host's own loop.
    void command(const QString& line);
    // The start-up run has reached the home screen or the no-connection view, or has gone quiet
    // (a run with no playlist to select ends on its data).
    bool runDone() const { return m_runDone; }

private:
    void watchHolders();
    void printValues(const QString& stage);
    void readInput();
    // Commands still waiting for an answer; quit waits for them, so none is cut off.
    void begin() { ++m_inFlight; }
    void end();
    bool settled();
    void quit();
    void runCommand(const QString& line);
    void finishRun();
    // A state or stage of the run: the quiet timer starts over.
    void activity();

    BlocLocator& m_locator;
    QSocketNotifier* m_input = nullptr;
    QByteArray m_pending;
    std::function<void()> m_reload;
    int m_inFlight = 0;
    bool m_quitting = false;
    std::function<void()> m_quitReply;
    bool m_runDone = false;
    bool m_dataLoaded = false;
    QStringList m_waiting;
    QTimer* m_quiet = nullptr;
};

// Writes one line to standard output at once.
void printLine(const QByteArray& line);

}  // namespace vexaro
