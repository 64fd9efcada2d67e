// The sweep's rules: labels from the verdict folders, the sweep text, and which values separate.
#include "evaluation/SweepSeparation.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>

// The closest ancestor folder named PASS or NG decides, so a PASS folder inside an NG one gives
// Good. A file named PASS.rec is not a folder, and a relative path is handled the same way.
TEST(SweepSeparationTest, LabelsComeFromTheNearestVerdictFolder) {
    const std::pair<const char*, RecordingLabel> cases[] = {
        {"/data/result/PASS/Wave/2026/12/11/a.rec", RecordingLabel::Good},
        {"/data/result/NG/Wave/2026/12/11/a.rec", RecordingLabel::Bad},
        {"/data/NG/copies/PASS/a.rec", RecordingLabel::Good},
        {"/data/runs/a.rec", RecordingLabel::Unlabelled},
        {"/data/PASS.rec", RecordingLabel::Unlabelled},
        {"NG/a.rec", RecordingLabel::Bad},
    };
    for (const auto& [path, label] : cases) {
        EXPECT_EQ(LabelFromFolders(QString::fromLatin1(path)), label) << path;
    }
}

TEST(SweepSeparationTest, SweepTextsAndTheirValues) {
    QString error;
    const auto sweep = ParseSweep(QStringLiteral("inspection_level=40..60:5"), &error);
    ASSERT_TRUE(sweep) << error.toStdString();
    EXPECT_EQ(sweep->column, QStringLiteral("inspection_level"));
    // Without :STEP the step is 1, so time=-2..1 gives four values. The last value is the highest
    // FROM + k·STEP not beyond TO, so 1..8:3 stops at 7.
    EXPECT_EQ(sweep->Values(), (std::vector<int>{40, 45, 50, 55, 60}));
    EXPECT_EQ(ParseSweep(QStringLiteral("time=-2..1"), &error)->Values(),
              (std::vector<int>{-2, -1, 0, 1}));
    EXPECT_EQ(ParseSweep(QStringLiteral("time=1..8:3"), &error)->Values(),
              (std::vector<int>{1, 4, 7}));
    // The refused texts are FROM above TO, a step of 0, a missing '..', an empty column, 0 to
    // INT_MAX by 1, and a TO too large for an int. Each refusal also sets the error text.
    const char* refused[] = {"inspection_level=60..40:5", "inspection_level=40..60:0",
                             "inspection_level=40-60",    "=1..2",
                             "time=0..2147483647:1",      "time=0..99999999999"};
    for (const char* text : refused) {
        EXPECT_FALSE(ParseSweep(QString::fromLatin1(text), &error)) << text;
        EXPECT_FALSE(error.isEmpty());
    }
}

// A value separates when every Good recording is OK and every Bad one is NG, whatever the
// Unlabelled ones do. The last two cases show that labels with no Bad, or no Good, never separate.
TEST(SweepSeparationTest, ValuesSeparateWhenEveryGoodIsOkAndEveryBadNg) {
    using L = RecordingLabel;
    const std::vector<L> labels = {L::Good, L::Bad, L::Unlabelled, L::Good, L::Bad};
    EXPECT_TRUE(Separates({false, true, true, false, true}, labels));
    EXPECT_TRUE(Separates({false, true, false, false, true}, labels));
    EXPECT_FALSE(Separates({true, true, false, false, true}, labels));
    EXPECT_FALSE(Separates({false, true, false, false, false}, labels));
    EXPECT_FALSE(Separates({false, false}, {L::Good, L::Good}));
    EXPECT_FALSE(Separates({true}, {L::Bad}));

    const std::vector<int> values = {10, 20, 30, 40, 50, 60};
    // Neighbouring separating values join into FROM..TO and lone ones stand alone: 20 and 30 give
    // 20..30, 50 stays single, and no separating value gives an empty string.
    EXPECT_EQ(SeparatingRanges(values, {false, true, true, false, true, false}),
              QStringLiteral("20..30, 50"));
    EXPECT_EQ(SeparatingRanges(values, std::vector<bool>(6, false)), QString());
}

