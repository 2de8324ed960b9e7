/*
 * Implements UtilRepository. A file-scope pointer holds the one registered instance, and
 * registering it also makes that instance the clocks' time-format source. Dialogs pass through two
 * function-local statics, the WindowDialogsPort and the lock prompt factory; until the views
 * install them, the dialog calls open nothing and return nullptr. installHooks copies the current
 * UiHooks and replaces five entries with lambdas, four of which do nothing once the window is
 * gone. The value helpers read core storage or parse text, and fall back to a default or "" on bad
 * input.
 */
#include "repositories/util/util_repository.h"

#include "l10n/app_localizations.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/update_installer.h"
#include "shared/config/env_config.h"
#include "shared/kit/drag_scroll.h"
#include "shared/kit/overlay_host.h"
#include "shared/kit/window_toast.h"
#include "shared/utils/app_constants.h"
#include "shared/utils/screen_hooks.h"
#include "shared/utils/date_format.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStringDecoder>

#include <cmath>

namespace vexaro {

const QString UtilRepository::kLatestToast =
    QStringLiteral("Current version is already the latest version");
const QString UtilRepository::kRestartToast =
    QStringLiteral("Please restart the application to update");
const QString UtilRepository::kFailedToast = QStringLiteral("Failed to update the version");

namespace {

// The registered instance; only setInstance writes it, and the destructor clears it only when it
// points at the object being destroyed.
UtilRepository* g_instance = nullptr;

// Trims first, so " 1700000000\n" parses; letters, an empty text or a number beyond 64 bits fail
// the conversion and give nullopt rather than 0, which lets callers tell "0" from garbage.
std::optional<qint64> parseInteger(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

}  // namespace

// PIN attempts are built on the same storage reference, so the repository and its PIN counter read
// and write one store.
UtilRepository::UtilRepository(StorageRepository& storage, QObject* parent)
    : QObject(parent),
      m_storage(storage),
      m_pinAttempts(storage),
      m_installer(std::make_unique<UpdateInstaller>()) {}

// Destroying an unregistered repository leaves the registration and the clock source alone.
UtilRepository::~UtilRepository() {
    if (g_instance == this)
        setInstance(nullptr);
}

UtilRepository* UtilRepository::instance() { return g_instance; }

// The clock source lambda holds the raw pointer, so it must be replaced before that object dies;
// the destructor does this for the registered instance.
void UtilRepository::setInstance(UtilRepository* repository) {
    g_instance = repository;
    // The clocks show the time in the stored format of the registered instance.
    if (repository)
        dates::setClockTimeFormatSource([repository] { return repository->getTimeFormat(); });
    else
        dates::setClockTimeFormatSource({});
}

// Starts from the hooks already installed, so entries not set here keep their values; the lambdas
// capture `this`, so the repository must outlive the installed hooks.
void UtilRepository::installHooks(QWidget* window) {
    QPointer<QWidget> w(window);
    UiHooks::Hooks hooks = UiHooks::instance().hooks();
    hooks.showLockAlert = [this, w](UiHooks::Action onSuccess) {
        if (w)
            showLockAlert(w, std::move(onSuccess));
    };
    // A negative bottomPadding stands for "none" and becomes nullopt, so showToast uses its
    // default position; for example -1 gives nullopt and 40 gives 40.0.
    hooks.showToast = [w](const QString& text, int width, int bottomPadding) {
        if (w)
            showToast(w, text,
                      bottomPadding >= 0 ? std::optional<qreal>(bottomPadding) : std::nullopt,
                      width);
    };
    hooks.showYesNo = [w](const QString& title, const QString& message, int height,
                          UiHooks::Action onYes, UiHooks::Action onCancel) {
        if (w)
            showYesNoAlertDialog(w, std::move(onYes), message, title, height, std::move(onCancel));
    };
    // Only the latest busy dialog is tracked: a second call replaces the pointer, and
    // closeProgressing then finishes that one only.
    hooks.showProgressing = [this, w] {
        if (w)
            m_progressForHooks = showProgressing(w);
    };
    // The QPointer becomes null once the overlay is destroyed, so closing after the user already
    // dismissed it does nothing.
    hooks.closeProgressing = [this] {
        if (m_progressForHooks)
            m_progressForHooks->finish();
    };
    UiHooks::instance().install(std::move(hooks));
}

// ----- dialogs -------------------------------------------------------------------------------

kit::OverlayHost* UtilRepository::overlayHost(QWidget* context) {
    return kit::windowOverlayHost(context);
}

namespace {
// A function-local static, so the port exists whenever it is first used regardless of static
// initialisation order; it stays empty until setWindowDialogs.
std::unique_ptr<WindowDialogsPort>& windowDialogs() {
    static std::unique_ptr<WindowDialogsPort> port;
    return port;
}
}  // namespace

void UtilRepository::setWindowDialogs(std::unique_ptr<WindowDialogsPort> dialogs) {
    windowDialogs() = std::move(dialogs);
}

kit::Overlay* UtilRepository::showAlertDialog(QWidget* child, QWidget* context,
                                              const QString& title, qreal height, qreal width,
                                              AlertOptions options) {
    // Every path either hands `child` to the port or deletes it.
    if (!windowDialogs()) {
        delete child;  // ours to keep, and nowhere to show it
        return nullptr;
    }
    return windowDialogs()->showAlertDialog(child, context, title, height, width, options);
}

kit::Overlay* UtilRepository::showYesNoAlertDialog(QWidget* context, std::function<void()> onYes,
                                                   const QString& message, const QString& title,
                                                   qreal height, std::function<void()> onCancel) {
    if (!windowDialogs())
        return nullptr;
    return windowDialogs()->showYesNoAlertDialog(context, std::move(onYes), message, title, height,
                                                 std::move(onCancel));
}

namespace {
UtilRepository::LockPromptFactory& lockPromptFactory() {
    static UtilRepository::LockPromptFactory factory;
    return factory;
}
}  // namespace

void UtilRepository::setLockPromptFactory(LockPromptFactory factory) {
    lockPromptFactory() = std::move(factory);
}

kit::Overlay* UtilRepository::showLockAlert(QWidget* context, std::function<void()> onSuccess) {
    // Without a factory, `onSuccess` never runs, so whatever it guards stays closed.
    if (!lockPromptFactory())
        return nullptr;  // no prompt, no way past it
    const AppLocalizations* l = AppLocalizations::of(context);
    // With no localization for `context`, the English title is used; the colon is removed before
    // upper-casing, so "Parental Control:" would become "PARENTAL CONTROL".
    QString title = l ? l->parent_control() : QStringLiteral("Parental Control");
    title.remove(QLatin1Char(':'));
    title = l ? l->upper(title) : title.toUpper();
    // The box is 400 wide and 350 tall.
    return showAlertDialog(lockPromptFactory()(*this, std::move(onSuccess)), context, title, 350,
                           400);
}

kit::Overlay* UtilRepository::showProgressing(QWidget* context) {
    return windowDialogs() ? windowDialogs()->showProgressing(context) : nullptr;
}

void UtilRepository::showToast(QWidget* context, const QString& text,
                               std::optional<qreal> bottomPadding, qreal width, int durationMs) {
    // Sizes are rounded to whole pixels (300.6 becomes 301), and a missing padding is passed on as
    // -1.
    kit::showToast(context, text, int(std::lround(width)),
                   bottomPadding ? int(std::lround(*bottomPadding)) : -1, durationMs);
}

QString UtilRepository::lastToastText() { return kit::lastToastText(); }

// ----- values --------------------------------------------------------------------------------

QString UtilRepository::getLockCode() const {
    // A stored code wins; an empty one falls back to DEFAULT_LOCK_CODE, and with neither the
    // result is "".
    const QString stored = m_storage.getCoreData(QStringLiteral("lock-code"));
    if (!stored.isEmpty())
        return stored;
    return EnvConfig::instance().value(QStringLiteral("DEFAULT_LOCK_CODE"));
}

bool UtilRepository::isAdult(const QString& name) {
    // This is a substring test, so a match inside a word counts: "XXXtra Sports" is adult.
    const QString lower = name.toLower();
    return lower.contains(QLatin1StringView("adult")) || lower.contains(QLatin1StringView("xxx")) ||
           lower.contains(QLatin1StringView("porn"));
}

QString UtilRepository::getTimeFormat() const {
    // Any other stored value, including none, gives the 12-hour format.
    return m_storage.getCoreData(QStringLiteral("time-format")) == QLatin1StringView("24-hour")
               ? QStringLiteral("HH:mm")
               : QStringLiteral("hh:mm a");
}

QString UtilRepository::getProgramTime(const QString& epochSeconds) const {
    return getDateFromStamp(epochSeconds, getTimeFormat());
}

// "0" gives the epoch moment shown in local time; "12abc" or "" gives "".
QString UtilRepository::getDateFromStamp(const QString& epochSeconds, const QString& format) {
    const auto seconds = parseInteger(epochSeconds);
    if (!seconds)
        return {};
    return formatDate(QDateTime::fromSecsSinceEpoch(*seconds), format);
}

QString UtilRepository::getTimeStrFromSeconds(qint64 s) {
    // Example: 3725 gives 1 hour, 2 minutes and 5 seconds, so "01 : 02 : 05"; 125 gives "02 : 05".
    // Hours are not capped, so 360000 gives "100 : 00 : 00".
    s = std::max<qint64>(0, s);
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    const qint64 hours = s / 3600;
    const qint64 minutes = (s % 3600) / 60;
    const qint64 seconds = s % 60;
    if (hours >= 1)
        return two(hours) + QStringLiteral(" : ") + two(minutes) + QStringLiteral(" : ") +
               two(seconds);
    return two(minutes) + QStringLiteral(" : ") + two(seconds);
}

QString UtilRepository::toQtPattern(const QString& pattern) { return dates::toQtPattern(pattern); }

QString UtilRepository::formatDate(const QDateTime& moment, const QString& pattern,
                                   const QString& languageCode) {
    return dates::formatDate(moment, pattern, languageCode);
}

std::optional<QString> UtilRepository::tryDecodeBase64(const QString& text) {
    // Aborting on errors makes malformed Base64 give nullopt instead of the bytes decoded so far.
    const auto bytes = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(*bytes);
    // Bytes that are not valid UTF-8 set the decoder's error flag, and the whole result is
    // rejected.
    if (utf8.hasError())
        return std::nullopt;
    return decoded;
}

QString UtilRepository::decodeBase64(const QString& text) {
    return tryDecodeBase64(text).value_or(QString());
}

QSize UtilRepository::getDisplaySize() {
    QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen the result is an invalid QSize.
    return screen ? screen->size() : QSize();
}

bool UtilRepository::isVideoFile(const QString& path) {
    static const QSet<QString> extensions = {
        QStringLiteral("mp4"),   QStringLiteral("avi"),  QStringLiteral("mov"),
        QStringLiteral("wmv"),   QStringLiteral("flv"),  QStringLiteral("m4a"),
        QStringLiteral("3gp"),   QStringLiteral("mpeg"), QStringLiteral("mpg"),
        QStringLiteral("mjpeg"), QStringLiteral("ogg"),  QStringLiteral("h263"),
        QStringLiteral("h264"),
    };
    // Only the text after the last dot is tested, so "/a.mp4/file" gives "mp4/file" and is not a
    // video; a name with no dot is compared whole, so "mp4" alone matches.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return extensions.contains((dot < 0 ? path : path.mid(dot + 1)).toLower());
}

quint32 UtilRepository::stringToArgb(const QString& text) {
    constexpr quint32 kDefault = AppConstants::kDefaultModalColor;
    if (text.isEmpty())
        return kDefault;
    QString hex = text;
    // Every '#' is removed, wherever it stands.
    hex.remove(QLatin1Char('#'));
    // Only six digits get an opaque alpha: "#1A2B3C" becomes "FF1A2B3C", which is 0xFF1A2B3C.
    // Other lengths are kept, so "ABC" gives 0x00000ABC, which is fully transparent.
    if (hex.size() == 6)
        hex.prepend(QStringLiteral("FF"));
    bool ok = false;
    const qulonglong value = hex.toULongLong(&ok, 16);
    // Only plain hexadecimal digits: no sign, no "0x", nothing beyond 32 bits.
    static const QRegularExpression digits(QStringLiteral("^[0-9A-Fa-f]+$"));
    // toULongLong alone would accept a sign or "0x"; the pattern rejects these, and nine or more
    // significant digits exceed 32 bits.
    if (!ok || !digits.match(hex).hasMatch() || value > 0xFFFFFFFFull)
        return kDefault;
    return quint32(value);
}

QColor UtilRepository::stringToColor(const QString& text) {
    return QColor::fromRgba(stringToArgb(text));
}

void UtilRepository::setScrollBehavior(QWidget* content) { kit::enableDragScroll(content); }

QList<BoxShadow> UtilRepository::setBoxShadow(qreal size, QColor darkColor, QColor lightColor) {
    return {BoxShadow{QPointF(size, size), size, size, darkColor},
            BoxShadow{QPointF(-size, -size), size, size, lightColor}};
}

// Both bounds are strict: exactly 1400 by 800 is not large.
bool UtilRepository::isLargeLayout(QSize s) { return s.width() > 1400 && s.height() > 800; }

bool UtilRepository::isFullScreen(const QWidget* context) {
    // A null context gives false; the size tested is that of the top-level window, not the widget.
    return context && isLargeLayout(context->window()->size());
}

// ----- updater -------------------------------------------------------------------------------

QCoro::Task<> UtilRepository::updateApp(QWidget* context) { co_await m_installer->run(context); }

}  // namespace vexaro
