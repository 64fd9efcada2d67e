// The offline evaluation judges a recording as the station judges a run: the verdict, the NG
// time of the spectrum that reached the L.Pass limit and its peak, and every rule that can keep a
// run OK (filters, levels, focus window, spot area, inspection mode, the run's end, the position).
#include "evaluation/RecordingEvaluator.h"
#include "tests/evaluation/SyntheticRecording.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs one evaluation of an in-memory recording, with the sensor and inspection time taken from
// the settings. When counted is given, each CountedSpectrum passed to the callback is appended in
// the order it arrives; otherwise the callback drops them.
RecordingVerdict Judge(const QByteArray& file, const CEvaluationSettings& settings,
                       std::vector<CountedSpectrum>* counted = nullptr) {
    CRecordingEvaluator evaluator;
    return evaluator.Evaluate(file, settings.Sensor(), settings.InspectionTime(),
                              [&](const CountedSpectrum& spectrum) {
                                  if (counted) {
                                      counted->push_back(spectrum);
                                  }
                              });
}

// Only the model and the defect flag are set; every other field keeps its default, so each test
// changes just what it overrides.
SyntheticRun DefectRun(int model = 2) {
    SyntheticRun run;
    run.model = model;
    run.defect = true;
    return run;
}

}  // namespace

TEST(RecordingEvaluatorTest, DefectRunIsNgWhenTheThirdLoudSpectrumIsCounted) {
    // Both models must give the same verdict, time and counts; SCOPED_TRACE labels any failure
    // with the model that caused it.
    for (const int model : {2, 3}) {
        SCOPED_TRACE(model);
        std::vector<CountedSpectrum> counted;
        const RecordingVerdict verdict =
            Judge(SyntheticRecording(DefectRun(model)), JudgedSettings(), &counted);
        ASSERT_TRUE(verdict.ok()) << verdict.error.toStdString();
        EXPECT_TRUE(verdict.ng);
        // Spectra every 50 ms from 1.003 s: the third loud one arrives at 1.103 s.
        EXPECT_NEAR(verdict.ngTime_s, 1.103, 1e-4);
        EXPECT_FLOAT_EQ(verdict.peakLevel, 80.0f);
        EXPECT_EQ(verdict.counted, 3);
        // The count at NG equals the reported limit, so NG falls on the spectrum that brings the
        // count up to the limit.
        EXPECT_EQ(verdict.lpassLimit, 3);
        EXPECT_GT(verdict.skippedBytes, 0);  // the run began inside a message
        ASSERT_EQ(counted.size(), 3u);
        // Counts run 1, 2, 3 at 50 ms steps from 1.003 s. Only the first two filters register
        // hits, which is why turning off either one keeps the run OK in
        // EachRuleCanKeepTheDefectRunOk.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(counted[i].count, i + 1);
            EXPECT_NEAR(counted[i].time_s, 1.003 + 0.05 * i, 1e-4);
            EXPECT_GT(counted[i].filterHits[0], 0);
            EXPECT_GT(counted[i].filterHits[1], 0);
            EXPECT_EQ(counted[i].filterHits[2], 0);
        }
    }
}

TEST(RecordingEvaluatorTest, QuietRunIsOkWithoutNgTimeOrPeak) {
    // A default SyntheticRun has no defect. ok() only means the file was read; with nothing
    // counted, the NG time and the peak stay at zero.
    const RecordingVerdict verdict = Judge(SyntheticRecording(SyntheticRun{}), JudgedSettings());
    ASSERT_TRUE(verdict.ok()) << verdict.error.toStdString();
    EXPECT_FALSE(verdict.ng);
    EXPECT_EQ(verdict.ngTime_s, 0.0f);
    EXPECT_EQ(verdict.peakLevel, 0.0f);
    EXPECT_EQ(verdict.counted, 0);
    // Four seconds at 20 spectra a second, less the one cut by the run's start.
    EXPECT_EQ(verdict.spectra, 80);
}

TEST(RecordingEvaluatorTest, EachRuleCanKeepTheDefectRunOk) {
    struct Case {
        const char* what;
        std::vector<const char*> overrides;
        bool ng;
    };
    // The inspection levels 81 and 80 bracket the 80-level tone: a spectrum at exactly the
    // inspection level still counts, and one level above it keeps the run OK.
    const Case cases[] = {
        {"both hit filters off", {"filter_01_enable=0", "filter_02_enable=0"}, false},
        {"one hit filter off: two are needed", {"filter_02_enable=0"}, false},
        {"inspection levels above the tone", {"inspection_level=81"}, false},
        {"inspection levels at the tone", {"inspection_level=80"}, true},
        {"focus window closes before the defect", {"reserved_int_01=10"}, false},
        {"initial exception beyond the defect", {"reserved_int_04=45"}, false},
        {"inspection mode 0 is never NG", {"inspection_mode=0"}, false},
        {"spot outside the area", {"area_rect_x1=200", "area_rect_y1=150"}, false},
        {"run ends before the defect", {"time=1"}, false},
        {"L.Pass limit beyond the defect's spectra", {"reserved_int_02=60"}, false},
        {"stable-spot filter with a still spot", {"reserved_int_08=1"}, true},
    };
    // The recording is built once and judged under each case's settings, so the settings are the
    // only thing that differs between cases.
    const QByteArray file = SyntheticRecording(DefectRun());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CEvaluationSettings settings = JudgedSettings();
        // An assignment that SetAssignment rejects stops the case with its error, rather than
        // judging with partly applied settings.
        for (const char* assignment : c.overrides) {
            QString error;
            ASSERT_TRUE(settings.SetAssignment(QString::fromLatin1(assignment), &error))
                << error.toStdString();
        }
        const RecordingVerdict verdict = Judge(file, settings);
        ASSERT_TRUE(verdict.ok()) << verdict.error.toStdString();
        EXPECT_EQ(verdict.ng, c.ng);
    }
}

