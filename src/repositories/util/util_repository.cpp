#include "repositories/util/util_repository.h"

#include "l10n/app_localizations.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/update_installer.h"
#include "shared/config/env_config.h"
#include "shared/kit/overlay_host.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"
#include "shared/utils/screen_hooks.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/small_views.h"
#include "shared/widgets/window_shell.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QStringDecoder>
#include <QTimeZone>
#include <QVBoxLayout>

#include <cmath>

namespace vexaro {

const QString UtilRepository::kLatestToast = QStringLiteral("Curent version is already the latest version");
const QString UtilRepository::kRestartToast = QStringLiteral("Please restart the application to update");
const QString UtilRepository::kFailedToast = QStringLiteral("Faild to update the version");

namespace {

UtilRepository* g_instance = nullptr;
QString g_lastToast;

// A rounded box with a fill and a border, holding a column.
class Panel : public QWidget {
public:
    Panel(QColor fill, QColor border, qreal borderWidth, QWidget* parent = nullptr)
        : QWidget(parent), m_fill(fill), m_border(border), m_borderWidth(borderWidth) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal h = m_borderWidth / 2;
        p.setPen(m_borderWidth > 0 ? QPen(m_border, m_borderWidth) : QPen(Qt::NoPen));
        p.setBrush(m_fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(h, h, -h, -h), 8, 8);
    }

private:
    QColor m_fill;
    QColor m_border;
    qreal m_borderWidth;
};

// The title bar of the general dialog: 80 high, a rule under it.
class AlertTitle : public QWidget {
public:
    AlertTitle(bool rule, QWidget* parent) : QWidget(parent), m_rule(rule) { setFixedHeight(80); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_rule)
            return;
        QPainter p(this);
        p.fillRect(QRectF(0, height() - 1.5, width(), 1.5), Qt::white);
    }

private:
    bool m_rule;
};

QLabel* plainLabel(const QString& text, const TextStyle& style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);  // portal and provider texts are never markup
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    style.applyTo(*label);
    return label;
}

// Mouse-drag scrolling for the scroll areas under registered roots.
class DragScroller : public QObject {
public:
    static DragScroller& instance() {
        static auto* scroller = new DragScroller(qApp);
        return *scroller;
    }

