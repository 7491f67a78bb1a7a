// GUI tests run inside one QApplication (offscreen unless the environment says otherwise).
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Velmora TimeWorks&Plus Import");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