TEST(RecordingEvaluatorTest, HigherLPassLimitMovesTheNgTime) {
    CEvaluationSettings settings = JudgedSettings();
    QString error;
    // With this setting, NG moves to the tenth counted spectrum: 1.003 s + 9 × 0.05 s = 1.453 s.
    ASSERT_TRUE(settings.Set(QStringLiteral("reserved_int_02"), QStringLiteral("9"), &error));
    const RecordingVerdict verdict = Judge(SyntheticRecording(DefectRun()), settings);
    ASSERT_TRUE(verdict.ng);
    EXPECT_NEAR(verdict.ngTime_s, 1.003 + 0.05 * 9, 1e-4);
    EXPECT_EQ(verdict.counted, 10);
}

TEST(RecordingEvaluatorTest, BottomRunIsNeverJudged) {
    SyntheticRun run = DefectRun();
    // A recording from the sensor named Bottom is read without error, but judgedAsTop is false and
    // it is not NG, even though it contains the defect.
    run.sensorName = QStringLiteral("Bottom");
    const RecordingVerdict verdict = Judge(SyntheticRecording(run), JudgedSettings());
    ASSERT_TRUE(verdict.ok());
    EXPECT_FALSE(verdict.judgedAsTop);
    EXPECT_FALSE(verdict.ng);
}

