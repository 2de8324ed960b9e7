/*
 * Pure helpers behind the playlist screens: grid focus movement by key, and the building,
 * splitting, rebuilding and masking of playlist URLs. splitProviderUrl takes a provider URL apart
 * into its base, page and query pieces and records where the username and password pieces sit.
 * rebuildProviderUrl can then change just those values while keeping every other piece as written.
 * A split is accepted only when parsePlaylistUrl reads the same username and password.
 */
#include "views/playlist/playlist_logic.h"

#include "repositories/playlist/provider_login.h"
#include "shared/kit/hid_usage.h"

#include <QRegularExpression>
#include <QUrl>

namespace vexaro::playlist {

namespace {

// Percent-encodes everything outside the unreserved characters, so an '&', '=' or space in a name
// or password cannot split the query.
QString encoded(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Query values decode as the login reads them: "+" is a space, then percent escapes.
QString decodedValue(QString value) {
    QByteArray bytes = value.toUtf8();
    // The '+' replacement comes before percent decoding, so an escaped plus survives: "a+b%2B"
    // decodes to "a b+".
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

// A fixed count, so the dots do not tell the secret's length either.
QString dots() { return QString(6, kMaskDot); }

}  // namespace

// Picks the next focus among count + 1 tiles (the add tile is index count); a move that would
// leave 0..count keeps the current focus. Down and Up jump kColumns. If kColumns were 3 with 4
// playlists, Down from 2 gives 5, which is past 4, so focus stays at 2.
int moveFocus(int focused, int count, quint32 key) {
    const bool move = key == kit::hid::kDown || key == kit::hid::kUp || key == kit::hid::kRight ||
                      key == kit::hid::kLeft || key == kit::hid::kTab;
    // With no tile focused the first move marks the first one, wherever it points.
    if (focused < 0)
        return move ? 0 : focused;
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

// The base is used exactly as given, with no slash added or removed; only the user name and
// password are encoded.
QString buildProviderUrl(const QString& base, const QString& username, const QString& password) {
    return base + QStringLiteral("/get.php?username=") + encoded(username) +
           QStringLiteral("&password=") + encoded(password);
}

// Accepts only a URL with no '#' whose part before '?' ends in "/get.php" (any case) and whose
// base is an http(s) address without outer spaces. It must also hold exactly one username and one
// password piece, each with '=' and a non-empty value without outer spaces.
std::optional<ProviderFields> splitProviderUrl(const QString& url) {
    const qsizetype mark = url.indexOf(u'?');
    if (mark < 0 || url.contains(u'#'))
        return std::nullopt;
    static const QString page = QStringLiteral("/get.php");
    const QString head = url.left(mark);
    if (!head.endsWith(page, Qt::CaseInsensitive))
        return std::nullopt;
    ProviderFields fields;
    fields.url = url;
    fields.base = head.chopped(page.size());
    // The page keeps its written case, so a rebuild writes it back unchanged.
    fields.page = head.right(page.size());
    if (!isWebAddress(fields.base) || fields.base != fields.base.trimmed())
        return std::nullopt;
    fields.pieces = url.mid(mark + 1).split(u'&');
    for (int i = 0; i < fields.pieces.size(); ++i) {
        const QString& piece = fields.pieces[i];
        const qsizetype eq = piece.indexOf(u'=');
        // Names are matched as the login matches them.
        const QString name = decodedValue(eq < 0 ? piece : piece.left(eq)).toLower();
        int* at = name == u"username"   ? &fields.usernameAt
                  : name == u"password" ? &fields.passwordAt
                                        : nullptr;
        if (!at)
            continue;
        // A second username or password piece, or one without '=', rejects the whole URL.
        if (*at >= 0 || eq < 0)
            return std::nullopt;
        *at = i;
        (name == u"username" ? fields.username : fields.password) = decodedValue(piece.mid(eq + 1));
    }
    if (fields.usernameAt < 0 || fields.passwordAt < 0)
        return std::nullopt;
    for (const QString* value : {&fields.username, &fields.password})
        if (value->isEmpty() || *value != value->trimmed())
            return std::nullopt;
    // The login's own reading is the one that counts.
    const std::optional<ProviderAccount> account = parsePlaylistUrl(url);
    if (!account || account->username != fields.username || account->password != fields.password)
        return std::nullopt;
    return fields;
}

QString rebuildProviderUrl(const ProviderFields& split, const QString& base,
                           const QString& username, const QString& password) {
    // An unchanged edit returns the stored URL as it was, keeping its original encoding.
    if (base == split.base && username == split.username && password == split.password)
        return split.url;
    QStringList pieces = split.pieces;
    // Keeps the piece's name and '=' exactly as written and replaces only the value, encoded;
    // splitProviderUrl guaranteed the '=' is there.
    auto replaceValue = [&pieces](int at, const QString& value) {
        const QString& piece = pieces[at];
        pieces[at] = piece.left(piece.indexOf(u'=') + 1) + encoded(value);
    };
    if (username != split.username)
        replaceValue(split.usernameAt, username);
    if (password != split.password)
        replaceValue(split.passwordAt, password);
    return base + split.page + u'?' + pieces.join(u'&');
}

bool isWebAddress(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == u"http" || scheme == u"https") &&
           !parsed.host().isEmpty();
}

QString maskedUrl(const QString& url) {
    // Everything after "password=": a password stored unencoded may hold "&" itself.
    static const QRegularExpression query(QStringLiteral("([?&]password=)(.+)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Also masks the path form, replacing the segment that follows /playlist/<segment>/.
    static const QRegularExpression path(QStringLiteral("(/playlist/[^/]+/)([^/?#]+)"));
    QString out = url;
    for (const QRegularExpression* re : {&query, &path}) {
        QRegularExpressionMatch m = re->match(out);
        // Each search resumes after the inserted dots, so the dots are never matched again:
        // "?a=1&password=abc&x=1" becomes "?a=1&password=" followed by six dots, the trailing
        // "&x=1" included in the masked part.
        while (m.hasMatch()) {
            const QString masked = m.captured(1) + dots();
            out.replace(m.capturedStart(0), m.capturedLength(0), masked);
            m = re->match(out, m.capturedStart(0) + masked.size());
        }
    }
    return out;
}

}  // namespace vexaro::playlist
