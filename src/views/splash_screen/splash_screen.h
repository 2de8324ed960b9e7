#pragma once

#include "shared/kit/screen.h"

#include <functional>

class QLabel;

namespace vexaro {
class LogoWidget;
class StorageRepository;
}  // namespace vexaro

namespace vexaro::views {

// The first screen: the logo and a spinner, and the device's identity once it is known. Each
// splash screen starts one start-up run when it is made (the device identifier, then the portal
// client's load); the run replaces the whole route stack with the home screen when it is done.
class SplashScreen : public kit::Screen {
    Q_OBJECT

public:
    // What the start-up run is, given by the shell: called once, from the constructor, after
    // the stored values have been copied.
    using InitInfo = std::function<void(SplashScreen* splash)>;

    // `storage` null: the service registry's.
    explicit SplashScreen(InitInfo initInfo, StorageRepository* storage = nullptr,
                          QWidget* parent = nullptr);

    // MAC_ADDRESS, DEVICE_KEY, MODAL_COLOR, VISIBLE_ARCHIVE_ICON from the core box and
    // IS_BUILD_FOR_STORE from the configuration.
    static void readStoredValues(StorageRepository& storage);

    void retranslate() override;

    bool showsIdentity() const;
    int logoHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    LogoWidget* m_logo = nullptr;
    QWidget* m_center = nullptr;
    QWidget* m_identity = nullptr;
    QLabel* m_macLine = nullptr;
    QLabel* m_keyLine = nullptr;
    QWidget* m_content = nullptr;
    bool m_large = false;
};

}  // namespace vexaro::views
