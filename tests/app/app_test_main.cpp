// One QApplication for the whole test program, on the offscreen platform, with no real port.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As CTest runs it: no real port, whoever starts the tests by hand (root would get the PC's
    // parallel port otherwise). Tests that need the program's own choice unset it themselves.
    qputenv("OMBREL_PORT", "none");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
