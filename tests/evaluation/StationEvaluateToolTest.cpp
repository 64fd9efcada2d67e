// station-evaluate as an engineer runs it: recordings in the station's verdict folders, settings
// from a file, overrides, a sweep that finds the separating levels, and damaged input.
#include "evaluation/EvaluationSettings.h"
#include "tests/evaluation/SyntheticRecording.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/Sanitizers.h"
#include "tools/camera-sim/CameraStreamGenerator.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Outcome of one tool run. status stays -1 when the tool did not finish within RunTool's wait,
// becomes -2 when it ended abnormally, and otherwise holds the exit code. out and err are the
// whole standard output and standard error, read as UTF-8.
struct ToolRun {
    int status = -1;
    QString out;
    QString err;
};

// Runs the tool built at STATION_EVALUATE_PATH with the given arguments and waits for it to end.
// Output is read only after it has finished, so each ToolRun holds the complete text of one run.
ToolRun RunTool(const QStringList& arguments) {
    QProcess process;
    // A session whose locale writes decimal commas (where the machine has it).
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The expected numbers below are written with decimal points, so under this locale they match
    // only if the tool's number formatting ignores the session locale.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(STATION_EVALUATE_PATH), arguments);
    ToolRun run;
    // After 120 s the tool is killed and waited for, so no process outlives the test. The default
    // ToolRun then comes back with status -1 and empty text, which fails every status check.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash becomes -2 rather than an exit code, so it can never pass as status 0, 1 or 3.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Each test gets a fresh temporary folder holding the judging settings and four recordings in the
// station's verdict folders. Tests can add or damage files there without affecting one another.
class StationEvaluateTool : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        // Tests pass this file with --settings; without it or --product the tool refuses to run,
        // as the argument checks further down show.
        ASSERT_TRUE(JudgedSettings().WriteFile(settingsPath(), &error)) << error.toStdString();
        // Two quiet runs and two defect runs (tones of 80 and 70 dB), where the station keeps them.
        SyntheticRun quiet;
        // loud keeps the default defect: it starts at 1.0 s with an 80 dB tone.
        SyntheticRun loud;
        loud.defect = true;
        // softer copies loud and changes only the tone level and the start, so its tone is quieter
        // and comes later, at 2.0 s instead of 1.0 s.
        SyntheticRun softer = loud;
        softer.toneDb = 78;
        softer.defectFrom_s = 2.0;
        // Sorted by path, the rows come out as c and d (NG) and then a and b (PASS). The tests
        // below rely on that order for line indices and for the [n] numbers in the margins.
        write("result/PASS/Wave/2026/12/11/a_TOP.rec", quiet);
        // b differs from a only in the map spot's column, 20 instead of 10, so the two good
        // recordings are not identical.
        quiet.spotColumn = 20;
        write("result/PASS/Wave/2026/12/11/b_TOP.rec", quiet);
        write("result/NG/Wave/2026/12/11/c_TOP.rec", loud);
        write("result/NG/Wave/2026/12/11/d_TOP.rec", softer);
    }
    // Creates any missing parent folders first, because the verdict folders do not exist in a new
    // temporary folder.
    void write(const char* relative, const SyntheticRun& run) {
        const QString path = m_dir.filePath(QString::fromLatin1(relative));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(SyntheticRecording(run));
    }
    QString settingsPath() const { return m_dir.filePath(QStringLiteral("syn.settings")); }
    // Only builds a path inside the temporary folder. The file need not exist, as the missing.rec
    // case shows.
    QString path(const char* relative) const {
        return m_dir.filePath(QString::fromLatin1(relative));
    }

    // Removed together with its contents when the fixture is destroyed, so every file a test
    // writes is gone afterwards.
    QTemporaryDir m_dir;
};

}  // namespace

