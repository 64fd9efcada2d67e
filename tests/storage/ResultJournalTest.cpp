// The result journal on a real file: what it keeps, in which order, what a restart of the
// station makes of a start it left open, and that a process killed right after a call returned
// loses nothing of it.
#include "storage/ResultJournal.h"
#include "tests/support/LogCapture.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each test gets a fresh temporary folder that is removed with the fixture. In most tests the
// journal's "state" subfolder does not exist yet, so a successful Open must create it.
class ResultJournalTest : public ::testing::Test {
  protected:
    QString path() const { return folder.filePath("state/result-journal.sqlite"); }
    // Mode 1 with the NG latch set makes ng() true. The "Bottom" sensor is used to show an entry
    // whose picture needs no storing. The product name mixes scripts so that a round trip through
    // the file must keep any text.
    static RunOutcome Outcome(const QString& barcode, const QString& sensor = "Top") {
        RunOutcome run;
        run.sensor_name = sensor;
        run.barcode = barcode;
        run.run_stamp = QStringLiteral("2026-12-13 10-00-00");
        run.inspection_id = 41;
        run.top_inspection_mode = 1;
        run.top_ng_latch = 1;
        run.top_ng_time = 3.4f;
        run.top_peak_level = 87.6f;
        run.top_image_path = QStringLiteral("/r/NG/Image/2026/12/13/a_TOP_NG.jpg");
        run.top_picture_path = QStringLiteral("/n/a_TOP.jpg");
        run.product_name = QStringLiteral("엔진-é");  // any text, not only code page 949
        run.day = QStringLiteral("2026-12-13");
        run.mission_id = QStringLiteral("M-1");
        run.temp_files = QStringList{QStringLiteral("/t/a_TOP.jpg")};
        return run;
    }

    QTemporaryDir folder;
};

// An entry stays in the journal until its row, blob and report are all marked done. Only then does
// Entry stop finding it.
TEST_F(ResultJournalTest, KeepsEachRunUntilEveryTargetIsDone) {
    CResultJournal journal;
    ASSERT_TRUE(journal.Open(path()));
    EXPECT_TRUE(journal.IsDurable());
    const qint64 first = journal.RecordStart(true, "M-1", 41);
    const qint64 second = journal.RecordStart(true, "M-2", 42);
    // A start without a remote mission. When it ends without a verdict it is dropped at once,
    // which is why Count gives 2 and not 3.
    const qint64 local = journal.RecordStart(false, "", 0);
    EXPECT_TRUE(journal.Pending().empty()) << "a start in progress has nothing to apply";

    // RecordFinished returns the id of the start it finishes. Finishing the second start first
    // does not change Pending's order, which follows the start ids.
    ASSERT_EQ(journal.RecordFinished(second, Outcome("B")), second);
    ASSERT_EQ(journal.RecordFinished(first, Outcome("A")), first);
    journal.RecordNotCompleted(local, "stopped on the station", true);
    EXPECT_EQ(journal.Count(), 2) << "the operator's start without a verdict needs no report";

    std::vector<JournalEntry> pending = journal.Pending();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].id, first) << "in the order of their starts";
    const JournalEntry& a = pending[0];
    EXPECT_EQ(a.state, JournalEntry::State::Finished);
    EXPECT_TRUE(a.remote);
    EXPECT_EQ(a.missionId, QStringLiteral("M-1"));
    EXPECT_EQ(a.outcome.barcode, QStringLiteral("A"));
    EXPECT_EQ(a.outcome.product_name, QStringLiteral("엔진-é"));
    EXPECT_EQ(a.outcome.top_ng_time, 3.4f);
    EXPECT_EQ(a.outcome.temp_files, QStringList{"/t/a_TOP.jpg"});
    EXPECT_TRUE(a.outcome.ng());
    EXPECT_FALSE(a.rowDone || a.blobDone || a.reportDone);
    // Each entry carries its own key, so two results can never be taken for one when they are
    // applied once elsewhere.
    EXPECT_NE(pending[0].key, pending[1].key);
    EXPECT_EQ(journal.HeldRows(), 2);

    // Marking the row and the report done brings HeldRows from 2 to 1. The entry itself is still
    // kept because its blob is not done.
    journal.MarkDone(first, JournalTarget::Row);
    journal.MarkDone(first, JournalTarget::Report);
    EXPECT_EQ(journal.HeldRows(), 1);
    ASSERT_EQ(journal.Entry(first)->blobDone, false);
    journal.MarkDone(first, JournalTarget::Blob);
    EXPECT_FALSE(journal.Entry(first)) << "done with: removed";
    EXPECT_EQ(journal.Pending().size(), 1u);

    // Another sensor's run has no picture to store; a run without a start still gets an entry.
    const qint64 bottom = journal.RecordFinished(0, Outcome("C", "Bottom"));
    ASSERT_GT(bottom, second);
    EXPECT_TRUE(journal.Entry(bottom)->blobDone);
    EXPECT_FALSE(journal.Entry(bottom)->remote);
}

