#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

namespace vexaro {

// The pictures under "assets/images/" and the Material icon font, built into the library.
class Assets {
public:
    Assets() = delete;

    // Registers the built-in pictures and the icon font; safe to call any number of times.
    static void ensureLoaded();

    // The resource path of a picture named relative to "assets/images/" ("logo.png"); a name
    // that already starts with "assets/images/" is taken as it stands.
    static QString path(const QString& name);

    // Whether the name's extension, lower-cased, is ".svg".
    static bool isSvgFile(const QString& name);

    // The picture at its own size; null when there is no such picture.
    static QPixmap pixmap(const QString& name);

    // The picture `width` logical pixels wide, height by its aspect, as a one-colour silhouette
    // in `color` (its alpha kept). SVG pictures are drawn as vectors, others scaled. Cached.
    static QPixmap silhouette(const QString& name, qreal width, const QColor& color,
                              qreal devicePixelRatio = 1.0);

    // Whether the picture points a way (the back arrow): a right-to-left layout draws it mirrored.
    static bool pointsAWay(const QString& name);
    // Mirrors what `painter` draws next inside `width` (a widget or cell `width` wide at x 0).
    static void mirrorFor(QPainter& painter, qreal left, qreal width);

    // The Material icon font at a pixel size.
    static QFont materialFont(qreal pixelSize);
    // Draws one Material glyph centred in `rect`.
    static void drawMaterialIcon(QPainter& painter, const QRectF& rect, char16_t glyph, qreal size,
                                 const QColor& color);
};

// Code points of the Material icons the widgets use.
namespace material {
inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t checkBox = 0xe834;
inline constexpr char16_t checkBoxOutlineBlank = 0xe835;
inline constexpr char16_t contentCopy = 0xe14d;
inline constexpr char16_t favorite = 0xe87d;
inline constexpr char16_t arrowBack = 0xe5c4;
}  // namespace material

}  // namespace vexaro
