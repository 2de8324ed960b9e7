#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;

namespace vexaro {

class BlocLocator;

// Reports every published state of the seven holders and the app-wide values after each stage
// of the start-up run as JSON lines on standard output, and takes commands on standard input,
// one a line:
//   select ID | guide INDEX | url INDEX | add TYPE NAME URL | edit ID TYPE NAME URL | delete ID
//   | values | reload | quit
// INDEX is a position in ContentBloc's channel list; TYPE is "general" or "xc"; NAME is one word
// (use %20 for spaces). quit waits for commands still running and the handlers they started;
// end of input counts as quit.
class HeadlessHost : public QObject {
    Q_OBJECT

public:
    explicit HeadlessHost(BlocLocator& locator, QObject* parent = nullptr);

    void start();
    // Runs one command line; exposed for the host's own loop.
    void command(const QString& line);

private:
    void watchHolders();
    void printValues(const QString& stage);
    void readInput();
    // Commands still waiting for an answer; quit waits for them, so none is cut off.
    void begin() { ++m_inFlight; }
    void end();
    bool settled();
    void quit();

    BlocLocator& m_locator;
    QSocketNotifier* m_input = nullptr;
    QByteArray m_pending;
    std::function<void()> m_reload;
    int m_inFlight = 0;
    bool m_quitting = false;
    std::function<void()> m_quitReply;
};

// Writes one line to standard output at once.
void printLine(const QByteArray& line);

}  // namespace vexaro
