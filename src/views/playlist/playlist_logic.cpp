#include "views/playlist/playlist_logic.h"

#include "shared/kit/hid_usage.h"

#include <QRegularExpression>
#include <QUrl>

namespace vexaro::playlist {

namespace {

QString encoded(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

// Query values decode as the login reads them: "+" is a space, then percent escapes.
QString decodedValue(QString value) {
    QByteArray bytes = value.toUtf8();
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

// A fixed count, so the dots do not tell the secret's length either.
QString dots() { return QString(6, kMaskDot); }

}  // namespace

int moveFocus(int focused, int count, quint32 key) {
    int next = focused;
    switch (key) {
    case kit::hid::kDown: next = focused + kColumns; break;
    case kit::hid::kUp: next = focused - kColumns; break;
    case kit::hid::kRight:
    case kit::hid::kTab: next = focused + 1; break;
    case kit::hid::kLeft: next = focused - 1; break;
    default: return focused;
    }
    return next >= 0 && next <= count ? next : focused;
}

QString buildProviderUrl(const QString& base, const QString& username, const QString& password) {
    return base + QStringLiteral("/get.php?username=") + encoded(username) + QStringLiteral("&password=") +
           encoded(password);
}

std::optional<ProviderFields> splitProviderUrl(const QString& url) {
    static const QRegularExpression form(QStringLiteral("^(.+)/get\\.php\\?username=([^&]*)&password=(.*)$"));
    const QRegularExpressionMatch match = form.match(url);
    if (!match.hasMatch())
        return std::nullopt;
    return ProviderFields{match.captured(1), decodedValue(match.captured(2)), decodedValue(match.captured(3))};
}

QString maskedUrl(const QString& url) {
    // Everything after "password=": a password stored unencoded may hold "&" itself.
    static const QRegularExpression query(QStringLiteral("([?&]password=)(.+)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression path(QStringLiteral("(/playlist/[^/]+/)([^/?#]+)"));
    QString out = url;
    for (const QRegularExpression* re : {&query, &path}) {
        QRegularExpressionMatch m = re->match(out);
        while (m.hasMatch()) {
            const QString masked = m.captured(1) + dots();
            out.replace(m.capturedStart(0), m.capturedLength(0), masked);
            m = re->match(out, m.capturedStart(0) + masked.size());
        }
    }
    return out;
}

}  // namespace vexaro::playlist
