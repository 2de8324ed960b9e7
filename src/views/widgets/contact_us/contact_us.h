#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;

namespace vexaro {

class CopyTextWidget;
class HeaderView;

// One support contact as ContactUs shows it: the text its QR code holds, the picture in the
// code's middle, the button's text and the link the button opens.
struct ContactLink {
    QString qrData;
    QString icon;
    QString buttonText;
    QString link;
};

// The support contacts (WhatsApp, Telegram, Viber, e-mail) as QR codes with link buttons, and
// the device's MAC address with a copy button, over the whole window. Shown as the content of
// a dialog that a click outside does not close; the back icon and Escape close it.
class ContactUs : public QWidget {
    Q_OBJECT

public:
    explicit ContactUs(QWidget* parent = nullptr);

    // The four columns from SUPPORT_WHATSAPP, SUPPORT_TELEGRAM, SUPPORT_VIBER and SUPPORT_EMAIL
    // as they are now. Every value goes into its link percent-encoded, so a number, a name or an
    // address holding "&", "#", "+", "?" or spaces cannot change the link around it.
    static QList<ContactLink> contactLinks();

    const QList<ContactLink>& links() const { return m_links; }
    bool largeLayout() const { return m_large; }
    CopyTextWidget* macAddress() const { return m_mac; }

    void close();
    void retranslate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QList<ContactLink> m_links;
    bool m_large = false;
    HeaderView* m_header;
    QLabel* m_macLabel;
    CopyTextWidget* m_mac;
};

}  // namespace vexaro
