/*
 * Builds a full-window support panel. contactLinks turns the four support values into
 * percent-encoded links and isolated button texts, and contactColumn draws each one as a QR code
 * above a link button. A row below shows the MAC address with a copy widget. Whether the layout is
 * large is fixed at construction from the parent's window. Escape, the header's back icon and
 * close all finish the enclosing overlay, and a language change reruns retranslate.
 */
#include "views/widgets/contact_us/contact_us.h"

#include "l10n/app_localizations.h"
#include "repositories/util/util_repository.h"
#include "shared/kit/key_router.h"
#include "shared/kit/overlay_host.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"
#include "shared/utils/bidi.h"
#include "shared/widgets/inputs.h"
#include "views/widgets/contact_us/open_link.h"
#include "views/widgets/list/list_elements.h"
#include "views/widgets/qr_code/qr_code.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vexaro {

namespace {

// kFill is painted over the whole widget; kAmber colours the link buttons and the MAC value,
// matching the #FFC107 in the button style sheet.
constexpr QRgb kFill = 0xFF161C24;
constexpr QRgb kAmber = 0xFFFFC107;

// Percent-encodes everything except the unreserved characters and those in keep. For example, "+1
// 555" becomes "%2B1%20555", while with keep "@+" the "+" stays as it is.
QString encoded(const QString& value, const QByteArray& keep = {}) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value, keep));
}

// One column: the code, then the link button.
QWidget* contactColumn(const ContactLink& contact, bool large, QWidget* parent) {
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The same gap goes above and below the code: 50 with a 250 px code in the large layout,
    // otherwise 30 with a 220 px code.
    const int gap = large ? 50 : 30;
    layout->addSpacing(gap);
    layout->addWidget(
        new QRCodeCustomeView(large ? 250 : 220, contact.icon, contact.qrData, column), 0,
        Qt::AlignHCenter);
    layout->addSpacing(gap);
    auto* button = new QPushButton(contact.buttonText, column);
    button->setObjectName(QStringLiteral("contactLink"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    AppFonts::textDarkTheme()
        .titleMedium.withSize(large ? 26 : 24)
        .withColor(QColor::fromRgba(kAmber))
        .applyTo(*button);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: #FFC107; border: none; padding: 6px 12px; }"));
    // The link is copied into the lambda by value, and it is already percent-encoded, so it is
    // parsed with fromEncoded instead of being encoded again.
    const QString link = contact.link;
    QObject::connect(button, &QPushButton::clicked, button,
                     [link] { openLink(QUrl::fromEncoded(link.toUtf8())); });
    layout->addWidget(button, 0, Qt::AlignHCenter);
    return column;
}

}  // namespace

QList<ContactLink> ContactUs::contactLinks() {
    const QString whatsapp = QStringLiteral("https://api.whatsapp.com/send?phone=") +
                             encoded(AppConstants::SUPPORT_WHATSAPP);
    const QString telegram =
        QStringLiteral("https://t.me/") + encoded(AppConstants::SUPPORT_TELEGRAM);
    const QString viber =
        QStringLiteral("viber://chat?number=") + encoded(AppConstants::SUPPORT_VIBER);
    // "@" and "+" are at home in a mail address; everything else that is not plain is encoded.
    const QString mail = QStringLiteral("mailto:") + encoded(AppConstants::SUPPORT_EMAIL, "@+");
    // Each shown contact is set apart whole, its "+" or "@" inside: in a right-to-left window the
    // sign would otherwise move to the far end ("15550100+"), and the portal's text cannot
    // reorder what is around it.
    return {
        {whatsapp, QStringLiteral("contact_whatsapp.png"),
         isolated(QStringLiteral("+") + AppConstants::SUPPORT_WHATSAPP), whatsapp},
        {telegram, QStringLiteral("contact_tele.png"),
         isolated(QStringLiteral("@") + AppConstants::SUPPORT_TELEGRAM), telegram},
        {viber, QStringLiteral("contact_viber.png"),
         isolated(QStringLiteral("+") + AppConstants::SUPPORT_VIBER), viber},
        {mail, QStringLiteral("contact_mail.png"), isolated(AppConstants::SUPPORT_EMAIL), mail},
    };
}

// m_links is filled in the initializer list, before the columns below are built from it. Support
// values changed later do not reach an open panel.
ContactUs::ContactUs(QWidget* parent) : QWidget(parent), m_links(contactLinks()) {
    setObjectName(QStringLiteral("contactUs"));
    setFocusPolicy(Qt::StrongFocus);
    // Only Escape is handled here; it closes the panel the same way the back icon does.
    new kit::KeyListener(this, [this](const kit::KeyPress& key) {
        if (key.is(kit::hid::kEscape))
            close();
    });
    // Sized for the window it is shown in; a dialog is made before it is shown, so a parent's
    // window is the best guess here.
    m_large = parent ? UtilRepository::isFullScreen(parent) : false;
    const TextTheme& theme = AppFonts::textDarkTheme();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The title stays empty until retranslate at the end of the constructor sets it.
    m_header = new HeaderView(QString(), 10, 20, 0, this);
    connect(m_header, &HeaderView::back, this, &ContactUs::close);
    column->addWidget(m_header, 0, Qt::AlignLeft | Qt::AlignTop);
    column->addStretch(1);

    auto* row = new QHBoxLayout();
    row->setSpacing(50);
    row->addStretch(1);
    for (const ContactLink& contact : m_links)
        row->addWidget(contactColumn(contact, m_large, this));
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);

    auto* macRow = new QHBoxLayout();
    macRow->addStretch(1);
    // The caption stays empty until retranslate; the stretches on both sides centre the caption
    // and value pair.
    m_macLabel = new QLabel(this);
    theme.titleLarge.withSize(m_large ? 27 : 25).applyTo(*m_macLabel);
    macRow->addWidget(m_macLabel);
    m_mac = new CopyTextWidget(
        AppConstants::MAC_ADDRESS, QStringLiteral("Copied MAC address"), 30,
        theme.bodyLarge.withSize(m_large ? 27 : 25).withColor(QColor::fromRgba(kAmber)), this);
    m_mac->setObjectName(QStringLiteral("contactMac"));
    macRow->addWidget(m_mac);
    macRow->addStretch(1);
    column->addLayout(macRow);
    column->addSpacing(30);
    // Runs once here to fill the header title and the MAC caption; changeEvent reruns it on each
    // LanguageChange.
    retranslate();
}

// Does nothing when the panel is not inside an overlay; it neither hides nor deletes the widget
// itself.
void ContactUs::close() {
    if (kit::Overlay* overlay = kit::Overlay::enclosing(this))
        overlay->finish();
}

void ContactUs::retranslate() {
    const AppLocalizations* l = AppLocalizations::of(this);
    // Without a localization in reach, the English texts are used.
    m_header->setTitle(l ? l->contact_us() : QStringLiteral("Contact Us"));
    m_macLabel->setText(l ? l->mac_address() : QStringLiteral("MAC Address"));
}

void ContactUs::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(kFill));
}

// The base handler runs first, and only LanguageChange leads to a retranslate.
void ContactUs::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

}  // namespace vexaro
