#pragma once

#include <QString>
#include <QWidget>

namespace vexaro {

class NormalInputWidget;
class StorageRepository;
class SwitchButton;

// Starting at log-in through an XDG autostart entry ("vexaro.desktop" in the user's
// autostart folder, $XDG_CONFIG_HOME/autostart or ~/.config/autostart).
class Autostart {
public:
    static QString entryPath();
    static bool isEnabled();
    // Writes the entry for `executable` or removes it; false when the file cannot be changed.
    [[nodiscard]] static bool setEnabled(bool on, const QString& executable);
};

// The user agent the players send for the selected playlist, and the start-at-log-in switch.
// YES stores a changed, valid user agent in the playlist's box and makes it the one in use.
class SettingUserAgentWidget : public QWidget {
    Q_OBJECT

public:
    explicit SettingUserAgentWidget(StorageRepository* storage = nullptr,
                                    QWidget* parent = nullptr);

    // Not empty, not only blanks, and no control characters (a header value must not carry
    // line breaks).
    static bool isValidUserAgent(const QString& text);

    NormalInputWidget* field() const { return m_field; }
    SwitchButton* autostartSwitch() const { return m_autostart; }
    void save();

private:
    StorageRepository* m_storage;
    NormalInputWidget* m_field;
    SwitchButton* m_autostart;
};

}  // namespace vexaro
