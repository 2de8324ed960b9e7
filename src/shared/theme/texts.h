#pragma once

#include "shared/theme/text_style.h"

namespace vexaro {

// The one text theme of the application. Screens derive the style they need from an entry.
struct TextTheme {
    TextStyle headlineLarge;
    TextStyle headlineMedium;
    TextStyle headlineSmall;
    TextStyle titleLarge;
    TextStyle titleMedium;
    TextStyle titleSmall;
    TextStyle bodyLarge;
    TextStyle bodyMedium;
    TextStyle bodySmall;
    TextStyle displayLarge;
    TextStyle displayMedium;
};

// The text styles: Roboto, white, undecorated, at four weights. Static values only.
class AppFonts {
public:
    AppFonts() = delete;

    static constexpr int fontWeightLight = 200;
    static constexpr int fontWeightRegular = 300;
    static constexpr int fontWeightMedium = 500;
    static constexpr int fontWeightBold = 700;

    static const QString& fontFamily();

    // Built on first use and shared for the life of the process.
    static const TextTheme& textDarkTheme();

    // Adds the Roboto faces built into the executable to the application's font database, so the
    // text looks the same on every machine. Call once after the QGuiApplication exists, before
    // the first window shows. Returns the number of faces added (12 when all loaded).
    static int registerFonts();
};

}  // namespace vexaro
