// The run recorder: a run's chunks reach the file in order with their arrival times and the file
// ends up where the verdict puts it; a stopped run leaves nothing; a failing disk gives one
// message, no file, and the recorder goes on with the next run.
#include "sensor/RunRecorder.h"
#include "tests/support/LogCapture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <mutex>
#include <thread>

namespace {

// cameraModel 3 is not what ends up in the file when Finish is given a model: the first test
// passes 2 and reads 2 back.
RunRecordingHeader Header(const char* barcode) {
    RunRecordingHeader header;
    header.cameraModel = 3;
    header.startMsSinceEpoch = 1765400000000;
    header.productName = QStringLiteral("DEMO-A1");
    header.sensorName = QStringLiteral("Top");
    header.barcode = QString::fromLatin1(barcode);
    header.runStamp = QStringLiteral("2026-12-10 22-10-05");
    return header;
}

// A missing file reads as empty bytes, so ReadRunRecording reports an error instead of the test
// failing on the open.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lock lets the recorder call the sink from a thread other than the one calling count().
struct Messages {
    std::mutex mutex;
    QStringList texts;
    std::function<void(const QString&)> sink() {
        return [this](const QString& text) {
            std::lock_guard lock(mutex);
            texts << text;
        };
    }
    int count() {
        std::lock_guard lock(mutex);
        return static_cast<int>(texts.size());
    }
};

}  // namespace

