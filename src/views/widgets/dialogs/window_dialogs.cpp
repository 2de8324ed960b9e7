/*
 * Implements the WindowDialogsPort that UtilRepository uses, and presents each dialog as a widget
 * on the window's overlay host. The alert is a bordered Panel with an AlertTitle bar above a
 * holder for the caller's child. The yes/no question is a 600-wide Panel with a title, a message
 * and two NormalBtns that finish the overlay. The spinner is a bare LoadingWidget.
 * installWindowDialogs registers an instance with UtilRepository.
 */
#include "views/widgets/dialogs/window_dialogs.h"

#include "l10n/app_localizations.h"
#include "repositories/util/util_repository.h"
#include "shared/kit/overlay_host.h"
#include "shared/kit/window_toast.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/small_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace vexaro::views {

namespace {

// A rounded box with a fill and a border, holding a column.
class Panel : public QWidget {
public:
    Panel(QColor fill, QColor border, qreal borderWidth, QWidget* parent = nullptr)
        : QWidget(parent), m_fill(fill), m_border(border), m_borderWidth(borderWidth) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A stroke is centred on its path, so the rect is inset by half the border width to keep
        // the whole line inside the widget; a width of 1.5 insets by 0.75 on every side.
        const qreal h = m_borderWidth / 2;
        // A border width of zero or less draws no outline at all.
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
        // Draws a 1.5 px white line along the bottom edge of the 80 px bar.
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

}  // namespace

kit::Overlay* WindowDialogs::showAlertDialog(QWidget* child, QWidget* context, const QString& title,
                                             qreal height, qreal width,
                                             const AlertOptions& options) {
    // Without a bgColor the fill is MODAL_COLOR as it stands at the time of the call.
    auto* box = new Panel(options.bgColor.value_or(QColor::fromRgba(AppConstants::MODAL_COLOR)),
                          Qt::white, 1.5);
    // Sizes are rounded to the nearest pixel, so a width of 599.5 gives 600.
    box->setFixedSize(int(std::lround(width)), int(std::lround(height)));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 10, 0, 10);
    column->setSpacing(0);
    // showBorder controls only the rule under the title; the box itself always gets a white 1.5 px
    // border.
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
    // A null child leaves the holder empty, but the holder still takes the space under the title
    // through its stretch of 1.
    if (child)
        holderLayout->addWidget(child);
    column->addWidget(holder, 1);

    kit::OverlayOptions o;
    // A centred alert keeps 10 px margins above and below. Otherwise it hangs from the top with 10
    // px above it and none below.
    o.alignment = options.centred ? Qt::AlignCenter : Qt::AlignTop | Qt::AlignHCenter;
    o.margins = QMargins(0, 10, 0, options.centred ? 10 : 0);
    o.ownKeys = options.ownKeys;
    // The box is presented on the overlay host of context's window, and that overlay is returned.
    kit::Overlay* overlay = kit::windowOverlayHost(context)->present(box, o);
    return overlay;
}

kit::Overlay* WindowDialogs::showYesNoAlertDialog(QWidget* context, std::function<void()> onYes,
                                                  const QString& message, const QString& title,
                                                  qreal height, std::function<void()> onCancel) {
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
    QLabel* messageLabel =
        plainLabel(message, theme.bodyLarge.withColor(Qt::white).withWeight(800), box);
    messageLabel->setObjectName(QStringLiteral("yesNoMessage"));
    column->addWidget(messageLabel);
    column->addSpacing(20);

    const AppLocalizations* l = AppLocalizations::of(context);
    // Both buttons are built from the same p. Only p.text changes between Yes and No, so the two
    // differ only in their text.
    NormalBtn::Params p = NormalBtn::dialogParams(200, l ? l->yes() : QStringLiteral("Yes"));
    p.textStyle = theme.bodyLarge.withColor(Qt::white).withSize(25).withWeight(800);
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
    kit::Overlay* overlay = kit::windowOverlayHost(context)->present(box, o);
    // The guard becomes null once the overlay is destroyed, so a late click never calls finish on
    // a deleted overlay.
    QPointer<kit::Overlay> guard(overlay);
    // Yes finishes the overlay with true before running onYes, so the question is already closed
    // when the action starts. No runs onCancel first and then finishes with false. Both
    // connections use overlay as their context, so they are dropped along with it.
    QObject::connect(yes, &QAbstractButton::clicked, overlay, [guard, onYes = std::move(onYes)] {
        if (guard)
            guard->finish(true);
        if (onYes)
            onYes();
    });
    QObject::connect(no, &QAbstractButton::clicked, overlay,
                     [guard, onCancel = std::move(onCancel)] {
                         if (onCancel)
                             onCancel();
                         if (guard)
                             guard->finish(false);
                     });
    // Keyboard focus starts on Yes.
    yes->setFocus();
    return overlay;
}

kit::Overlay* WindowDialogs::showProgressing(QWidget* context) {
    // The spinner is created without a parent and fixed to a kDiameter square, then presented with
    // the default overlay options.
    auto* spinner = new LoadingWidget(80);
    spinner->setFixedSize(LoadingWidget::kDiameter, LoadingWidget::kDiameter);
    return kit::windowOverlayHost(context)->present(spinner);
}

void installWindowDialogs() { UtilRepository::setWindowDialogs(std::make_unique<WindowDialogs>()); }

}  // namespace vexaro::views
