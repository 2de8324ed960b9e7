/*
 * Registers the built-in pictures and the icon font once, then serves pictures by name, either as
 * plain pixmaps or as one-colour silhouettes scaled to a width. Silhouettes are kept in a cache
 * keyed by name, width, colour and pixel ratio. The font family found at load time is kept in a
 * function-local string that materialFont reads. pixmap, silhouette and materialFont call
 * ensureLoaded first, and drawMaterialIcon reaches it through materialFont, so callers need no
 * set-up order.
 */
#include "shared/widgets/assets.h"

#include <QFontDatabase>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

static void initSharedImages() { Q_INIT_RESOURCE(shared_images); }

namespace vexaro {

namespace {

QString& materialFamily() {
    static QString family;
    return family;
}

}  // namespace

void Assets::ensureLoaded() {
    // The flag is set before loading, so a repeat call returns at once even when the font failed
    // to register.
    static bool done = false;
    if (done)
        return;
    done = true;
    initSharedImages();
    const int id =
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    // When the font did not register, the family list is empty and the family name falls back to
    // "Material Icons".
    materialFamily() = families.isEmpty() ? QStringLiteral("Material Icons") : families.first();
}

QString Assets::path(const QString& name) {
    static const QString prefix = QStringLiteral("assets/images/");
    // Example: "logo.png" and "assets/images/logo.png" both give ":/assets/images/logo.png".
    return QStringLiteral(":/") + (name.startsWith(prefix) ? name : prefix + name);
}

bool Assets::isSvgFile(const QString& name) {
    return name.toLower().endsWith(QStringLiteral(".svg"));
}

QPixmap Assets::pixmap(const QString& name) {
    ensureLoaded();
    return QPixmap(path(name));
}

QPixmap Assets::silhouette(const QString& name, qreal width, const QColor& color, qreal dpr) {
    ensureLoaded();
    if (width <= 0 || name.isEmpty())
        return {};
    static QHash<QString, QPixmap> cache;
    // Every argument is part of the key, so the same picture in another colour or at another pixel
    // ratio is a separate entry.
    const QString key =
        QStringLiteral("%1|%2|%3|%4").arg(name).arg(width).arg(color.rgba()).arg(dpr);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;

    QImage image;
    if (isSvgFile(name)) {
        QSvgRenderer renderer(path(name));
        if (!renderer.isValid())
            return {};
        const QSizeF natural = renderer.defaultSize();
        // The height follows the SVG's own aspect. Example: a natural size of 24 by 12 at width 30
        // gives height 15. A zero natural width gives a square.
        const qreal height =
            natural.width() > 0 ? width * natural.height() / natural.width() : width;
        image = QImage(QSize(std::ceil(width * dpr), std::ceil(height * dpr)),
                       QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p);
    } else {
        const QImage source(path(name));
        if (source.isNull())
            return {};
        image =
            source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                .scaledToWidth(std::max(1, int(std::ceil(width * dpr))), Qt::SmoothTransformation);
    }
    // Keep the shape's coverage, replace its colour.
    {
        QPainter p(&image);
        // SourceIn keeps the image's alpha and paints the colour through it, so each visible pixel
        // takes `color` and transparent pixels stay transparent.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    QPixmap result = QPixmap::fromImage(image);
    // With the ratio set, the pixmap's logical width equals `width` on high-density screens.
    result.setDevicePixelRatio(dpr);
    // The cache stays bounded by dropping every entry once it holds more than 512, rather than
    // evicting entries one at a time.
    if (cache.size() > 512)
        cache.clear();
    cache.insert(key, result);
    return result;
}

QFont Assets::materialFont(qreal pixelSize) {
    ensureLoaded();
    QFont font(materialFamily());
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    // Without font merging, Qt does not fill a code point from another font, so a glyph missing
    // from the icon font does not show as an unrelated character.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

bool Assets::pointsAWay(const QString& name) {
    return name.startsWith(QLatin1String("icon_back."));
}

void Assets::mirrorFor(QPainter& painter, qreal left, qreal width) {
    // Translating and then scaling by -1 maps x to 2*left + width - x. Example: with left 0 and
    // width 50, x 10 lands at 40.
    painter.translate(2 * left + width, 0);
    painter.scale(-1, 1);
}

void Assets::drawMaterialIcon(QPainter& painter, const QRectF& rect, char16_t glyph, qreal size,
                              const QColor& color) {
    painter.save();
    painter.setFont(materialFont(size));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, QString(QChar(glyph)));
    painter.restore();
}

}  // namespace vexaro
