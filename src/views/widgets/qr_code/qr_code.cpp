/*
 * Turns a string into a QR module matrix through libqrencode, then paints it as rounded dots, with
 * the three finder patterns drawn as whole rounded frames. Both views encode in their constructor,
 * keep the matrix, and only repaint it afterwards; it is never rebuilt. paintQr leaves a centred
 * square of modules empty, and paintPicture draws an asset centred at the same fraction of the
 * side, over that gap.
 */
#include "views/widgets/qr_code/qr_code.h"

#include "shared/utils/app_constants.h"
#include "shared/widgets/assets.h"

#include <QPainter>
#include <QPainterPath>

#include <qrencode.h>

#include <algorithm>
#include <cmath>

namespace vexaro {

namespace {

// Space in pixels between the edge of the white card and the code.
constexpr qreal kCardPadding = 10;
// Share of the code's side taken by the centre picture, and by the gap cut for it.
constexpr qreal kPictureFraction = 0.2;

// Maps the app's level onto libqrencode's; the final return only serves values outside the four
// enumerators.
QRecLevel toLibraryLevel(QrLevel level) {
    switch (level) {
    case QrLevel::L: return QR_ECLEVEL_L;
    case QrLevel::M: return QR_ECLEVEL_M;
    case QrLevel::Q: return QR_ECLEVEL_Q;
    case QrLevel::H: return QR_ECLEVEL_H;
    }
    return QR_ECLEVEL_M;
}

void paintPicture(QPainter& painter, const QRectF& area, const QString& name) {
    if (name.isEmpty() || area.isEmpty())
        return;
    // The box is square, centred, and kPictureFraction of the area's width. The pixmap is fitted
    // inside it keeping its aspect ratio. Example: a 200 px area gives a 40 px box, and a 100×50
    // asset is drawn at 40×20 in its middle.
    const qreal side = area.width() * kPictureFraction;
    const QRectF box(area.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    const QPixmap picture = Assets::pixmap(name);
    if (picture.isNull())
        return;
    const QSizeF fitted = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, picture, QRectF(picture.rect()));
}

}  // namespace

QrMatrix encodeQr(const QByteArray& data, QrLevel level) {
    QrMatrix out;
    if (data.isEmpty())
        return out;
    // Version 0 lets libqrencode choose the smallest version that fits. Empty input returns before
    // this call, and a failed encode returns a null matrix (width 0).
    QRcode* code = QRcode_encodeData(int(data.size()),
                                     reinterpret_cast<const unsigned char*>(data.constData()), 0,
                                     toLibraryLevel(level));
    if (!code)
        return out;
    out.width = code->width;
    out.dark.resize(std::size_t(code->width) * std::size_t(code->width));
    for (std::size_t i = 0; i < out.dark.size(); ++i)
        out.dark[i] = code->data[i] & 1;
    // The matrix already holds its own copy of the modules, so the QRcode can be freed here.
    QRcode_free(code);
    return out;
}

void paintQr(QPainter& painter, const QRectF& area, const QrMatrix& matrix, const QColor& color,
             qreal holeFraction) {
    if (matrix.isNull())
        return;
    const int n = matrix.width;
    // The module size follows the width alone; the area is taken to be square.
    const qreal module = area.width() / n;
    // A hole of whole modules, centred, so no module is cut in half.
    int hole = int(std::ceil(n * holeFraction));
    // Keeps n - hole even so the hole has as many modules on each side. Example: n = 21 and
    // fraction 0.2 give ceil(4.2) = 5, 16 is even, start 8, end 13. n = 29 gives ceil(5.8) = 6, 23
    // is odd, so 7, start 11, end 18. A fraction of 0 cuts nothing.
    if (hole > 0 && (n - hole) % 2 != 0)
        ++hole;
    const int holeStart = (n - hole) / 2;
    const int holeEnd = holeStart + hole;
    // The three finder patterns are drawn whole, as rounded frames: a reader finds the symbol by
    // them, and loose dots there would make it hard to find.
    auto inFinder = [n](int x, int y) {
        // Each finder covers 7×7 modules, in the top-left, top-right and bottom-left corners only.
        return (x < 7 && y < 7) || (x >= n - 7 && y < 7) || (x < 7 && y >= n - 7);
    };
    const qreal radius = module * 0.25;
    QPainterPath path;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Light modules draw nothing, so whatever lies behind shows through.
            if (!matrix.at(x, y) || inFinder(x, y))
                continue;
            if (hole > 0 && x >= holeStart && x < holeEnd && y >= holeStart && y < holeEnd)
                continue;
            // A touch larger than a module so neighbours join without seams.
            path.addRoundedRect(QRectF(area.left() + x * module, area.top() + y * module,
                                       module + 0.4, module + 0.4),
                                radius, radius);
        }
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(path);
    // Each finder is an outer rounded square 7 modules wide. Odd-even fill cuts the 5-module inner
    // square out of it, leaving a ring one module thick, and a 3×3 rounded centre is drawn two
    // modules in.
    for (const QPoint corner : {QPoint(0, 0), QPoint(n - 7, 0), QPoint(0, n - 7)}) {
        const QRectF outer(area.left() + corner.x() * module, area.top() + corner.y() * module,
                           7 * module, 7 * module);
        QPainterPath frame;
        frame.setFillRule(Qt::OddEvenFill);
        frame.addRoundedRect(outer, module * 1.6, module * 1.6);
        frame.addRoundedRect(outer.adjusted(module, module, -module, -module), module, module);
        painter.drawPath(frame);
        painter.drawRoundedRect(outer.adjusted(2 * module, 2 * module, -2 * module, -2 * module),
                                module * 0.8, module * 0.8);
    }
}