    void add(QWidget* root) { m_roots.append(QPointer<QWidget>(root)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type t = event->type();
        if (m_cancelling || (t != QEvent::MouseButtonPress && t != QEvent::MouseMove && t != QEvent::MouseButtonRelease))
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->isWindow())
            return false;
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint global = me->globalPosition().toPoint();
        switch (t) {
        case QEvent::MouseButtonPress: {
            QAbstractScrollArea* area = me->button() == Qt::LeftButton ? scrollAreaOf(widget) : nullptr;
            if (!area || !underRoot(area))
                return false;
            m_area = area;
            m_target = widget;
            m_press = global;
            m_start = {area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()};
            m_dragging = false;
            return false;
        }
        case QEvent::MouseMove:
            if (!m_area || widget != m_target || !(me->buttons() & Qt::LeftButton))
                return false;
            if (!m_dragging) {
                if ((global - m_press).manhattanLength() < kThreshold)
                    return false;
                m_dragging = true;
                cancelPress();
            }
            m_area->horizontalScrollBar()->setValue(m_start.x() - (global.x() - m_press.x()));
            m_area->verticalScrollBar()->setValue(m_start.y() - (global.y() - m_press.y()));
            return true;
        default: {
            if (widget != m_target)
                return false;
            const bool dragged = m_dragging;
            m_dragging = false;
            m_area = nullptr;
            m_target = nullptr;
            // The press was already cancelled: a drag is not a click.
            return dragged;
        }
        }
    }

private:
    explicit DragScroller(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

    // The scroll area whose viewport holds `w`.
    static QAbstractScrollArea* scrollAreaOf(QWidget* w) {
        for (QWidget* p = w; p; p = p->parentWidget()) {
            auto* area = qobject_cast<QAbstractScrollArea*>(p->parentWidget());
            if (area && area->viewport() == p)
                return area;
            if (p->isWindow())
                break;
        }
        return nullptr;
    }

    // Tells the pressed widget the button went up far outside it, so it neither clicks nor stays
    // pressed once the drag has started.
    void cancelPress() {
        if (!m_target)
            return;
        m_cancelling = true;
        const QPointF outside(-100000, -100000);
        QMouseEvent release(QEvent::MouseButtonRelease, outside, m_target->mapToGlobal(outside), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(m_target, &release);
        m_cancelling = false;
    }

    bool underRoot(QWidget* w) {
        for (auto it = m_roots.begin(); it != m_roots.end();) {
            if (!*it) {
                it = m_roots.erase(it);
                continue;
            }
            if (*it == w || (*it)->isAncestorOf(w))
                return true;
            ++it;
        }
        return false;
    }

    static constexpr int kThreshold = 10;
    QList<QPointer<QWidget>> m_roots;
    QPointer<QAbstractScrollArea> m_area;
    QPointer<QWidget> m_target;
    bool m_cancelling = false;
    QPoint m_press;
    QPoint m_start;
    bool m_dragging = false;
};

std::optional<qint64> parseInteger(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

}  // namespace

UtilRepository::UtilRepository(StorageRepository& storage, QObject* parent)
    : QObject(parent), m_storage(storage), m_pinAttempts(storage), m_installer(std::make_unique<UpdateInstaller>()) {}

UtilRepository::~UtilRepository() {
    if (g_instance == this)
        g_instance = nullptr;
}

UtilRepository* UtilRepository::instance() { return g_instance; }
void UtilRepository::setInstance(UtilRepository* repository) { g_instance = repository; }

void UtilRepository::installHooks(QWidget* window) {
    QPointer<QWidget> w(window);
    UiHooks::Hooks hooks = UiHooks::instance().hooks();
    hooks.showLockAlert = [this, w](UiHooks::Action onSuccess) {
        if (w)
            showLockAlert(w, std::move(onSuccess));
    };
    hooks.showToast = [w](const QString& text, int width, int bottomPadding) {
        if (w)
            showToast(w, text, bottomPadding >= 0 ? std::optional<qreal>(bottomPadding) : std::nullopt, width);
    };
    hooks.showYesNo = [w](const QString& title, const QString& message, int height, UiHooks::Action onYes,
                          UiHooks::Action onCancel) {
        if (w)
            showYesNoAlertDialog(w, std::move(onYes), message, title, height, std::move(onCancel));
    };
    hooks.showProgressing = [this, w] {
        if (w)
            m_progressForHooks = showProgressing(w);
    };
    hooks.closeProgressing = [this] {
        if (m_progressForHooks)
            m_progressForHooks->finish();
    };
    UiHooks::instance().install(std::move(hooks));
}

// ----- dialogs -------------------------------------------------------------------------------

kit::OverlayHost* UtilRepository::overlayHost(QWidget* context) {
    QWidget* window = context->window();
    if (auto* host = window->findChild<kit::OverlayHost*>(QString(), Qt::FindDirectChildrenOnly))
        return host;
    return new kit::OverlayHost(window);
}

kit::Overlay* UtilRepository::showAlertDialog(QWidget* child, QWidget* context, const QString& title, qreal height,
                                              qreal width, AlertOptions options) {
    auto* box = new Panel(options.bgColor.value_or(QColor::fromRgba(AppConstants::MODAL_COLOR)), Qt::white, 1.5);
    box->setFixedSize(int(std::lround(width)), int(std::lround(height)));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 10, 0, 10);
    column->setSpacing(0);
    auto* titleBar = new AlertTitle(options.showBorder, box);
    auto* titleRow = new QVBoxLayout(titleBar);
    titleRow->setContentsMargins(15, 15, 15, 15);
    const TextStyle titleStyle = options.titleStyle.value_or(
        AppFonts::textDarkTheme().titleLarge.withColor(Qt::white).withWeight(800));
    QLabel* titleLabel = plainLabel(title, titleStyle, titleBar);
    titleLabel->setObjectName(QStringLiteral("alertTitle"));
    titleLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titleRow->addWidget(titleLabel);
    column->addWidget(titleBar);
    column->addSpacing(10);
    auto* holder = new QWidget(box);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(options.contentPadding);
    if (child)
        holderLayout->addWidget(child);
    column->addWidget(holder, 1);

    kit::OverlayOptions o;
    o.alignment = options.centred ? Qt::AlignCenter : Qt::AlignTop | Qt::AlignHCenter;
    o.margins = QMargins(0, 10, 0, options.centred ? 10 : 0);
    o.ownKeys = options.ownKeys;
    kit::Overlay* overlay = overlayHost(context)->present(box, o);
    overlay->setLayoutDirection(Qt::LeftToRight);
    return overlay;
}

kit::Overlay* UtilRepository::showYesNoAlertDialog(QWidget* context, std::function<void()> onYes,
                                                   const QString& message, const QString& title, qreal height,
                                                   std::function<void()> onCancel) {
    auto* box = new Panel(QColor::fromRgba(AppConstants::MODAL_COLOR), QColor(0xFF534A5B), 0.5);
    box->setFixedSize(600, int(std::lround(height)));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    column->addStretch(1);
    const TextTheme& theme = AppFonts::textDarkTheme();
    QLabel* titleLabel = plainLabel(title, theme.headlineMedium.withColor(Qt::white), box);
    titleLabel->setObjectName(QStringLiteral("yesNoTitle"));
    column->addWidget(titleLabel);
    column->addSpacing(20);
    QLabel* messageLabel = plainLabel(message, theme.bodyLarge.withColor(Qt::white).withWeight(800), box);
    messageLabel->setObjectName(QStringLiteral("yesNoMessage"));
    column->addWidget(messageLabel);
    column->addSpacing(20);

    const AppLocalizations* l = AppLocalizations::of(context);
    NormalBtn::Params p;
    p.width = 200;
    p.height = 40;
    p.radius = 4;
    p.color = QColor(0xFF7000E1);
    p.textStyle = theme.bodyLarge.withColor(Qt::white).withSize(25).withWeight(800);
    p.text = l ? l->yes() : QStringLiteral("Yes");
    auto* yes = new NormalBtn(p, box);
    yes->setObjectName(QStringLiteral("yesButton"));
    p.text = l ? l->no() : QStringLiteral("No");
    auto* no = new NormalBtn(p, box);
    no->setObjectName(QStringLiteral("noButton"));
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(yes);
    row->addSpacing(50);
    row->addWidget(no);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);

