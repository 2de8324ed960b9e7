#pragma once

#include <QLatin1Char>
#include <QString>

namespace vexaro {

// Entries of about 250 bytes: live channels, movies and series episodes mixed the way provider
// lists mix them (200,000 of them make a 45 MB list).
inline QString generatedM3U(int entries) {
    QString text;
    text.reserve(qsizetype(entries) * 260);
    text += QStringLiteral("#EXTM3U x-tvg-url=\"http://127.0.0.1/epg.xml\"\n");
    for (int i = 0; i < entries; ++i) {
        const int kind = i % 20;
        if (kind < 12) {
            text += QStringLiteral("#EXTINF:-1 tvg-id=\"ch%1.example\" tvg-name=\"Channel %1 HD\" tvg-country=\"US\" tvg-language=\"English\" "
                                   "tvg-logo=\"http://127.0.0.1:8080/images/logo/%1.png\" group-title=\"Live, Group %2\","
                                   "Channel %1 HD\nhttp://127.0.0.1:8080/live/vexaro/demo1234/%1.ts\n")
                        .arg(i)
                        .arg(i % 300);
        } else if (kind < 17) {
            text += QStringLiteral("#EXTINF:-1 tvg-id=\"\" tvg-name=\"Movie number %1 (2019)\" "
                                   "tvg-logo=\"http://127.0.0.1:8080/images/poster/%1.png\" group-title=\"Movies %2\","
                                   "Movie number %1 (2019)\nhttp://127.0.0.1:8080/movie/vexaro/demo1234/%1.mp4\n")
                        .arg(i)
                        .arg(i % 120);
        } else {
            const int show = i / 60;
            text += QStringLiteral("#EXTINF:-1 tvg-id=\"\" tvg-name=\"Show %1 S%2 E%3\" "
                                   "tvg-logo=\"http://127.0.0.1:8080/images/poster/s%1.png\" group-title=\"Series %4\","
                                   "Show %1 S%2 E%3\nhttp://127.0.0.1:8080/series/vexaro/demo1234/%5.mkv\n")
                        .arg(show)
                        .arg((i / 20) % 3 + 1, 2, 10, QLatin1Char('0'))
                        .arg(i % 20, 2, 10, QLatin1Char('0'))
                        .arg(show % 50)
                        .arg(i);
        }
    }
    return text;
}

// The same mix with names in Russian, as a list from a Russian provider names them (entries of
// about 260 bytes in Windows-1251).
inline QString generatedCyrillicM3U(int entries) {
    static const QString kChannels[] = {QStringLiteral("Первый канал"), QStringLiteral("Россия 24"),
                                        QStringLiteral("Матч ТВ"), QStringLiteral("Карусель"), QStringLiteral("Пятница")};
    QString text;
    text.reserve(qsizetype(entries) * 260);
    text += QStringLiteral("#EXTM3U x-tvg-url=\"http://127.0.0.1/epg.xml\"\n");
    for (int i = 0; i < entries; ++i) {
        const int kind = i % 20;
        if (kind < 12) {
            text += QStringLiteral("#EXTINF:-1 tvg-id=\"ch%1.example\" tvg-name=\"%3 %1\" tvg-country=\"RU\" tvg-language=\"Russian\" "
                                   "tvg-logo=\"http://127.0.0.1:8080/images/logo/%1.png\" group-title=\"Эфирные, группа %2\","
                                   "%3 %1\nhttp://127.0.0.1:8080/live/vexaro/demo1234/%1.ts\n")
                        .arg(i)
                        .arg(i % 300)
                        .arg(kChannels[i % 5]);
        } else if (kind < 17) {
            text += QStringLiteral("#EXTINF:-1 tvg-id=\"\" tvg-name=\"Фильм номер %1 (2019)\" "
                                   "tvg-logo=\"http://127.0.0.1:8080/images/poster/%1.png\" group-title=\"Кино %2\","
                                   "Фильм номер %1 (2019)\nhttp://127.0.0.1:8080/movie/vexaro/demo1234/%1.mp4\n")
                        .arg(i)
                        .arg(i % 120);
        } else {
            const int show = i / 60;
            text += QStringLiteral("#EXTINF:-1 tvg-id=\"\" tvg-name=\"Сериал %1 S%2 E%3\" "
                                   "tvg-logo=\"http://127.0.0.1:8080/images/poster/s%1.png\" group-title=\"Сериалы %4\","
                                   "Сериал %1 S%2 E%3\nhttp://127.0.0.1:8080/series/vexaro/demo1234/%5.mkv\n")
                        .arg(show)
                        .arg((i / 20) % 3 + 1, 2, 10, QLatin1Char('0'))
                        .arg(i % 20, 2, 10, QLatin1Char('0'))
                        .arg(show % 50)
                        .arg(i);
        }
    }
    return text;
}

}  // namespace vexaro
