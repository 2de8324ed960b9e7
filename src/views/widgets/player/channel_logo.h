#pragma once

// The channel's logo in the live bar: the network picture of the channel's icon, 50 x 50 fitted
// inside with corners of radius 4, and the placeholder while it loads and when it fails.

#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace vexaro {

class PictureFetch;

class ChannelLogo : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSize = 50;
    static constexpr qint64 kMaxBytes = 2 * 1024 * 1024;
    explicit ChannelLogo(QWidget* parent = nullptr);
    ~ChannelLogo() override;

    // Loads `url` unless it is the one shown or loading now.
    void setUrl(const QString& url);
    bool showsPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_url;
    QPixmap m_picture;
    QWidget* m_placeholder = nullptr;
    QPointer<PictureFetch> m_fetch;
};

}  // namespace vexaro
