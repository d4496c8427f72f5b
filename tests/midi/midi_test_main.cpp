#include <gtest/gtest.h>

#include <QCoreApplication>

// The ports deliver their events through Qt's event queue.
int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