// --trace adds lines under each recording's row. c's row at index 2 is followed by three such
// lines, so d's row lands at index 6 and a, the first good recording, at index 10.
TEST_F(StationEvaluateTool, JudgesEachRecordingWithItsNgTimeAndPeak) {
    const ToolRun run = RunTool({"--settings", settingsPath(), "--trace", path("result")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 9) << run.out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("settings: product SYN-1, inspection time 5 s, inspection "
                                       "mode 1, L.Pass limit 3, focus window 0.0..10.0 s"));
    EXPECT_EQ(lines[1], QStringLiteral("verdict  ng_time_s  peak_db  counted  spectra  label  "
                                       "recording"));
    // Folders in sorted order: NG first.
    EXPECT_EQ(lines[2], QStringLiteral("NG            1.10     80.0      3/3       23  bad    ") +
                            path("result/NG/Wave/2026/12/11/c_TOP.rec"));
    // Spectra come every 50 ms, 3 ms after each step, so c's first defect spectrum is at 1.003 s.
    // Its third, at 1.103 s, reaches the L.Pass limit of 3. That gives the NG time 1.10 after 23
    // spectra (0.003 to 1.103 s).
    EXPECT_EQ(lines[3], QStringLiteral("         counted at 1.003 s  L.Pass 1/3  [1]O [2]O [3]X "
                                       "[4]X [5]X  peak 80.0 dB"));
    // d's defect starts at 2.0 s, so the same count ends at 2.103 s. That gives NG time 2.10 after
    // 43 spectra, with the peak at its 78 dB tone.
    EXPECT_EQ(lines[6], QStringLiteral("NG            2.10     78.0      3/3       43  bad    ") +
                            path("result/NG/Wave/2026/12/11/d_TOP.rec"));
    ASSERT_GE(lines.size(), 11);
    // A quiet 4 s run at 20 spectra per second is read to the end, 80 spectra, with nothing
    // counted.
    EXPECT_TRUE(
        lines[10].startsWith(QStringLiteral("OK               -        -      0/3       80  good")))
        << lines[10].toStdString();
}

// With both hit filters off nothing is counted: c becomes OK with zeros, reads all 80 spectra and
// leaves the error field empty. Only the NG folder is given, so the CSV holds a header and the two
// rows c and d.
TEST_F(StationEvaluateTool, OverrideThatDisablesTheHitFiltersTurnsNgIntoOk) {
    const ToolRun run = RunTool({"--settings", settingsPath(), "--set", "filter_01_enable=0",
                                 "--set", "filter_02_enable=0", "--csv", path("result/NG")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0],
              QStringLiteral("recording,label,verdict,ng_time_s,peak_db,counted,lpass_limit,"
                             "spectra,error"));
    EXPECT_EQ(lines[1], path("result/NG/Wave/2026/12/11/c_TOP.rec") +
                            QStringLiteral(",bad,OK,0.00,0.0,0,3,80,"));
}