TEST(RecordingEvaluatorTest, DamagedRecordingsSayWhyAndNeverCrash) {
    // Uncompressed, so that a message header can be found and broken in the file.
    SyntheticRun plainChunks = DefectRun();
    // In this version, message bytes are stored as they are, so indexOf can find a chunk's bytes
    // in the file and one byte can be changed in place.
    plainChunks.version = RunRecording::kVersionPlainChunks;
    const QByteArray whole = SyntheticRecording(plainChunks);
    const QByteArray compressed = SyntheticRecording(DefectRun());
    struct Case {
        const char* what;
        QByteArray file;
        const char* error;
    };
    QByteArray brokenHeader = whole;
    // The length field of a message header well inside the run, made larger than any payload.
    const RunRecordingContents contents = ReadRunRecording(whole);
    // The search starts at chunk 20 to stay away from the run's start. It takes the first chunk
    // whose first byte equals 0x41, and ASSERT_LT fails the test if no chunk matches.
    std::size_t chunk = 20;
    while (chunk < contents.chunks.size() &&
           static_cast<uint8_t>(contents.chunks[chunk].bytes.at(0)) != 0x41) {
        ++chunk;
    }
    ASSERT_LT(chunk, contents.chunks.size());
    // The chunk must be found past byte 0; otherwise the write at messageAt + 7 would not land
    // inside the message header.
    const qsizetype messageAt = whole.indexOf(contents.chunks[chunk].bytes);
    ASSERT_GT(messageAt, 0);
    brokenHeader[messageAt + 7] = '\x7f';
    SyntheticRun tailOnly;
    // With zero seconds, nothing follows the partial message the run begins inside, so there is no
    // camera message to judge.
    tailOnly.seconds = 0;
    // Each expected error is matched as a prefix, so the evaluator may append positions or details
    // after it.
    const Case cases[] = {
        {"truncated inside a chunk", whole.left(whole.size() - 1000), "damaged recording at byte"},
        {"header length beyond the buffer", brokenHeader, "the camera stream breaks off at"},
        {"cut inside its first chunk", whole.left(200), "damaged recording at byte"},
        {"only the tail of a message", SyntheticRecording(tailOnly), "no camera message"},
        {"compressed, cut short", compressed.left(compressed.size() - 50),
         "damaged recording at byte"},
        {"empty", QByteArray(), "the file is empty"},
        {"sixteen zero bytes", QByteArray(16, '\0'), "no whole camera message"},
        {"a text", QByteArray("# settings\nproduct_name=SYN-1\n"),
         "the camera stream breaks off at 0.000 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RecordingVerdict verdict = Judge(c.file, JudgedSettings());
        // Every damaged input must give an error instead of a verdict.
        EXPECT_FALSE(verdict.ok());
        EXPECT_TRUE(verdict.error.startsWith(QString::fromLatin1(c.error)))
            << verdict.error.toStdString();
    }
}

TEST(RecordingEvaluatorTest, PlainCaptureIsJudgedAtRunTimeZero) {
    SyntheticRun run = DefectRun();
    // Starting on a message boundary and joining the chunk bytes removes the recording's framing,
    // so ReadRunRecording reports a plain capture.
    run.startInsideMessage = false;
    QByteArray capture;
    for (const RunRecordingChunk& chunk : ReadRunRecording(SyntheticRecording(run)).chunks) {
        capture += chunk.bytes;
    }
    const RunRecordingContents contents = ReadRunRecording(capture);
    ASSERT_TRUE(contents.plainCapture);
    const CEvaluationSettings settings = JudgedSettings();
    CRecordingEvaluator evaluator;
    const RecordingVerdict verdict =
        evaluator.Evaluate(contents, settings.Sensor(), settings.InspectionTime(), {}, 2);
    ASSERT_TRUE(verdict.ok()) << verdict.error.toStdString();
    EXPECT_TRUE(verdict.ng);
    EXPECT_EQ(verdict.ngTime_s, 0.0f);
    EXPECT_EQ(verdict.skippedBytes, 0);
}

// The NG level of a recording tells the verdict at every common inspection level: NG exactly up
// to it. One reading judges several settings as separate readings would.
TEST(RecordingEvaluatorTest, NgLevelTellsTheVerdictAtEveryCommonLevel) {
    // The temporary directory and the file written into it are removed when dir goes out of scope.
    QTemporaryDir dir;
    SyntheticRun quiet;
    quiet.spotColumn = 20;
    SyntheticRun softer = DefectRun();
    softer.toneDb = 78;
    // Four runs are checked: the defect run, the same defect with a 78 dB tone, a quiet run, and a
    // quiet run with the spot at column 20.
    for (const SyntheticRun& run : {DefectRun(), softer, SyntheticRun{}, quiet}) {
        const QString path = dir.filePath(QStringLiteral("run.rec"));
        QFile file(path);
        // Truncate ensures that each run replaces the previous one completely in the single file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(SyntheticRecording(run));
        file.close();
        std::vector<JudgingSettings> judging;
        // These are 19 settings, with inspection levels 10, 15, …, 100, that differ only in
        // inspection_level.
        for (int level = 10; level <= 100; level += 5) {
            CEvaluationSettings settings = JudgedSettings();
            QString error;
            ASSERT_TRUE(
                settings.Set(QStringLiteral("inspection_level"), QString::number(level), &error));
            judging.push_back({settings.Sensor(), settings.InspectionTime()});
        }
        CRecordingEvaluator evaluator;
        // The list overload reads the file once and must return one verdict per setting, in the
        // same order.
        const std::vector<RecordingVerdict> verdicts = evaluator.EvaluateFile(path, judging);
        ASSERT_EQ(verdicts.size(), judging.size());
        for (std::size_t i = 0; i < judging.size(); ++i) {
            SCOPED_TRACE(10 + 5 * static_cast<int>(i));
            ASSERT_TRUE(verdicts[i].ok()) << verdicts[i].error.toStdString();
            const float level = static_cast<float>(judging[i].sensor.filters[0].inspection_level);
            // Each verdict must be NG exactly when the recording has an NG level that is at least
            // this setting's level. For example, an NG level of 78 gives NG up to 75 and OK from
            // 80. The NG level itself must not depend on the setting.
            EXPECT_EQ(verdicts[i].ng, verdicts[0].ngLevel && *verdicts[0].ngLevel >= level);
            EXPECT_EQ(verdicts[i].ngLevel, verdicts[0].ngLevel);
            // Judging one setting alone through the single-setting overload must match the shared
            // reading in verdict, NG time and count.
            const RecordingVerdict alone =
                evaluator.EvaluateFile(path, judging[i].sensor, judging[i].inspectionTime_s);
            EXPECT_EQ(alone.ng, verdicts[i].ng);
            EXPECT_EQ(alone.ngTime_s, verdicts[i].ngTime_s);
            EXPECT_EQ(alone.counted, verdicts[i].counted);
        }
    }
    // The tone of the defect run decides its level.
    const QString path = dir.filePath(QStringLiteral("run.rec"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The 78 dB run is written again so that its NG level can be checked on its own.
    file.write(SyntheticRecording(softer));
    file.close();
    CRecordingEvaluator evaluator;
    const CEvaluationSettings settings = JudgedSettings();
    const RecordingVerdict verdict =
        evaluator.EvaluateFile(path, settings.Sensor(), settings.InspectionTime());
    // The NG level equals the run's toneDb of 78.
    ASSERT_TRUE(verdict.ngLevel);
    EXPECT_FLOAT_EQ(*verdict.ngLevel, 78.0f);
}