    kit::OverlayOptions o;
    o.alignment = Qt::AlignTop | Qt::AlignHCenter;
    o.margins = QMargins(0, 40, 0, 0);
    kit::Overlay* overlay = overlayHost(context)->present(box, o);
    overlay->setLayoutDirection(Qt::LeftToRight);
    QPointer<kit::Overlay> guard(overlay);
    QObject::connect(yes, &QAbstractButton::clicked, overlay, [guard, onYes = std::move(onYes)] {
        if (guard)
            guard->finish(true);
        if (onYes)
            onYes();
    });
    QObject::connect(no, &QAbstractButton::clicked, overlay, [guard, onCancel = std::move(onCancel)] {
        if (onCancel)
            onCancel();
        if (guard)
            guard->finish(false);
    });
    yes->setFocus();
    return overlay;
}

namespace {
UtilRepository::LockPromptFactory& lockPromptFactory() {
    static UtilRepository::LockPromptFactory factory;
    return factory;
}
}  // namespace

void UtilRepository::setLockPromptFactory(LockPromptFactory factory) { lockPromptFactory() = std::move(factory); }

kit::Overlay* UtilRepository::showLockAlert(QWidget* context, std::function<void()> onSuccess) {
    if (!lockPromptFactory())
        return nullptr;  // no prompt, no way past it
    const AppLocalizations* l = AppLocalizations::of(context);
    QString title = l ? l->parent_control() : QStringLiteral("Parental Control");
    title.remove(QLatin1Char(':'));
    title = l ? l->upper(title) : title.toUpper();
    return showAlertDialog(lockPromptFactory()(*this, std::move(onSuccess)), context, title, 350, 400);
}

