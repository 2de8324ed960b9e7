#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace vexaro {

class NormalBtn;

// The full-window notice that the playlist portal cannot be reached and no copy of the
// playlists is stored: the message, a picture, and Reload and Exit. Shown as the content of a
// dialog that a click outside does not close.
class NoConnectView : public QWidget {
    Q_OBJECT

public:
    static const QString kMessage;

    // `onReload` runs after the dialog holding the view has been closed. `exitProcess` ends the
    // process (empty: the one shutdown path, with code 0).
    explicit NoConnectView(std::function<void()> onReload,
                           std::function<void(int)> exitProcess = {}, QWidget* parent = nullptr);

    NormalBtn* reloadButton() const { return m_reload; }
    NormalBtn* exitButton() const { return m_exit; }
    void retranslate();

    void reload();
    void exit();

protected:
    void changeEvent(QEvent* event) override;

private:
    std::function<void()> m_onReload;
    std::function<void(int)> m_exitProcess;
    NormalBtn* m_reload;
    NormalBtn* m_exit;
};

}  // namespace vexaro