// ----- QRCodeCustomeView ---------------------------------------------------------------------

QRCodeCustomeView::QRCodeCustomeView(qreal size, QString icon, QString data, QWidget* parent)
    : QWidget(parent), m_size(size), m_icon(std::move(icon)), m_data(std::move(data)) {
    setObjectName(QStringLiteral("qrCodeCustomeView"));
    // The text's UTF-8 bytes are encoded once here.
    m_matrix = encodeQr(m_data.toUtf8(), kLevel);
    // Rounds the size to whole pixels; e.g. 150.6 gives a 151 px square.
    setFixedSize(int(std::lround(size)), int(std::lround(size)));
}

QSize QRCodeCustomeView::sizeHint() const {
    return {int(std::lround(m_size)), int(std::lround(m_size))};
}

void QRCodeCustomeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The card is the largest centred square in the widget.
    const qreal side = std::min(width(), height());
    const QRectF card((width() - side) / 2, (height() - side) / 2, side, side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(card, 5, 5);
    const QRectF code = card.adjusted(kCardPadding, kCardPadding, -kCardPadding, -kCardPadding);
    // The gap is cut only when there is an icon; paintPicture skips an empty name in the same way.
    paintQr(painter, code, m_matrix, Qt::black, m_icon.isEmpty() ? 0 : kPictureFraction);
    paintPicture(painter, code, m_icon);
}

// ----- QRCodeView ------------------------------------------------------------------------------

QRCodeView::QRCodeView(qreal size, QWidget* parent)
    : QWidget(parent), m_size(size), m_data(AppConstants::MANAGEMENT_URL) {
    setObjectName(QStringLiteral("qrCodeView"));
    m_matrix = encodeQr(m_data.toUtf8(), kLevel);
    // Only the width is capped. The height follows heightForWidth, so in a layout the view stays
    // square and no taller than size.
    setMaximumWidth(int(std::lround(size)));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize QRCodeView::sizeHint() const { return {int(std::lround(m_size)), int(std::lround(m_size))}; }

int QRCodeView::heightForWidth(int width) const {
    // Height equals width, capped at size; e.g. with size 180, width 240 gives 180 and width 120
    // gives 120.
    return std::min(width, int(std::lround(m_size)));
}

void QRCodeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The code never grows beyond size, even when the layout makes the widget larger.
    const qreal side = std::min<qreal>({qreal(width()), qreal(height()), m_size});
    const QRectF code((width() - side) / 2, (height() - side) / 2, side, side);
    // There is no card here, so a matrix that failed to encode paints nothing at all.
    if (m_matrix.isNull())
        return;
    paintQr(painter, code, m_matrix, Qt::white, kPictureFraction);
    paintPicture(painter, code, QStringLiteral("logo.png"));
}

}  // namespace vexaro
