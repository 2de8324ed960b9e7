#pragma once

// Pieces the movie and series pages share: the read-only star bar, a network picture in a
// rounded card with its placeholder, and the backdrop stretched behind the page under a veil.

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace vexaro {

class PictureCache;

// Five stars, 20 across with 5 after each, filled to `value` (0 to 5, halves drawn), amber on
// grey; then the value with one decimal, 20 to the right.
class RatingBar : public QWidget {
    Q_OBJECT

public:
    explicit RatingBar(double value, QWidget* parent = nullptr);
    double value() const { return m_value; }
    QString valueText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_value;
};

// A picture from `cache` filling a rounded card (cropped to cover), with the default picture
// on grey while it loads and when it fails.
class PictureBox : public QWidget {
    Q_OBJECT

public:
    PictureBox(PictureCache* cache, QString placeholder, qreal placeholderWidth, qreal radius,
               QWidget* parent = nullptr);
    void setUrl(const QString& url);
    const QString& url() const { return m_url; }
    bool showsPicture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<PictureCache> m_cache;
    QString m_url;
    QString m_placeholder;
    qreal m_placeholderWidth;
    qreal m_radius;
};

// The page's backdrop: the picture stretched over the whole widget (nothing while it loads or
// when it fails, or when there is no address), under black at 87 %.
class BackdropView : public QWidget {
    Q_OBJECT

public:
    explicit BackdropView(QWidget* parent = nullptr);
    void setUrl(const QString& url);
    const QString& url() const { return m_url; }
    bool showsPicture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PictureCache* m_cache;
    QString m_url;
};

// Plain text over at most `lines` lines, the last cut with an ellipsis.
class ClampedLabel : public QLabel {
    Q_OBJECT

public:
    ClampedLabel(int lines, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    int m_lines;
    QString m_full;
};

}  // namespace vexaro
