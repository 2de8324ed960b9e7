/*
 * Builds the no-connection notice. A BackgroundWidget frame wraps a dimmed layer, and a column on
 * that layer centres the message, a faded picture and a row with the Reload and Exit buttons. The
 * button texts come from AppLocalizations when they are found, with English capitals otherwise,
 * and they are set again on each language change. Reload closes the enclosing overlay before it
 * runs the caller's callback. Exit uses the injected exit function, or the shared process exit
 * when none is given, both with code 0.
 */
#include "views/widgets/no_connect_view/no_connect_view.h"

#include "l10n/app_localizations.h"
#include "shared/config/process_exit.h"
#include "shared/kit/overlay_host.h"
#include "shared/theme/texts.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/normal_btn.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace vexaro {

namespace {

// The black layer at 87 % over the frame, under the notice.
class DimmedLayer : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(0xDD000000));
    }
};

}  // namespace

const QString NoConnectView::kMessage = QStringLiteral(
    "We are currently in the process of updating our server\nand will be back online shortly.");

NoConnectView::NoConnectView(std::function<void()> onReload, std::function<void(int)> exitProcess,
                             QWidget* parent)
    : QWidget(parent), m_onReload(std::move(onReload)), m_exitProcess(std::move(exitProcess)) {
    setObjectName(QStringLiteral("noConnectView"));
    auto* layer = new DimmedLayer();
    // The layer is handed to the frame, and only the frame sits in this view's layout, which has
    // no margins, so the frame fills the view.
    auto* frame = new BackgroundWidget(layer, false, true, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    const TextTheme& theme = AppFonts::textDarkTheme();
    auto* column = new QVBoxLayout(layer);
    // This stretch and the one added last keep the message, the picture and the buttons centred
    // vertically.
    column->addStretch(1);
    auto* message = new QLabel(kMessage, layer);
    message->setObjectName(QStringLiteral("noConnectMessage"));
    message->setAlignment(Qt::AlignCenter);
    // The headline style gets a line height of 1.5 for the two lines of kMessage.
    theme.headlineMedium.withHeight(1.5).applyTo(*message);
    column->addWidget(message, 0, Qt::AlignHCenter);

    auto* picture = new QLabel(layer);
    const QPixmap image = Assets::pixmap(QStringLiteral("image_connection.png"));
    // When the asset is missing, the label stays empty; otherwise the picture is scaled to a width
    // of 400 with its aspect kept.
    if (!image.isNull())
        picture->setPixmap(image.scaledToWidth(400, Qt::SmoothTransformation));
    auto* opacity = new QGraphicsOpacityEffect(picture);
    // The effect is parented to the picture, which it fades to 70 %.
    opacity->setOpacity(0.7);
    picture->setGraphicsEffect(opacity);
    column->addWidget(picture, 0, Qt::AlignHCenter);

    NormalBtn::Params p;
    p.width = 170;
    p.height = 40;
    p.radius = 4;
    // White at an alpha of 31 out of 255, a faint light fill over the dark layer.
    p.color = QColor(255, 255, 255, 31);
    p.textStyle = theme.bodyLarge;
    // Made with their labels: a button made without one keeps the room of a centred empty row,
    // and a label later set there is squeezed into a third of it (and scrolls).
    const AppLocalizations* texts = AppLocalizations::of(this);
    // English capitals stand in when no localizations are found for this widget.
    p.text = texts ? texts->upper(texts->reload()) : QStringLiteral("RELOAD");
    m_reload = new NormalBtn(p, layer);
    m_reload->setObjectName(QStringLiteral("reloadButton"));
    p.text = texts ? texts->upper(texts->exit()) : QStringLiteral("EXIT");
    m_exit = new NormalBtn(p, layer);
    m_exit->setObjectName(QStringLiteral("exitButton"));
    auto* row = new QHBoxLayout();
    // A stretch on each side centres the pair, which are 30 px apart.
    row->addStretch(1);
    row->addWidget(m_reload);
    row->addSpacing(30);
    row->addWidget(m_exit);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);

    connect(m_reload, &QAbstractButton::clicked, this, &NoConnectView::reload);
    connect(m_exit, &QAbstractButton::clicked, this, &NoConnectView::exit);
    retranslate();
}

void NoConnectView::retranslate() {
    const AppLocalizations* l = AppLocalizations::of(this);
    m_reload->setText(l ? l->upper(l->reload()) : QStringLiteral("RELOAD"));
    m_exit->setText(l ? l->upper(l->exit()) : QStringLiteral("EXIT"));
}

void NoConnectView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The base handler runs first; only a language change resets the texts.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void NoConnectView::reload() {
    // The dialog goes first: the next attempt may show a new one.
    auto onReload = m_onReload;
    if (kit::Overlay* overlay = kit::Overlay::enclosing(this))
        overlay->finish();
    if (onReload)
        onReload();
}

void NoConnectView::exit() {
    // An injected exit function takes precedence over the shared ProcessExit path.
    if (m_exitProcess)
        m_exitProcess(0);
    else
        ProcessExit::exitProcess(0);
}

}  // namespace vexaro