// A range that reaches an end of the sweep may go on beyond it: it says so.
TEST(SweepSeparationTest, RangesAtTheSweepsEndsAreOpen) {
    const std::vector<int> values = {20, 30, 40, 50, 60, 70};
    // A run touching the first value gains "or less" and one touching the last gains "or more". A
    // single value is both ends, so it is marked as the only value tried.
    EXPECT_EQ(SeparatingRanges(values, {true, true, true, true, true, true}),
              QStringLiteral("20 or less ..70 or more"));
    EXPECT_EQ(SeparatingRanges(values, {true, true, true, true, true, false}),
              QStringLiteral("20 or less ..60"));
    EXPECT_EQ(SeparatingRanges(values, {false, false, true, true, true, true}),
              QStringLiteral("40..70 or more"));
    EXPECT_EQ(SeparatingRanges(values, {true, false, false, false, false, true}),
              QStringLiteral("20 or less, 70 or more"));
    EXPECT_EQ(SeparatingRanges({45}, {true}), QStringLiteral("45 (the only value tried)"));
}

// The margin at a separating value: the quietest bad recording and the loudest good one, in the
// sweep's values or, for the common inspection level, in dB.
TEST(SweepSeparationTest, MarginsNameTheRecordingsNearestToTurning) {
    using L = RecordingLabel;
    // ng is indexed [value][recording]. Column 2 reads true, true, true, false, false, so bad
    // recording 2 first turns OK at 40, earlier than recording 0 at 50. Good 1 turns NG at 10, and
    // unlabelled 3 is ignored.
    const std::vector<L> labels = {L::Bad, L::Good, L::Bad, L::Unlabelled, L::Good};
    const std::vector<int> values = {10, 20, 30, 40, 50};
    // Recording 0 is NG up to 40, recording 2 up to 30; good 1 is NG at 10, good 4 never.
    const std::vector<std::vector<bool>> ng = {{true, true, true, true, false},
                                               {true, false, true, true, false},
                                               {true, false, true, false, false},
                                               {true, false, false, false, false},
                                               {false, false, false, false, false}};
    const SweepMargin at20 = MarginInSweep(values, 1, ng, labels);
    EXPECT_EQ(at20.badIndex, 2);
    EXPECT_EQ(at20.badTurnsAt, 40);
    EXPECT_EQ(at20.goodIndex, 1);
    EXPECT_EQ(at20.goodTurnsAt, 10);
    // At 30 the same recordings and turning values come back as at 20.
    const SweepMargin at30 = MarginInSweep(values, 2, ng, labels);
    EXPECT_EQ(at30.badIndex, 2);
    EXPECT_EQ(at30.badTurnsAt, 40);
    EXPECT_EQ(at30.goodIndex, 1);
    EXPECT_EQ(at30.goodTurnsAt, 10);
    // Every value gives the same row, so no bad recording turns OK and no good one turns NG within
    // the sweep: both indices are -1.
    const SweepMargin none = MarginInSweep(
        values, 1, std::vector<std::vector<bool>>(5, {true, false, true, false, false}), labels);
    EXPECT_EQ(none.badIndex, -1);
    EXPECT_EQ(none.goodIndex, -1);

    // In levels, the quietest bad is the lowest NG level among Bad recordings (68.25 below 71.5),
    // and the loudest good is the highest among Good ones. nullopt, never NG, yields no good
    // recording, and the unlabelled 99 is skipped.
    const LevelMargin level = MarginInLevels({71.5f, 23.0f, 68.25f, 99.0f, std::nullopt}, labels);
    EXPECT_EQ(level.badIndex, 2);
    EXPECT_FLOAT_EQ(level.badLevel, 68.25f);
    EXPECT_EQ(level.goodIndex, 1);
    EXPECT_FLOAT_EQ(level.goodLevel, 23.0f);
    EXPECT_EQ(MarginInLevels({71.5f, std::nullopt}, {L::Bad, L::Good}).goodIndex, -1);
}