kit::Overlay* UtilRepository::showProgressing(QWidget* context) {
    auto* spinner = new LoadingWidget(80);
    spinner->setFixedSize(LoadingWidget::kDiameter, LoadingWidget::kDiameter);
    return overlayHost(context)->present(spinner);
}

void UtilRepository::showToast(QWidget* context, const QString& text, std::optional<qreal> bottomPadding, qreal width) {
    if (!context)
        return;
    g_lastToast = text;
    overlayHost(context)->toast(text, int(std::lround(width)),
                                bottomPadding ? int(std::lround(*bottomPadding)) : -1);
}

QString UtilRepository::lastToastText() { return g_lastToast; }

// ----- values --------------------------------------------------------------------------------

QString UtilRepository::getLockCode() const {
    const QString stored = m_storage.getCoreData(QStringLiteral("lock-code"));
    if (!stored.isEmpty())
        return stored;
    return EnvConfig::instance().value(QStringLiteral("DEFAULT_LOCK_CODE"));
}

bool UtilRepository::isAdult(const QString& name) {
    const QString lower = name.toLower();
    return lower.contains(QLatin1StringView("adult")) || lower.contains(QLatin1StringView("xxx")) ||
           lower.contains(QLatin1StringView("porn"));
}

QString UtilRepository::getTimeFormat() const {
    return m_storage.getCoreData(QStringLiteral("time-format")) == QLatin1StringView("24-hour")
               ? QStringLiteral("HH:mm")
               : QStringLiteral("hh:mm a");
}

QString UtilRepository::getProgramTime(const QString& epochSeconds) const {
    return getDateFromStamp(epochSeconds, getTimeFormat());
}

QString UtilRepository::getDateFromStamp(const QString& epochSeconds, const QString& format) {
    const auto seconds = parseInteger(epochSeconds);
    if (!seconds)
        return {};
    return formatDate(QDateTime::fromSecsSinceEpoch(*seconds), format);
}

QString UtilRepository::getTimeStrFromSeconds(qint64 s) {
    s = std::max<qint64>(0, s);
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    const qint64 hours = s / 3600;
    const qint64 minutes = (s % 3600) / 60;
    const qint64 seconds = s % 60;
    if (hours >= 1)
        return two(hours) + QStringLiteral(" : ") + two(minutes) + QStringLiteral(" : ") + two(seconds);
    return two(minutes) + QStringLiteral(" : ") + two(seconds);
}

QString UtilRepository::toQtPattern(const QString& pattern) {
    QString out;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        if (c == QLatin1Char('\'')) {
            // Quoted literal, kept quoted; '' is a quote.
            qsizetype j = i + 1;
            out += QLatin1Char('\'');
            while (j < pattern.size()) {
                if (pattern[j] == QLatin1Char('\'')) {
                    if (j + 1 < pattern.size() && pattern[j + 1] == QLatin1Char('\'')) {
                        out += QStringLiteral("''");
                        j += 2;
                        continue;
                    }
                    break;
                }
                out += pattern[j++];
            }
            out += QLatin1Char('\'');
            i = j + 1;
            continue;
        }
        switch (c.unicode()) {
        case 'E':  // weekday name: 1-3 short, 4 long
            out += run >= 4 ? QStringLiteral("dddd") : QStringLiteral("ddd");
            break;
        case 'a':
            out += QStringLiteral("AP");
            break;
        case 'y':
            out += run == 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
            break;
        case 'H': case 'h': case 'm': case 's': case 'd': case 'M':
            out += QString(run, c);
            break;
        case 'S':
            out += QString(std::min<qsizetype>(run, 3), QLatin1Char('z'));
            break;
        default:
            if (c.isLetter())
                out += QLatin1Char('\'') + QString(run, c) + QLatin1Char('\'');
            else
                out += QString(run, c);
            break;
        }
        i += run;
    }
    return out;
}

