#pragma once

#include <QLatin1Char>
#include <QString>

namespace vexaro {

// The words a generated list names its entries with.
struct M3UWords {
    QString country, language;
    // A plain function pointer, so only captureless lambdas fit; it is called once per live entry
    // with that entry's index.
    QString (*channel)(int i);
    QString liveGroup, movie, movies, show, series;
};

// Entries of about 250 bytes: live channels, movies and series episodes mixed the way provider
// lists mix them.
inline QString generatedM3UIn(int entries, const M3UWords& w) {
    QString text;
    // Reserves 260 characters per entry so appending never has to grow the string; 200,000 entries
    // reserve 52,000,000 characters.
    text.reserve(qsizetype(entries) * 260);
    text += QStringLiteral("#EXTM3U x-tvg-url=\"http://127.0.0.1/epg.xml\"\n");
    for (int i = 0; i < entries; ++i) {
        // Values 0–11 make a live channel, 12–16 a movie and 17–19 an episode; i = 37 gives 17, an
        // episode.
        const int kind = i % 20;
        if (kind < 12) {
            const QString name = w.channel(i);
            // arg fills the lowest placeholder left: i fills %1, i % 300 fills %2, then name,
            // country, language and liveGroup fill %3 to %6.
            text +=
                QStringLiteral(
                    "#EXTINF:-1 tvg-id=\"ch%1.example\" tvg-name=\"%3\" tvg-country=\"%4\" "
                    "tvg-language=\"%5\" "
                    "tvg-logo=\"http://127.0.0.1:8080/images/logo/%1.png\" group-title=\"%6 %2\","
                    "%3\nhttp://127.0.0.1:8080/live/vexaro/demo1234/%1.ts\n")
                    .arg(i)
                    .arg(i % 300)
                    .arg(name, w.country, w.language, w.liveGroup);
        } else if (kind < 17) {
            text +=
                QStringLiteral(
                    "#EXTINF:-1 tvg-id=\"\" tvg-name=\"%3 %1 (2019)\" "
                    "tvg-logo=\"http://127.0.0.1:8080/images/poster/%1.png\" group-title=\"%4 %2\","
                    "%3 %1 (2019)\nhttp://127.0.0.1:8080/movie/vexaro/demo1234/%1.mp4\n")
                    .arg(i)
                    .arg(i % 120)
                    .arg(w.movie, w.movies);
        } else {
            // Sixty entries share one show; i = 77 gives show 1, season "01" ((77 / 20) % 3 + 1)
            // and episode "17".
            const int show = i / 60;
            text += QStringLiteral(
                        "#EXTINF:-1 tvg-id=\"\" tvg-name=\"%6 %1 S%2 E%3\" "
                        "tvg-logo=\"http://127.0.0.1:8080/images/poster/s%1.png\" group-title=\"%7 "
                        "%4\","
                        "%6 %1 S%2 E%3\nhttp://127.0.0.1:8080/series/vexaro/demo1234/%5.mkv\n")
                        .arg(show)
                        .arg((i / 20) % 3 + 1, 2, 10, QLatin1Char('0'))
                        .arg(i % 20, 2, 10, QLatin1Char('0'))
                        .arg(show % 50)
                        .arg(i)
                        .arg(w.show, w.series);
        }
    }
    return text;
}

// In English (200,000 entries make a 45 MB list).
inline QString generatedM3U(int entries) {
    return generatedM3UIn(
        entries, {QStringLiteral("US"), QStringLiteral("English"),
                  [](int i) { return QStringLiteral("Channel %1 HD").arg(i); },
                  QStringLiteral("Live, Group"), QStringLiteral("Movie number"),
                  QStringLiteral("Movies"), QStringLiteral("Show"), QStringLiteral("Series")});
}

// With names in Russian, as a list from a Russian provider names them (entries of about 260 bytes
// in Windows-1251).
inline QString generatedCyrillicM3U(int entries) {
    return generatedM3UIn(
        entries, {QStringLiteral("RU"), QStringLiteral("Russian"),
                  [](int i) {
                      static const QString kChannels[] = {
                          QStringLiteral("Первый канал"), QStringLiteral("Россия 24"),
                          QStringLiteral("Матч ТВ"), QStringLiteral("Карусель"),
                          QStringLiteral("Пятница")};
                      // i = 7 picks the third name and appends " 7".
                      return kChannels[i % 5] + QStringLiteral(" %1").arg(i);
                  },
                  QStringLiteral("Эфирные, группа"), QStringLiteral("Фильм номер"),
                  QStringLiteral("Кино"), QStringLiteral("Сериал"), QStringLiteral("Сериалы")});
}

}  // namespace vexaro
