// Test entry: every suite runs with a QApplication on the offscreen platform, so widgets and
// event loops are available without a display.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // A station made by a suite keeps its result journal here, never in the user's own.
    QTemporaryDir journalFolder;
    if (qEnvironmentVariableIsEmpty("STATION_RESULT_JOURNAL")) {
        qputenv("STATION_RESULT_JOURNAL",
                journalFolder.filePath("result-journal.sqlite").toLocal8Bit());
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