// Sweep columns follow the row order c, d, a, b. An empty last field means the value does not
// separate.
TEST_F(StationEvaluateTool, SweepReportsTheLevelsThatSeparateGoodFromBad) {
    const ToolRun run = RunTool(
        {"--settings", settingsPath(), "--sweep", "inspection_level=10..100:10", path("result")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // The quiet runs' noise reaches 23 dB; the softer defect is 78 dB.
    EXPECT_TRUE(
        run.out.contains(QStringLiteral("\n20                         NG    NG    NG    NG    \n")))
        << run.out.toStdString();
    // At 70 both bad recordings stay NG and both good ones are OK. At 80, d's 78 dB tone falls
    // below the level, and at 20 the good runs' 23 dB noise is NG. That bounds the range to
    // 30..70.
    EXPECT_TRUE(run.out.contains(
        QStringLiteral("\n70                         NG    NG    OK    OK    yes\n")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("\nseparating range: inspection_level = 30..70\n")))
        << run.out.toStdString();
    // Each separating value with its margin: the quietest bad recording (the softer defect, NG
    // up to its 78 dB tone) and the loudest good one (its noise).
    EXPECT_TRUE(run.out.contains(QStringLiteral(
        "\nmargins (a recording's NG level is the highest common inspection level that still "
        "judges it NG):\n  inspection_level = 30: bad [2] NG up to 78.0 dB, 48.0 dB above; good "
        "[3] NG up to 23.0 dB, 7.0 dB below\n")))
        << run.out.toStdString();
    // At 30, d is 78 − 30 = 48 dB above and the good noise is 30 − 23 = 7 dB below. At 70 the same
    // sums give 8 and 47.
    EXPECT_TRUE(run.out.contains(QStringLiteral(
        "\n  inspection_level = 70: bad [2] NG up to 78.0 dB, 8.0 dB above; good [3] NG up to "
        "23.0 dB, 47.0 dB below\n")))
        << run.out.toStdString();

    // A range that reaches the sweep's end is open there: what lies beyond was not tried.
    const ToolRun open = RunTool(
        {"--settings", settingsPath(), "--sweep", "inspection_level=30..60:10", path("result")});
    ASSERT_EQ(open.status, 0) << open.err.toStdString();
    // Every value from 30 to 60 separates, so the range touches both ends of the sweep and is
    // printed open at both.
    EXPECT_TRUE(open.out.contains(
        QStringLiteral("\nseparating range: inspection_level = 30 or less ..60 or more\n(an end "
                       "marked \"or less\" or \"or more\" is where the sweep stopped: values "
                       "beyond it were not tried)\n")))
        << open.out.toStdString();

    // Labelled by flags instead of folders, and as rows for a spreadsheet.
    const ToolRun flagged = RunTool(
        {"--settings", settingsPath(), "--sweep", "filter_02_inspection_level=60..90:10", "--csv",
         "--good", path("result/PASS"), "--bad", path("result/NG/Wave/2026/12/11/c_TOP.rec")});
    ASSERT_EQ(flagged.status, 0) << flagged.err.toStdString();
    // With --csv the table goes to standard output: one header line plus a row for each value and
    // recording, 4 values (60..90) × 3 recordings (a, b, then c). The separating range and the
    // margins go to standard error.
    EXPECT_EQ(flagged.out.count('\n'), 1 + 4 * 3);
    EXPECT_TRUE(flagged.out.contains(QStringLiteral("filter_02_inspection_level,80,") +
                                     path("result/NG/Wave/2026/12/11/c_TOP.rec") +
                                     QStringLiteral(",bad,NG,1.10,80.0,yes\n")));
    // c's 80 dB tone is still NG at a filter 2 level of 80 but not at 90. So the range closes at
    // 80 and is open below at 60.
    EXPECT_TRUE(flagged.err.startsWith(
        QStringLiteral("separating range: filter_02_inspection_level = 60 or less ..80\n")))
        << flagged.err.toStdString();
    // Any other column's margin is measured in the sweep's own values.
    EXPECT_TRUE(flagged.err.contains(
        QStringLiteral("\n  filter_02_inspection_level = 60: bad [3] turns OK at 90 (30 away); "
                       "no good recording turns NG within the sweep\n")))
        << flagged.err.toStdString();
}

TEST_F(StationEvaluateTool, DamagedRecordingsAndBadArgumentsGiveAReasonAndAStatus) {
    QFile whole(path("result/NG/Wave/2026/12/11/c_TOP.rec"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QFile cut(path("cut.rec"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // The copy lacks c's last 777 bytes, so the file ends partway through the stream.
    cut.write(whole.readAll().chopped(777));
    cut.close();
    const ToolRun damaged = RunTool({"--settings", settingsPath(), path("cut.rec"),
                                     path("result/PASS/Wave/2026/12/11/a_TOP.rec")});
    // In a folder, a file whose header cannot be read is reported, not left out.
    QFile garbage(path("result/NG/Wave/2026/12/11/z_TOP.rec"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // A nine-byte file whose header cannot be read.
    garbage.write("ACRUNREC\x01");
    garbage.close();
    const ToolRun folder = RunTool({"--settings", settingsPath(), path("result/NG")});
    // Status 3 marks a run that met a damaged file; argument errors below use status 1 instead.
    EXPECT_EQ(folder.status, 3);
    EXPECT_TRUE(folder.err.contains(QStringLiteral("z_TOP.rec: damaged recording at byte")))
        << folder.err.toStdString();
    EXPECT_EQ(damaged.status, 3);
    EXPECT_TRUE(damaged.err.startsWith(QStringLiteral("station-evaluate: ") + path("cut.rec") +
                                       QStringLiteral(": damaged recording at byte ")))
        << damaged.err.toStdString();
    // The damaged file gets its own error row on standard output, while a is still judged.
    EXPECT_TRUE(damaged.out.contains(QStringLiteral("\nerror ")));
    EXPECT_TRUE(damaged.out.contains(QStringLiteral("\nOK ")));  // the others are still judged

    // Status 1 is expected even where cut.rec is named, which would give 3 if it were judged, so
    // these refusals must come before any judging. Only the start of each message is compared; for
    // missing.rec that is just the tool's prefix.
    const std::pair<QStringList, const char*> refused[] = {
        {{"--settings", settingsPath(), "--set", "volume=3", path("cut.rec")},
         "station-evaluate: --set volume=3: unknown column 'volume'"},
        {{"--settings", settingsPath(), "--sweep", "time=9..1", path("cut.rec")},
         "station-evaluate: --sweep: 'time=9..1': FROM must not exceed TO"},
        {{path("cut.rec")},
         "station-evaluate: give the settings with either --product or --settings"},
        {{"--settings", settingsPath(), path("missing.rec")}, "station-evaluate: "},
        {{"--settings", settingsPath()}, "station-evaluate: no recordings to judge"},
    };
    for (const auto& [arguments, error] : refused) {
        const ToolRun run = RunTool(arguments);
        EXPECT_EQ(run.status, 1) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.startsWith(QString::fromUtf8(error))) << run.err.toStdString();
    }
    // --help is not a refusal: it exits 0 and shows the sweep syntax.
    const ToolRun help = RunTool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--sweep <column=FROM..TO:STEP>")));
}

// Any file is judged or refused with a reason, never a crash: a plain capture (no header) is
// judged, files without a whole camera message and empty files are status 3, never "OK", and a
// stray file in a folder costs only its own row.
TEST_F(StationEvaluateTool, EveryFileIsJudgedOrRefusedWithAReason) {
    SyntheticRun loud;
    loud.defect = true;
    // Without the trailing piece of an earlier message, the chunks joined end to end start on a
    // message boundary. The result is a bare capture with no recording header and no chunk times.
    loud.startInsideMessage = false;
    QByteArray capture;
    for (const RunRecordingChunk& chunk : ReadRunRecording(SyntheticRecording(loud)).chunks) {
        capture += chunk.bytes;
    }
    // Writes the bytes to a file in the temporary folder and returns its full path. A failed open
    // is recorded as a failure, but the test goes on.
    const auto put = [&](const char* name, const QByteArray& bytes) {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    };
    const ToolRun plain =
        RunTool({"--settings", settingsPath(), "--model", "2", put("capture.bin", capture)});
    EXPECT_EQ(plain.status, 0) << plain.err.toStdString();
    EXPECT_TRUE(plain.out.contains(QStringLiteral("\nNG            0.00     80.0      3/3")))
        << plain.out.toStdString();

    // Each reason is matched from its start, after the tool's "station-evaluate: <path>: " prefix.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } refused[] = {
        {"zeros.rec", QByteArray(16, '\0'),
         "no whole camera message in it (read as a plain capture: it has no recording header)"},
        {"notes.txt", QByteArray("inspection notes\nrun 3 sounded loud\n"),
         "the camera stream breaks off at 0.000 s: payload of"},
        {"empty.rec", QByteArray(), "the file is empty"},
    };
    for (const auto& file : refused) {
        // Names the file in any failure from this pass of the loop.
        SCOPED_TRACE(file.name);
        const QString name = put(file.name, file.bytes);
        const ToolRun run = RunTool({"--settings", settingsPath(), name});
        EXPECT_EQ(run.status, 3);
        EXPECT_TRUE(run.err.startsWith(
            QStringLiteral("station-evaluate: %1: %2").arg(name, QString::fromLatin1(file.reason))))
            << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("\nerror ")));
        EXPECT_FALSE(run.out.contains(QStringLiteral("\nOK ")));
    }

    // A stray file among the recordings of a folder.
    put("result/PASS/Wave/2026/12/11/stray_TOP.rec", QByteArray(16, '\0'));
    // The stray file of zeros sits in PASS next to a and b. c and d stay NG, a and b stay OK, and
    // only the stray file's row is an error, yet the whole run's status is 3.
    const ToolRun folder = RunTool({"--settings", settingsPath(), path("result")});
    EXPECT_EQ(folder.status, 3);
    EXPECT_EQ(folder.out.count(QStringLiteral("\nNG ")), 2) << folder.out.toStdString();
    EXPECT_EQ(folder.out.count(QStringLiteral("\nOK ")), 2);
    EXPECT_EQ(folder.out.count(QStringLiteral("\nerror ")), 1);
}

// Overrides outside a column's range are refused: a setting no station runs with judges nothing.
TEST_F(StationEvaluateTool, OverridesOutsideAColumnsRangeAreRefused) {
    // Each refusal leaves standard output empty, so the range checks run before any recording is
    // judged.
    const std::pair<QStringList, const char*> refused[] = {
        {{"--set", "time=-5"},
         "station-evaluate: --set time=-5: time takes 1..3600 s (an inspection time of at least "
         "1 s), not -5"},
        {{"--set", "time=0"}, "station-evaluate: --set time=0: time takes 1..3600 s"},
        {{"--set", "inspection_level=200"},
         "station-evaluate: --set inspection_level=200: inspection_level takes 0..130 dB (a level "
         "within the camera's range), not 200"},
        {{"--set", "filter_03_inspection_level=-1"},
         "station-evaluate: --set filter_03_inspection_level=-1: filter_03_inspection_level takes "
         "0..130 dB"},
        {{"--set", "filter_01_freq_max=250000"},
         "station-evaluate: --set filter_01_freq_max=250000: filter_01_freq_max takes 0..100000 "
         "Hz"},
        {{"--set", "reserved_int_10=90"},
         "station-evaluate: --set reserved_int_10=90: reserved_int_10 takes 0 or 180 degrees"},
        {{"--set", "reserved_int_02=500"},
         "station-evaluate: --set reserved_int_02=500: reserved_int_02 takes 0..199"},
        {{"--set", "inspection_mode=2"},
         "station-evaluate: --set inspection_mode=2: inspection_mode takes 0 or 1"},
        {{"--sweep", "inspection_level=100..140:10"},
         "station-evaluate: --sweep: inspection_level takes 0..130 dB"},
        {{"--sweep", "time=0..5"}, "station-evaluate: --sweep: time takes 1..3600 s"},
    };
    for (const auto& [arguments, error] : refused) {
        const ToolRun run = RunTool(QStringList{"--settings", settingsPath()} + arguments +
                                    QStringList{path("result")});
        EXPECT_EQ(run.status, 1) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.startsWith(QString::fromUtf8(error))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
    // The bounds themselves are taken.
    const ToolRun bounds = RunTool({"--settings", settingsPath(), "--set", "time=1", "--set",
                                    "inspection_level=130", path("result")});
    // time=1 and inspection_level=130 are the ends of their ranges, so the ranges are inclusive.
    EXPECT_EQ(bounds.status, 0) << bounds.err.toStdString();

    // A settings file is checked line by line.
    QFile file(path("bad.settings"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("product_name=SYN-1\ntime=-5\n");
    file.close();
    const ToolRun fromFile = RunTool({"--settings", path("bad.settings"), path("result")});
    EXPECT_EQ(fromFile.status, 1);
    EXPECT_TRUE(fromFile.err.contains(QStringLiteral("bad.settings, line 2: time takes 1..3600 s")))
        << fromFile.err.toStdString();
}

// A long recording is judged piece by piece: the tool's peak memory is far below the recording
// (it once mapped the file and copied every chunk). Uncompressed, the version the tool always
// read, 96 MiB of whole camera messages.
TEST_F(StationEvaluateTool, ALongRecordingIsJudgedInLittleMemory) {
    // A plain-chunks recording with a header, one status message at time 0, then about 96 MiB of
    // large messages the station skips, after which the run is judged OK.
    QFile file(path("long.rec"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    RunRecordingHeader run;
    run.cameraModel = 2;
    run.productName = QStringLiteral("SYN-1");
    run.sensorName = QStringLiteral("Top");
    file.write(RunRecording::EncodeHeader(run, RunRecording::kVersionPlainChunks));
    file.write(
        RunRecording::EncodeChunk(0, CCameraStreamGenerator::StatusMessage(1, {0, 0, 0, 0})));
    // Layout as built here: byte 0 set to 0x30, bytes 1..3 zero, bytes 4..7 the payload length in
    // host byte order, then 5112 payload bytes of 0x11.
    QByteArray other(5120, '\x11');
    other[0] = 0x30;  // a message the station skips, of 5112 bytes
    const uint32_t payload = 5120 - 8;
    std::memcpy(other.data() + 4, &payload, 4);
    std::memset(other.data() + 1, 0, 3);
    // 96 MiB divided by 5120 bytes is 19660 messages after integer division, stamped 1000, 1100,
    // 1200 and so on.
    for (int i = 0; i < 96 * 1024 * 1024 / 5120; ++i) {
        file.write(RunRecording::EncodeChunk(1000 + static_cast<uint64_t>(i) * 100, other));
    }
    file.close();
    // /usr/bin/time -f %M writes the tool's peak resident size in KiB to peak.kib. This run uses
    // the session's own locale, not the one RunTool sets.
    QProcess tool;
    tool.start(QStringLiteral("/usr/bin/time"),
               {"-f", "%M", "-o", path("peak.kib"), STATION_EVALUATE_PATH, "--settings",
                settingsPath(), path("long.rec")});
    ASSERT_TRUE(tool.waitForFinished(120000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    EXPECT_TRUE(tool.readAllStandardOutput().contains("\nOK "));
    QFile peak(path("peak.kib"));
    ASSERT_TRUE(peak.open(QIODevice::ReadOnly));
    const qint64 kib = peak.readAll().trimmed().toLongLong();
    EXPECT_GT(kib, 0);
    // Under AddressSanitizer, shadow memory and redzones inflate the peak, so only a positive
    // reading is checked there. Otherwise the peak must stay under 80 MiB, below the 96 MiB file.
    if (!kUnderAddressSanitizer) {
        EXPECT_LT(kib, 80 * 1024) << "station-evaluate took " << kib << " KiB";
    }
}
