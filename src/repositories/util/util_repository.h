#pragma once

#include "repositories/util/pin_attempts.h"
#include "repositories/util/window_dialogs_port.h"

#include <QColor>
#include <QCoroTask>
#include <QDateTime>
#include <QMargins>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace vexaro {

class StorageRepository;
class UpdateInstaller;

namespace kit {
class Overlay;
class OverlayHost;
}  // namespace kit

// One shadow of a raised box: offset, blur and spread radius, colour.
struct BoxShadow {
    QPointF offset;
    qreal blurRadius = 0;
    qreal spreadRadius = 0;
    QColor color;
};

// Small services every layer uses: the standard dialogs and toasts of a window, the parental
// PIN prompt and the adult-name test, time and date texts, Base64 programme texts, colours,
// the video-file test, mouse-drag scrolling, the large-layout test and the updater.
//
// The functions that need no stored value are static. One instance is registered for the
// process (setInstance) so that widgets can reach the stored settings (the clocks read its time
// format through dates::clockTimeFormat); UI thread only.
//
// Dialogs and toasts appear in the window of `context`, on its kit::OverlayHost (made on first
// use when the window has none). The dialogs are built by the WindowDialogsPort the views
// install (setWindowDialogs); without one no dialog opens and the calls return nullptr. Texts
// the functions return never throw: a value that cannot be read gives "" so that a bad
// programme text or time never breaks a drawing.
class UtilRepository : public QObject {
    Q_OBJECT

public:
    explicit UtilRepository(StorageRepository& storage, QObject* parent = nullptr);
    ~UtilRepository() override;

    // The registered instance; nullptr before start-up registers one.
    static UtilRepository* instance();
    static void setInstance(UtilRepository* repository);

    // Fills the UiHooks the data layer calls with these dialogs, shown in `window`.
    void installHooks(QWidget* window);

    // ----- dialogs --------------------------------------------------------------------------

    using AlertOptions = vexaro::AlertOptions;
    // A box `width` by `height` at the top centre, 10 below the top, over a barrier that closes it.
    // Takes ownership of `child`.
    static kit::Overlay* showAlertDialog(QWidget* child, QWidget* context, const QString& title,
                                         qreal height, qreal width, AlertOptions options = {});
    // YES closes the dialog and then runs `onYes`; NO runs `onCancel` and then closes it.
    static kit::Overlay* showYesNoAlertDialog(QWidget* context, std::function<void()> onYes,
                                              const QString& message, const QString& title,
                                              qreal height, std::function<void()> onCancel = {});
    // The parental PIN prompt; `onSuccess` runs after the right PIN, once the prompt is closed.
    // Its content comes from the prompt factory; without one nothing opens and nothing runs.
    kit::Overlay* showLockAlert(QWidget* context, std::function<void()> onSuccess);
    // Builds the prompt's content: it checks the PIN itself, closes its dialog and then runs
    // `onSuccess`. The parental lock's views install it.
    using LockPromptFactory =
        std::function<QWidget*(const UtilRepository& util, std::function<void()> onSuccess)>;
    static void setLockPromptFactory(LockPromptFactory factory);
    // Who builds the dialogs above and the busy dialog; the views install it at start-up.
    static void setWindowDialogs(std::unique_ptr<WindowDialogsPort> dialogs);
    // The busy dialog; the caller closes it (Overlay::finish), or the user by a click outside.
    static kit::Overlay* showProgressing(QWidget* context);
    // A message bar for `durationMs` (1 s), `width` wide and centred, `bottomPadding` above the
    // bottom edge (none: half the window's height - 30).
    static void showToast(QWidget* context, const QString& text,
                          std::optional<qreal> bottomPadding = std::nullopt, qreal width = 300,
                          int durationMs = 1000);
    // The text of the last toast shown through showToast (for checks; "" before the first).
    static QString lastToastText();
    // The window's dialog host, made when missing.
    static kit::OverlayHost* overlayHost(QWidget* context);

    // ----- values ---------------------------------------------------------------------------

    // Core "lock-code", or the default PIN of the build settings when it is empty.
    QString getLockCode() const;
    // The wrong-PIN count and wait every PIN check shares, kept in the core box.
    PinAttempts& pinAttempts() const { return m_pinAttempts; }
    // The name, lower-cased, holds "adult", "xxx" or "porn".
    static bool isAdult(const QString& name);

    // "HH:mm" when core "time-format" is "24-hour", else "hh:mm a".
    QString getTimeFormat() const;
    // Local time of day of epoch seconds in getTimeFormat(); "" when the text is no integer.
    QString getProgramTime(const QString& epochSeconds) const;
    // Epoch seconds formatted with `format` (date-format letters as getTimeFormat uses them,
    // English of the United States); "" when the text is no integer.
    static QString getDateFromStamp(const QString& epochSeconds, const QString& format);
    // "hh : mm : ss" when there is at least an hour, else "mm : ss"; negative counts as 0.
    static QString getTimeStrFromSeconds(qint64 seconds);
    // Formats with a date-format pattern ("EEEE, MMM d, yyyy", "hh:mm a") in the locale of a
    // language code; an unknown or empty code uses English of the United States.
    static QString formatDate(const QDateTime& moment, const QString& pattern,
                              const QString& languageCode = QString());
    // The same pattern in Qt's letters ("EEEE" -> "dddd", "a" -> "AP"); quoted text is kept.
    static QString toQtPattern(const QString& pattern);

    // Base64 (RFC 4648) decoded and read as UTF-8; "" when it is not Base64 or not UTF-8.
    static QString decodeBase64(const QString& text);
    // Like decodeBase64 but says whether the text was valid.
    static std::optional<QString> tryDecodeBase64(const QString& text);

    static QSize getDisplaySize();
    // The text after the path's last "." (the whole path without one), lower-cased, is one of
    // the 13 video extensions.
    static bool isVideoFile(const QString& path);
    // "#RRGGBB", "RRGGBB" or "AARRGGBB" as ARGB; "" or no hexadecimal number gives 0xFF161C24.
    static QColor stringToColor(const QString& text);
    static quint32 stringToArgb(const QString& text);

    // Lets every scroll area under `content` be scrolled by dragging it with the mouse; a drag
    // of a few pixels no longer counts as a click.
    static void setScrollBehavior(QWidget* content);
    // The dark shadow below right (offset size, size) and the light one above left, each with
    // blur and spread radius `size`.
    static QList<BoxShadow> setBoxShadow(qreal size, QColor darkColor = QColor(0, 0, 0, 0x61),
                                         QColor lightColor = QColor(255, 255, 255, 0x1F));
    // The window of `context` is wider than 1400 and taller than 800 logical pixels.
    static bool isFullScreen(const QWidget* context);
    static bool isLargeLayout(QSize windowSize);

    // ----- updater --------------------------------------------------------------------------

    // Downloads, checks and runs the installer of LATEST_VERSION (see UpdateInstaller).
    QCoro::Task<> updateApp(QWidget* context);
    UpdateInstaller& installer() { return *m_installer; }

    // The updater's toasts in English, shown when no catalogue is loaded; the interface language's
    // update_latest, update_restart and update_failed otherwise.
    static const QString kLatestToast;
    static const QString kRestartToast;
    static const QString kFailedToast;
    // How long the failure toast stands: it ends a wait on the busy dialog, and a second-long
    // message is easily missed then.
    static constexpr int kFailedToastMs = 3000;

private:
    StorageRepository& m_storage;
    mutable PinAttempts m_pinAttempts;
    std::unique_ptr<UpdateInstaller> m_installer;
    QPointer<kit::Overlay> m_progressForHooks;
};

}  // namespace vexaro
