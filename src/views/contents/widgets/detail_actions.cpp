/*
 * Builds the favourite and trailer buttons as NormalBtn widgets, and keeps each button's look in
 * step with the small state held by its owner object. FavoriteToggle draws its heart as a Material
 * font glyph in a label that refresh recolours. TrailerLink shows its button only while its key is
 * non-empty. Both accept state changes before make and apply them when the button is built.
 */
#include "views/contents/widgets/detail_actions.h"

#include "shared/widgets/assets.h"
#include "shared/widgets/normal_btn.h"

#include <QColor>
#include <QLabel>

namespace vexaro {

namespace {
constexpr char16_t kHeartOutline = 0xe87e;  // Material "favorite_border"
constexpr QRgb kRed = 0xFFF44336;
}  // namespace

NormalBtn* FavoriteToggle::make(QWidget* parent, qreal width) {
    NormalBtn::Params p;
    p.width = width;
    m_heart = new QLabel;
    m_heart->setFont(Assets::materialFont(25));
    m_heart->setAlignment(Qt::AlignCenter);
    p.icon = m_heart;
    p.leftGap = 0;
    p.rightGap = 0;
    m_button = new NormalBtn(p, parent);
    m_button->setObjectName(QStringLiteral("favoriteButton"));
    // Draws the button in the liked state given at construction, before anyone calls flip.
    refresh();
    return m_button;
}

void FavoriteToggle::flip() {
    m_liked = !m_liked;
    refresh();
}

void FavoriteToggle::refresh() {
    // Before make there is no label, so flip only changes m_liked and make draws the result later.
    if (!m_heart)
        return;
    // The liked glyph comes from the shared material table; the outline glyph is local.
    m_heart->setText(QString(QChar(m_liked ? material::favorite : kHeartOutline)));
    m_heart->setStyleSheet(
        QStringLiteral("background: transparent; color: %1;")
            .arg(m_liked ? QColor::fromRgba(kRed).name() : QStringLiteral("white")));
}

NormalBtn* TrailerLink::make(QWidget* parent, const QString& text) {
    NormalBtn::Params p;
    p.text = text;
    p.width = 170;  // "Bande-annonce" with its icon
    auto* icon = new QLabel;
    icon->setPixmap(Assets::pixmap(QStringLiteral("trailer_icon.png"))
                        .scaledToWidth(20, Qt::SmoothTransformation));
    icon->setStyleSheet(QStringLiteral("background: transparent;"));
    p.icon = icon;
    m_button = new NormalBtn(p, parent);
    m_button->setObjectName(QStringLiteral("trailerButton"));
    // The key may have been set before the button existed, so visibility is decided here as well
    // as in setKey.
    m_button->setVisible(!m_key.isEmpty());
    return m_button;
}

void TrailerLink::setKey(const QString& key) {
    // Works before make too: the key is kept, and make reads it when it builds the button.
    m_key = key;
    if (m_button)
        m_button->setVisible(!m_key.isEmpty());
}

}  // namespace vexaro
