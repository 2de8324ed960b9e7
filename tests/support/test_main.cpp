#include <gtest/gtest.h>

#include <QApplication>

// One QApplication for every test binary: widget tests need it, and the rest need an event loop.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