TEST(RunRecorderTest, ARunsChunksArriveInOrderAtTheVerdictsPlace) {
    QTemporaryDir dir;
    LogCapture log;
    Messages messages;
    CRunRecorder recorder(messages.sink());
    // The temp and kept folders do not exist beforehand, and the kept file is still expected at
    // the nested path.
    const QString temp = dir.path() + "/temp/run.rec.part";
    const QString kept = dir.path() + "/NG/Wave/2026/12/10/run.rec";
    recorder.Append("before", 6);  // no run yet: not recorded
    recorder.Begin(Header("[Vorn]A"), temp);
    EXPECT_TRUE(recorder.IsRecording());
    const QByteArray parts[] = {QByteArray(5000, 'a'), QByteArray("b"), QByteArray(70000, 'c')};
    for (const QByteArray& part : parts) {
        recorder.Append(part.constData(), part.size());
        // The short sleeps make the arrival times differ, which the check on arrival_us relies on.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The decoder told the model during the run.
    EXPECT_TRUE(recorder.Finish(kept, 2));
    // A chunk after Finish is not part of the run, so exactly three chunks are read back.
    recorder.Append("after", 5);
    // The file is only checked after WaitIdle, because writing and moving finish after Finish has
    // returned.
    ASSERT_TRUE(recorder.WaitIdle(5000));
    EXPECT_FALSE(QFile::exists(temp));
    const RunRecordingContents contents = ReadRunRecording(ReadAll(kept));
    ASSERT_TRUE(contents.ok()) << contents.error.toStdString();
    EXPECT_EQ(contents.header.barcode, QStringLiteral("[Vorn]A"));
    EXPECT_EQ(contents.header.cameraModel, 2);
    EXPECT_EQ(contents.header.productName, QStringLiteral("DEMO-A1"));
    ASSERT_EQ(contents.chunks.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(contents.chunks[i].bytes, parts[i]);
    }
    EXPECT_GT(contents.chunks[2].arrival_us, contents.chunks[0].arrival_us);
    EXPECT_EQ(messages.count(), 0);
    // Compressed as it was written, with one line on what it cost.
    EXPECT_EQ(contents.version, RunRecording::kVersionCompressed);
    // The 75001 bytes are long runs of one byte each, so the compressed file stays under 5000
    // bytes.
    EXPECT_LT(ReadAll(kept).size(), 5000);
    // 75001 is 5000 + 1 + 70000, the bytes of the three chunks.
    EXPECT_TRUE(
        log.containsPart(QStringLiteral("[Record] Run recording kept: 75001 bytes from the "
                                        "camera in ")))
        << log.lines().join('\n').toStdString();
}

TEST(RunRecorderTest, AStoppedRunLeavesNothingAndANewRunDropsAnOpenOne) {
    QTemporaryDir dir;
    Messages messages;
    CRunRecorder recorder(messages.sink());
    const QString first = dir.path() + "/first.part";
    recorder.Begin(Header("[Vorn]1"), first);
    recorder.Append("xyz", 3);
    // Abort removes first.part. A Finish with no run open returns false and writes nothing.
    recorder.Abort();
    EXPECT_FALSE(recorder.IsRecording());
    EXPECT_FALSE(recorder.Finish(dir.path() + "/never.rec"));
    const QString second = dir.path() + "/second.part";
    recorder.Begin(Header("[Vorn]2"), second);
    // A Begin while second.part is still open drops that run, and only the third run is kept.
    recorder.Begin(Header("[Vorn]3"), dir.path() + "/third.part");
    recorder.Append("123", 3);
    EXPECT_TRUE(recorder.Finish(dir.path() + "/third.rec"));
    ASSERT_TRUE(recorder.WaitIdle(5000));
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_FALSE(QFile::exists(dir.path() + "/never.rec"));
    const RunRecordingContents third = ReadRunRecording(ReadAll(dir.path() + "/third.rec"));
    EXPECT_EQ(third.header.barcode, QStringLiteral("[Vorn]3"));
    EXPECT_EQ(third.totalBytes(), 3);
    EXPECT_EQ(messages.count(), 0);
}

TEST(RunRecorderTest, AFolderThatCannotBeWrittenGivesOneMessageAndNoFile) {
    QTemporaryDir dir;
    // A plain file sits where the run's folder should be, so the partial file cannot be created
    // beneath it.
    QFile blocker(dir.path() + "/not-a-folder");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Messages messages;
    LogCapture log;
    CRunRecorder recorder(messages.sink());
    recorder.Begin(Header("[Vorn]X"), dir.path() + "/not-a-folder/run.part");
    // Waiting here lets the failed open be reported before Append and Finish run against the
    // broken run.
    ASSERT_TRUE(recorder.WaitIdle(5000));
    recorder.Append("lost", 4);
    EXPECT_FALSE(recorder.Finish(dir.path() + "/run.rec"));
    ASSERT_TRUE(recorder.WaitIdle(5000));
    // One message covers the whole failed run, even though Append and Finish followed the failure.
    EXPECT_EQ(messages.count(), 1);
    EXPECT_FALSE(QFile::exists(dir.path() + "/run.rec"));
    // The next run records again.
    recorder.Begin(Header("[Vorn]Y"), dir.path() + "/ok.part");
    recorder.Append("kept", 4);
    EXPECT_TRUE(recorder.Finish(dir.path() + "/ok.rec"));
    ASSERT_TRUE(recorder.WaitIdle(5000));
    EXPECT_EQ(ReadRunRecording(ReadAll(dir.path() + "/ok.rec")).totalBytes(), 4);
    EXPECT_EQ(messages.count(), 1);
}

TEST(RunRecorderTest, AFullDiskGivesOneMessageAndRemovesThePartialFile) {
    QTemporaryDir dir;
    Messages messages;
    CRunRecorder recorder(messages.sink());
    // Files of this process may not grow beyond 64 KiB: a write past it fails as on a full disk.
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the test
    // process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    recorder.Begin(Header("[Vorn]F"), dir.path() + "/full.part");
    // Bytes that do not compress, so that the file grows as the camera sends.
    QByteArray block(16 * 1024, '\0');
    // A linear congruential step whose top byte fills each byte. Ten 16 KiB blocks give 160 KiB
    // that barely compresses, well past the 64 KiB limit.
    uint32_t state = 12345;
    for (int i = 0; i < 10; ++i) {
        for (char& byte : block) {
            state = state * 1664525u + 1013904223u;
            byte = static_cast<char>(state >> 24);
        }
        recorder.Append(block.constData(), block.size());
    }
    // The result is not checked; what is left on disk is checked instead.
    recorder.Finish(dir.path() + "/full.rec");
    const bool idle = recorder.WaitIdle(5000);
    // The limit and handler are restored before any ASSERT, so a failing test does not leave them
    // in place for later tests.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    ASSERT_TRUE(idle);
    EXPECT_EQ(messages.count(), 1);
    EXPECT_FALSE(QFile::exists(dir.path() + "/full.rec"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/full.part"));
}