// The first journal is destroyed with two starts still open. Reopening the file has to settle
// them: the remote one becomes NotCompleted and waits for its report, the local one is dropped,
// and the finished run keeps its outcome.
TEST_F(ResultJournalTest, ARestartEndsTheStartsTheStationLeftOpen) {
    qint64 remote = 0, local = 0, finished = 0;
    {
        CResultJournal journal;
        ASSERT_TRUE(journal.Open(path()));
        remote = journal.RecordStart(true, "M-OPEN", 7);
        local = journal.RecordStart(false, "", 7);
        finished = journal.RecordFinished(journal.RecordStart(true, "M-DONE", 8), Outcome("D"));
    }
    LogCapture log;
    CResultJournal reopened;
    ASSERT_TRUE(reopened.Open(path()));
    // Both open starts are counted in the log line, including the local one that is then removed.
    EXPECT_TRUE(
        log.contains("[Result Journal] 2 start(s) open when the station stopped: not "
                     "completed"));
    const std::optional<JournalEntry> open = reopened.Entry(remote);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->state, JournalEntry::State::NotCompleted);
    EXPECT_EQ(open->reason, QStringLiteral("the station stopped during the run"));
    EXPECT_FALSE(open->reportDone) << "the control server still hears of it";
    EXPECT_FALSE(reopened.Entry(local)) << "nobody waits for the operator's start";
    ASSERT_TRUE(reopened.Entry(finished));
    EXPECT_EQ(reopened.Entry(finished)->outcome.barcode, QStringLiteral("D"));
    // A late end of the start that was already ended changes nothing.
    reopened.RecordNotCompleted(remote, "camera link lost", false);
    EXPECT_EQ(reopened.Entry(remote)->reason, QStringLiteral("the station stopped during the run"));
}

// The child writes 20 finished runs, tells the parent through the pipe, then waits. SIGKILL gives
// it no chance to run destructors or flush anything. Every record found on reopening must
// therefore have been written before its call returned.
TEST_F(ResultJournalTest, AProcessKilledRightAfterACallLosesNothing) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CResultJournal journal;
        journal.Open(path());
        for (int i = 0; i < 20; ++i) {
            journal.RecordFinished(journal.RecordStart(true, QStringLiteral("M-%1").arg(i), i),
                                   Outcome(QStringLiteral("K%1").arg(i)));
        }
        const char done = 'x';
        (void)!write(pipe_fds[1], &done, 1);
        // pause() returns only for a handled signal. SIGKILL ends the process first, so _exit is
        // not reached in this test.
        pause();  // killed here, with the journal still open
        _exit(0);
    }
    char done = 0;
    ASSERT_EQ(read(pipe_fds[0], &done, 1), 1);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(pipe_fds[0]);
    close(pipe_fds[1]);

    CResultJournal journal;
    ASSERT_TRUE(journal.Open(path()));
    const std::vector<JournalEntry> pending = journal.Pending();
    // All 20 must come back in the order they were started, each with its own barcode and a
    // distinct key.
    ASSERT_EQ(pending.size(), 20u);
    QSet<QString> keys;
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(pending[static_cast<size_t>(i)].outcome.barcode, QStringLiteral("K%1").arg(i));
        keys.insert(pending[static_cast<size_t>(i)].key);
    }
    EXPECT_EQ(keys.size(), 20);
}

// 8192 bytes of 'j' are not a database. Open must move the file aside under an ".unreadable-"
// name, log it, and start a fresh journal that accepts records.
TEST_F(ResultJournalTest, AnUnreadableJournalIsMovedAsideAndANewOneMade) {
    QDir().mkpath(QFileInfo(path()).path());
    QFile junk(path());
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(8192, 'j'));
    junk.close();
    LogCapture log;
    CResultJournal journal;
    ASSERT_TRUE(journal.Open(path()));
    EXPECT_GT(journal.RecordStart(true, "M", 1), 0);
    const QStringList beside = QDir(QFileInfo(path()).path())
                                   .entryList({"result-journal.sqlite.unreadable-*"}, QDir::Files);
    EXPECT_EQ(beside.size(), 1);
    EXPECT_TRUE(log.containsPart("could not be read"));

    // A folder that cannot be made: kept in memory, and said so.
    QFile blocker(folder.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    CResultJournal memory;
    QString error;
    EXPECT_FALSE(memory.Open(folder.filePath("file/below/journal.sqlite"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(memory.IsDurable());
    EXPECT_GT(memory.RecordStart(true, "M", 1), 0) << "results still flow";
}

}  // namespace