QString UtilRepository::formatDate(const QDateTime& moment, const QString& pattern, const QString& languageCode) {
    if (!moment.isValid())
        return {};
    QLocale locale(QLocale::English, QLocale::UnitedStates);
    if (!languageCode.isEmpty()) {
        const QLocale asked(languageCode);
        if (asked.language() != QLocale::C && asked.language() != QLocale::AnyLanguage)
            locale = asked;
    }
    return locale.toString(moment, toQtPattern(pattern));
}

std::optional<QString> UtilRepository::tryDecodeBase64(const QString& text) {
    const auto bytes = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(*bytes);
    if (utf8.hasError())
        return std::nullopt;
    return decoded;
}

QString UtilRepository::decodeBase64(const QString& text) { return tryDecodeBase64(text).value_or(QString()); }

QSize UtilRepository::getDisplaySize() { return WindowShell::primaryDisplaySize(); }

bool UtilRepository::isVideoFile(const QString& path) {
    static const QSet<QString> extensions = {
        QStringLiteral("mp4"),  QStringLiteral("avi"),   QStringLiteral("mov"),  QStringLiteral("wmv"),
        QStringLiteral("flv"),  QStringLiteral("m4a"),   QStringLiteral("3gp"),  QStringLiteral("mpeg"),
        QStringLiteral("mpg"),  QStringLiteral("mjpeg"), QStringLiteral("ogg"),  QStringLiteral("h263"),
        QStringLiteral("h264"),
    };
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return extensions.contains((dot < 0 ? path : path.mid(dot + 1)).toLower());
}

quint32 UtilRepository::stringToArgb(const QString& text) {
    constexpr quint32 kDefault = AppConstants::kDefaultModalColor;
    if (text.isEmpty())
        return kDefault;
    QString hex = text;
    hex.remove(QLatin1Char('#'));
    if (hex.size() == 6)
        hex.prepend(QStringLiteral("FF"));
    bool ok = false;
    const qulonglong value = hex.toULongLong(&ok, 16);
    // Only plain hexadecimal digits: no sign, no "0x", nothing beyond 32 bits.
    static const QRegularExpression digits(QStringLiteral("^[0-9A-Fa-f]+$"));
    if (!ok || !digits.match(hex).hasMatch() || value > 0xFFFFFFFFull)
        return kDefault;
    return quint32(value);
}

QColor UtilRepository::stringToColor(const QString& text) { return QColor::fromRgba(stringToArgb(text)); }

void UtilRepository::setScrollBehavior(QWidget* content) {
    if (content)
        DragScroller::instance().add(content);
}

QList<BoxShadow> UtilRepository::setBoxShadow(qreal size, QColor darkColor, QColor lightColor) {
    return {BoxShadow{QPointF(size, size), size, size, darkColor}, BoxShadow{QPointF(-size, -size), size, size, lightColor}};
}

bool UtilRepository::isLargeLayout(QSize s) { return s.width() > 1400 && s.height() > 800; }

bool UtilRepository::isFullScreen(const QWidget* context) { return context && isLargeLayout(context->window()->size()); }

// ----- updater -------------------------------------------------------------------------------

QCoro::Task<> UtilRepository::updateApp(QWidget* context) { co_await m_installer->run(context); }

}  // namespace vexaro
