#include "shared/theme/texts.h"

#include <QFile>
#include <QFontDatabase>

// Resources of a static library are not registered by themselves; this must sit outside any
// namespace because Q_INIT_RESOURCE declares the resource's initialiser at the call site.
static void initRobotoResources() { Q_INIT_RESOURCE(roboto_fonts); }

namespace vexaro {

namespace {

// The faces of the Roboto package: weights 100, 300, 400, 500, 700 and 900, upright and italic.
constexpr const char* kFaces[] = {
    "Roboto-Thin",    "Roboto-ThinItalic", "Roboto-Light",  "Roboto-LightItalic",
    "Roboto-Regular", "Roboto-Italic",     "Roboto-Medium", "Roboto-MediumItalic",
    "Roboto-Bold",    "Roboto-BoldItalic", "Roboto-Black",  "Roboto-BlackItalic",
};

}  // namespace

const QString& AppFonts::fontFamily() {
    static const QString family = QStringLiteral("Roboto");
    return family;
}

const TextTheme& AppFonts::textDarkTheme() {
    static const TextTheme theme = [] {
        const QString& f = fontFamily();
        TextTheme t;
        t.headlineLarge = TextStyle(f, fontWeightBold, 32, 0.4);
        t.headlineMedium = TextStyle(f, fontWeightMedium, 22, 1.0);
        t.headlineSmall = TextStyle(f, fontWeightMedium, 18, 0.4);
        t.titleLarge = TextStyle(f, fontWeightMedium, 20, 0.8);
        t.titleMedium = TextStyle(f, fontWeightMedium, 16, 0.8);
        t.titleSmall = TextStyle(f, fontWeightMedium, 14, 0.8);
        t.bodyLarge = TextStyle(f, fontWeightRegular, 16, 0.8);
        t.bodyMedium = TextStyle(f, fontWeightRegular, 14, -0.4);
        t.bodySmall = TextStyle(f, fontWeightRegular, 12, -0.4);
        t.displayLarge = TextStyle(f, fontWeightLight, 16, 0.8);
        t.displayMedium = TextStyle(f, fontWeightLight, 14, -0.4);
        return t;
    }();
    return theme;
}

int AppFonts::registerFonts() {
    static const int added = [] {
        initRobotoResources();
        int count = 0;
        for (const char* face : kFaces) {
            const QString path = QStringLiteral(":/fonts/%1.ttf").arg(QLatin1String(face));
            if (QFontDatabase::addApplicationFont(path) >= 0)
                ++count;
        }
        return count;
    }();
    return added;
}

}  // namespace vexaro
