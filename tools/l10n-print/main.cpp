// Prints every message of one language, one "key<TAB>text" line per key in key order, for review.
// A line break inside a text is printed as "\n", as the tables write it.
#include "l10n/app_localizations.h"
#include "l10n/catalogue.h"

#include <QCoreApplication>
#include <QLocale>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString code = args.size() == 2 ? args.at(1).toLower() : QString();
    const bool help = code == QLatin1String("--help") || code == QLatin1String("-h");
    if (help || vexaro::l10n::languageIndex(code.toStdString()) < 0) {
        FILE* out = help ? stdout : stderr;
        // A refusal first names what it refuses.
        if (!help && args.size() != 2)
            std::fprintf(out, "vexaro-l10n-print: takes one language code\n");
        else if (!help && code.startsWith(u'-'))
            std::fprintf(out, "vexaro-l10n-print: unknown option %s\n",
                         args.at(1).toLocal8Bit().constData());
        else if (!help)
            std::fprintf(out, "vexaro-l10n-print: no language has the code %s\n",
                         args.at(1).toLocal8Bit().constData());
        std::fprintf(out,
                     "usage: vexaro-l10n-print <code>\nPrints every message of one language as "
                     "key<TAB>text.\ncodes:");
        for (auto c : vexaro::l10n::kLanguageCodes)
            std::fprintf(out, " %.*s", int(c.size()), c.data());
        std::fprintf(out, "\n");
        return help ? 0 : 2;
    }
    const auto catalogue = vexaro::lookupAppLocalizations(QLocale(code));
    for (int i = 0; i < vexaro::kMessageKeyCount; ++i) {
        const auto key = vexaro::MessageKey(i);
        QString text = catalogue->text(key);
        text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        std::printf("%s\t%s\n", vexaro::messageKeyName(key).data(), text.toUtf8().constData());
    }
    return 0;
}
