/*
 * Tests the env-file reader through its static parse and load entry points, one case with
 * in-memory text and one with files on disk. Parsed results are read back through value, with an
 * optional default, and contains.
 */
#include "shared/config/env_config.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using vexaro::EnvConfig;

TEST(EnvConfig, ParsesKeyValueLines) {
    // Whitespace and a trailing "\r" around key and value are trimmed, and a line without "=" is
    // dropped. "EMPTY=" is kept with an empty value, so its default "x" is not used.
    const auto config = EnvConfig::parse(
        "API_URL=http://127.0.0.1:1/api?x=1\n# comment\n\nTMDB_KEY = abc "
        "\r\nBROKEN\n=nokey\nEMPTY=\n");
    EXPECT_EQ(config.value("API_URL"), "http://127.0.0.1:1/api?x=1");  // only the first "=" splits
    EXPECT_EQ(config.value("TMDB_KEY"), "abc");
    EXPECT_TRUE(config.contains("EMPTY"));
    EXPECT_EQ(config.value("EMPTY", "x"), "");
    EXPECT_FALSE(config.contains("BROKEN"));
    EXPECT_EQ(config.value("MISSING", "null"), "null");
}

TEST(EnvConfig, MissingOrEmptyFileIsAnError) {
    QTemporaryDir dir;
    QString error;
    // Loading fails for an absent file and for one holding only whitespace, and error is filled
    // for the absent file.
    EXPECT_FALSE(EnvConfig::load(dir.filePath("absent.env"), &error));
    EXPECT_FALSE(error.isEmpty());
    QFile empty(dir.filePath("empty.env"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.write("  \n");
    empty.close();
    EXPECT_FALSE(EnvConfig::load(empty.fileName(), &error));
}
