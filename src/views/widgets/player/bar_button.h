#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QSize>
#include <QString>

namespace vexaro {

// A flat picture button of the bars: an asset tinted white fitted to its height, or a Material
// glyph.
class BarButton : public QAbstractButton {
    Q_OBJECT

public:
    static BarButton* image(const QString& asset, int height, QWidget* parent, int width = 0);
    static BarButton* glyph(char16_t glyph, int size, QWidget* parent, QColor color = Qt::white);
    void setAsset(const QString& asset);
    void setGlyph(char16_t glyph, QColor color = Qt::white);
    QString asset() const { return m_asset; }
    char16_t glyphCode() const { return m_glyph; }
    QColor glyphColor() const { return m_color; }
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    explicit BarButton(QWidget* parent);
    QString m_asset;
    char16_t m_glyph = 0;
    QColor m_color = Qt::white;
    QSize m_size;
    bool m_hover = false;
};

}  // namespace vexaro
