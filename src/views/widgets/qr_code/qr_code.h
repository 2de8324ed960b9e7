#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

class QPainter;
class QRectF;

namespace vexaro {

enum class QrLevel { L, M, Q, H };

// The modules of one QR symbol, row by row; true is a dark module.
struct QrMatrix {
    int width = 0;
    std::vector<std::uint8_t> dark;

    bool isNull() const { return width == 0; }
    bool at(int x, int y) const {
        return dark[std::size_t(y) * std::size_t(width) + std::size_t(x)] != 0;
    }
};

// The symbol of `data` (taken as bytes, 8-bit mode) at `level`; null when libqrencode cannot
// encode it (too long, or empty).
QrMatrix encodeQr(const QByteArray& data, QrLevel level);

// Draws the modules into `area` (square) as rounded squares of `color`, leaving out those that a
// centred square `holeFraction` of the side wide would cover (where a picture goes).
void paintQr(QPainter& painter, const QRectF& area, const QrMatrix& matrix, const QColor& color,
             qreal holeFraction);

// A QR code on a white card (radius 5, 10 px inside), the modules black, `icon` in the middle.
// The card is at most `size` square. Error correction M.
class QRCodeCustomeView : public QWidget {
    Q_OBJECT

public:
    static constexpr QrLevel kLevel = QrLevel::M;

    QRCodeCustomeView(qreal size, QString icon, QString data, QWidget* parent = nullptr);

    const QString& data() const { return m_data; }
    const QrMatrix& matrix() const { return m_matrix; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_size;
    QString m_icon;
    QString m_data;
    QrMatrix m_matrix;
};

// The QR code of the playlist management page (MANAGEMENT_URL as it is when the view is made):
// white rounded modules on whatever lies behind, the logo in the middle at a fifth of the side.
// At most `size` wide.
class QRCodeView : public QWidget {
    Q_OBJECT

public:
    static constexpr QrLevel kLevel = QrLevel::L;

    explicit QRCodeView(qreal size, QWidget* parent = nullptr);

    const QString& data() const { return m_data; }
    const QrMatrix& matrix() const { return m_matrix; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_size;
    QString m_data;
    QrMatrix m_matrix;
};

}  // namespace vexaro
