/*
 * Widget tests of the inspection page as the operator sees it. The fixture builds one CDlgMain
 * over a ConfigStore inside a user-settings scope, with dialogs recorded and scripted, sized to
 * 1920 by 1020 and never initialised. Each test feeds the page the way its producers would:
 * through Outputs(), Pipeline(), the storage applier's signal, the device's curves and spectrogram
 * queue, or mouse clicks on the scale buttons. It then lets queued events run and checks widget
 * texts, fonts, colours and geometry, or pixels of a grab, against fixed layout values. Tests that
 * depend on the page's own refresh show it and wait for screenRefreshed before they check.
 */
#include "app/ConfigStore.h"
#include "display/AxisLabels.h"
#include "display/DlgMain.h"
#include "display/FrequencyGraph.h"
#include "display/ImageButton.h"
#include "display/InfoPanel.h"
#include "display/InspectionOutputs.h"
#include "display/Label.h"
#include "display/PicturePane.h"
#include "display/ResultList.h"
#include "display/StationFonts.h"
#include "display/TextProgressCtrl.h"
#include "inspection/InspectionPipeline.h"
#include "sensor/PhonoluxDevice.h"
#include "sensor/PictureProcessing.h"
#include "sensor/SensorFrames.h"
#include "storage/DayCounters.h"
#include "storage/StationStorage.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/TempDir.h"

#include <QBuffer>
#include <QDir>
#include <QHeaderView>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace {

// The inspection page with its screen, not initialised: no database and no camera are needed to
// show what the run controller and the recording hand it.
class MainScreenTest : public ::testing::Test {
  protected:
    // The fixed size makes every pixel coordinate and rectangle in these tests match the station
    // layout; the first test asserts that a grab has exactly this size.
    MainScreenTest() { page.resize(1920, 1020); }

    // What the run controller and the recorder write lands on the widgets a moment later.
    void settle() { QCoreApplication::processEvents(); }
    // grab() renders the page even while it is hidden, so most tests check pixels without calling
    // show().
    QImage shot() { return page.grab().toImage(); }
    static QColor at(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

    ScopedUserSettings settings;
    RecordingDialogs dialogs;
    ConfigStore store;
    // Declared last, so it is built after the settings scope, the recorded dialogs and the store
    // it takes by reference, and destroyed before them.
    CDlgMain page{store};
};

TEST_F(MainScreenTest, BarsPanesAndRowsStandWhereTheLayoutPutsThem) {
    const QImage image = shot();
    ASSERT_EQ(image.size(), QSize(1920, 1020));
    // Each case samples one pixel of a single grab. Rows sit 51 pixels apart: row 0 fills y 0 to
    // 49 and y 50 is the black gap. Row 11 therefore starts at 561, and y 563 falls inside it.
    const struct {
        QPoint where;
        QColor colour;
        const char* what;
    } cases[] = {
        {{300, 2}, QColor(163, 5, 50), "title 1"},
        {{300, 512}, QColor(163, 5, 50), "title 2"},
        {{1000, 2}, QColor(163, 5, 50), "title 3"},
        {{1000, 512}, QColor(163, 5, 50), "title 4"},
        {{320, 240}, QColor(26, 26, 26), "picture 1 default"},
        {{320, 800}, QColor(26, 26, 26), "picture 2 default"},
        {{1, 1}, QColor(163, 5, 50), "lamp 1"},
        {{1, 511}, QColor(163, 5, 50), "lamp 2"},
        {{644, 1}, QColor(163, 5, 50), "spectrum scale button"},
        {{644, 511}, QColor(163, 5, 50), "spectrogram scale button"},
        {{1285, 2}, QColor(55, 55, 55), "row 0 marker"},
        {{1480, 2}, QColor(55, 55, 55), "row 0 caption"},
        {{1915, 2}, QColor(35, 35, 35), "row 0 value"},
        {{1915, 51 * 11 + 2}, QColor(35, 35, 35), "row 11 value"},
        {{1915, 700}, QColor(35, 35, 35), "row 12 value"},
        {{1900, 760}, QColor(163, 5, 50), "list title"},
        {{1286, 725}, QColor(80, 80, 80), "progress background"},
        {{1290, 49}, QColor(55, 55, 55), "row 0 marker's lower part"},
        {{1300, 25}, QColor(55, 55, 55), "beside the marker"},
        {{1295, 50 / 2}, QColor(255, 255, 255), "row 0 white mark"},
        {{1300, 50}, QColor(0, 0, 0), "gap between rows"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(at(image, c.where.x(), c.where.y()).rgb(), c.colour.rgb()) << c.what;
    }
    EXPECT_EQ(page.Title(0).text(), QStringLiteral("Acoustic"));
    EXPECT_EQ(page.Title(1).text(), QStringLiteral("Infrared"));
    EXPECT_EQ(page.Title(2).text(), QStringLiteral("Spectrum"));
    EXPECT_EQ(page.Title(3).text(), QStringLiteral("Spectrogram"));
    EXPECT_EQ(page.Title(0).LabelFont().pixelSize(), 14);
    EXPECT_TRUE(page.Title(0).LabelFont().bold());
    // The progress bar sits directly under the info rows: row 12's value rectangle ends at 612 +
    // 93 = 705, which is the bar's top.
    EXPECT_EQ(page.ProgressBar().geometry(), QRect(1283, 705, 637, 35));
    EXPECT_EQ(page.ResultList().geometry(), QRect(1284, 770, 636, 250));
}

TEST_F(MainScreenTest, CaptionsAndTheirFonts) {
    // One caption per info row, in row order, leading spaces included, compared character for
    // character.
    const char* captions[] = {" Vorn ",  " Plant ID", " Locationm ID",  " Course ID", " Target ID",
                              " Engine", " Sensor",   " Inspection ID", " OK",        " NG",
                              " Total",  " 불량률",   " 검사결과"};
    for (int row = 0; row < CInfoPanel::kRowCount; ++row) {
        CLabel* caption = page.InfoPanel().CaptionLabel(row);
        EXPECT_EQ(caption->text(), QString::fromUtf8(captions[row])) << row;
        // Each caption widget's origin, mapped to the page, must equal the static CaptionRect of
        // its row, so the widgets and the layout table cannot drift apart.
        EXPECT_EQ(caption->mapTo(&page, QPoint(0, 0)), CInfoPanel::CaptionRect(row).topLeft());
        EXPECT_EQ(caption->LabelFont().pixelSize(), 24);
        EXPECT_TRUE(caption->LabelFont().bold());
        EXPECT_EQ(page.InfoPanel().ValueLabel(row)->mapTo(&page, QPoint(0, 0)),
                  CInfoPanel::ValueRect(row).topLeft());
        EXPECT_EQ(page.InfoPanel().ValueLabel(row)->TextColor(), QColor(Qt::white)) << row;
    }
    EXPECT_EQ(CInfoPanel::ValueRect(12), QRect(1488, 612, 432, 93));
    EXPECT_EQ(CInfoPanel::CaptionRect(12), QRect(1308, 612, 180, 100));
}

TEST_F(MainScreenTest, StateAndVerdictTextsSetFontColourAndMarker) {
    // The marker's mid-height colour follows the state text. Both waiting texts and the empty text
    // give white, the running text and OK give green, and the stop text and NG give red.
    const QColor green(112, 173, 71), red(255, 0, 0), white(255, 255, 255);
    const struct {
        const char* text;
        int height;
        QColor colour;
        QColor marker;
    } cases[] = {
        {"검사대기 중", 48, {255, 255, 0}, white},
        {"검사진행 중", 42, {255, 255, 0}, green},
        {"검사중지", 42, {255, 255, 0}, red},
        {"", 48, {5, 0, 0}, white},
        {"NG", 90, {225, 75, 75}, red},
        {"OK", 70, {75, 225, 75}, green},
    };
    // Every case writes the same result row. Each call replaces text, pixel height and colour
    // together, so the checks see only the latest call.
    CLabel* value = page.InfoPanel().ValueLabel(CInfoPanel::kResultRow);
    for (const auto& c : cases) {
        page.Outputs().showResultText(QString::fromUtf8(c.text), c.height, c.colour);
        settle();
        EXPECT_EQ(value->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(value->LabelFont().pixelSize(), c.height) << c.text;
        EXPECT_EQ(value->TextColor(), c.colour) << c.text;
        EXPECT_EQ(value->alignment(), Qt::AlignCenter);
        // x 12 at mid-height lies on the marker's mark. The corner (1, 1) must keep the grey
        // marker background in every case.
        const QImage marker = page.InfoPanel().Marker(CInfoPanel::kResultRow)->Image();
        EXPECT_EQ(marker.pixelColor(12, marker.height() / 2), c.marker) << c.text;
        EXPECT_EQ(marker.pixelColor(1, 1), QColor(55, 55, 55));
    }
    // The verdict is drawn in its colour inside the value.
    const QImage image = shot();
    // The last case left "OK" in green. Counting pixels of exactly that colour inside
    // ValueRect(12), x 1488 to 1919 and y 612 to 704, shows the text was drawn, not just stored;
    // more than 100 rules out a stray pixel.
    int verdictPixels = 0;
    for (int y = 612; y < 705; ++y) {
        for (int x = 1488; x < 1920; ++x) {
            verdictPixels += at(image, x, y) == QColor(75, 225, 75);
        }
    }
    EXPECT_GT(verdictPixels, 100);
}

TEST_F(MainScreenTest, CountersAndDefectRate) {
    const struct {
        int pass, ng;
        const char* rate;
    } cases[] = {{0, 0, "  0.0%"}, {2, 1, "  33.3%"}, {0, 3, "  100.0%"}};
    for (const auto& c : cases) {
        DayCounters counters;
        counters.today_pass = c.pass;
        counters.today_ng = c.ng;
        counters.today_total = c.pass + c.ng;
        // CounterTextsOf turns the counts into the row texts. Each count shows as two spaces, the
        // number and " EA".
        page.Outputs().showCounters(CounterTextsOf(counters));
        settle();
        EXPECT_EQ(page.InfoPanel().Value(CInfoPanel::kPassRow),
                  QStringLiteral("  %1 EA").arg(c.pass));
        EXPECT_EQ(page.InfoPanel().Value(CInfoPanel::kNgRow), QStringLiteral("  %1 EA").arg(c.ng));
        EXPECT_EQ(page.InfoPanel().Value(CInfoPanel::kTotalRow),
                  QStringLiteral("  %1 EA").arg(c.pass + c.ng));
        EXPECT_EQ(page.InfoPanel().Value(CInfoPanel::kDefectRateRow), QString::fromUtf8(c.rate));
    }
}

TEST_F(MainScreenTest, RunRowsAreEmptyUntilWrittenThenPaddedInTheirColours) {
    for (int row = 0; row < CInfoPanel::kResultRow; ++row) {
        EXPECT_TRUE(page.InfoPanel().Value(row).isEmpty()) << row;
    }
    // Only plant and sensor are given here. The tests below expect the empty fields as the bare
    // two-space padding, still in orange.
    page.Outputs().showMissionInfo({QStringLiteral("P1"), {}, {}, {}, QStringLiteral("Top")});
    page.Outputs().showInspectionId(QStringLiteral("[Vorn]20261210180000"));
    // The engine name keeps its literal "%2": the expected text is "EN-%2 (5 Sec)", so the name is
    // not run through argument substitution when the seconds are appended.
    page.Outputs().ShowEngine(QStringLiteral("EN-%2"), 5);
    // The vehicle code is written through the page itself, not Outputs(), and is the one run row
    // shown in green.
    page.ShowVehicleCode(QStringLiteral("UGV-7"));
    settle();
    const struct {
        int row;
        const char* text;
        QColor colour;
    } cases[] = {
        {CInfoPanel::kVehicleRow, "  UGV-7", {75, 225, 75}},
        {CInfoPanel::kPlantRow, "  P1", {255, 162, 1}},
        {CInfoPanel::kLocationRow, "  ", {255, 162, 1}},
        {CInfoPanel::kCourseRow, "  ", {255, 162, 1}},
        {CInfoPanel::kTargetRow, "  ", {255, 162, 1}},
        {CInfoPanel::kEngineRow, "  EN-%2 (5 Sec)", {255, 162, 1}},
        {CInfoPanel::kSensorRow, "  Top", {255, 162, 1}},
        {CInfoPanel::kInspectionIdRow, "  [Vorn]20261210180000", {255, 255, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(page.InfoPanel().Value(c.row), QString::fromUtf8(c.text)) << c.row;
        EXPECT_EQ(page.InfoPanel().ValueLabel(c.row)->TextColor(), c.colour) << c.row;
    }
}

TEST_F(MainScreenTest, ProgressShowsElapsedTenthsAndItsText) {
    // A range of 50 with position 25 fills half the bar. x 1288 near the left end must be the
    // green fill, and x 1913 near the right end the grey background.
    page.Outputs().showProgress(50, 25, QStringLiteral("2.5 Sec"));
    settle();
    CTextProgressCtrl& bar = page.ProgressBar();
    EXPECT_EQ(bar.GetRange(false), 50);
    EXPECT_EQ(bar.GetPos(), 25);
    EXPECT_EQ(bar.DisplayText(), QStringLiteral("2.5 Sec"));
    QImage image = shot();
    EXPECT_EQ(at(image, 1283 + 5, 708), QColor(45, 200, 45));
    EXPECT_EQ(at(image, 1283 + 630, 708), QColor(80, 80, 80));

    // Position 0 leaves no fill at all, and an empty text clears the one shown before.
    page.Outputs().showProgress(50, 0, QString());
    settle();
    image = shot();
    EXPECT_EQ(at(image, 1283 + 5, 708), QColor(80, 80, 80));
    EXPECT_TRUE(bar.DisplayText().isEmpty());
}

TEST_F(MainScreenTest, ResultListAppendsSelectsTheNewestAndStartsOverWhenCleared) {
    CResultList& list = page.ResultList();
    EXPECT_EQ(list.columnCount(), 7);
    // Column 0 has width 0 and an empty header. The six visible columns follow it.
    const QList<int> widths = {0, 55, 156, 180, 60, 70, 95};
    const QStringList captions = {"", "번호", "검사시간", "검사코드", "결과", "센서", "검사엔진"};
    for (int column = 0; column < 7; ++column) {
        EXPECT_EQ(list.columnWidth(column), widths[column]) << column;
        EXPECT_EQ(list.horizontalHeaderItem(column)->text(), captions[column]) << column;
    }
    EXPECT_EQ(list.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(list.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(list.showGrid());

    page.Outputs().clearResultList();
    // Thirty rows alternate OK for odd numbers and NG for even ones. Row index 29 holds the 30th
    // row, so its third text is "[Vorn]30".
    for (int i = 1; i <= 30; ++i) {
        page.Outputs().appendResultRow(
            {QString::number(i), QStringLiteral("2026-12-10 18-00-%1").arg(i),
             QStringLiteral("[Vorn]%1").arg(i), i % 2 ? "OK" : "NG", "Top", "ENGINE"});
    }
    page.Outputs().selectLastResultRow();
    settle();
    ASSERT_EQ(list.rowCount(), 30);
    EXPECT_EQ(list.RowTexts(29).at(2), QStringLiteral("[Vorn]30"));
    EXPECT_EQ(list.item(29, 3)->textAlignment(), int(Qt::AlignCenter));
    ASSERT_EQ(list.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(list.selectionModel()->selectedRows().first().row(), 29);
    // The newest row is in view.
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_TRUE(list.viewport()->rect().intersects(list.visualItemRect(list.item(29, 1))));

    // A further append plus select moves the single selection to the new last row, index 30.
    page.Outputs().appendResultRow({"31", "t", "c", "OK", "Top", "ENGINE"});
    page.Outputs().selectLastResultRow();
    settle();
    EXPECT_EQ(list.rowCount(), 31);
    EXPECT_EQ(list.selectionModel()->selectedRows().first().row(), 30);

    // After clearing, numbering starts over. The list holds only the row appended since.
    page.Outputs().clearResultList();
    page.Outputs().appendResultRow({"1", "t", "c", "NG", "Top", "ENGINE"});
    settle();
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.RowTexts(0).at(3), QStringLiteral("NG"));
}

// Results that wait for the database are counted in the list's title bar, and only while any do.
TEST_F(MainScreenTest, HeldResultsAreCountedInTheListsTitleBar) {
    CLabel& held = page.HeldResultsLabel();
    EXPECT_FALSE(held.isVisible());
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const QImage before = shot();
    // Emitting the applier's signal directly stands in for the storage layer reporting three held
    // rows.
    emit page.Storage().applier().heldRowsChanged(3);
    settle();
    EXPECT_TRUE(held.isVisible());
    EXPECT_EQ(held.text(), QStringLiteral("DB 저장 대기 3건 "));
    EXPECT_EQ(held.geometry(), CDlgMain::kHeldResultsRect);
    // Inside the title bar at its right end, clear of its caption.
    EXPECT_TRUE(QRect(1284, 740, 636, 30).contains(held.geometry()));
    const QImage with = shot();
    int orange = 0;
    // The band x 1700 to 1914, y 743 to 766 is the right end of the list's title bar. More than 20
    // orange pixels there means the count is actually painted.
    for (int y = 743; y < 767; ++y) {
        for (int x = 1700; x < 1915; ++x) {
            orange += at(with, x, y) == CDlgMain::kOrange ? 1 : 0;
        }
    }
    EXPECT_GT(orange, 20) << "the count is drawn in orange";
    // The pixel at (1300, 755) is compared with the grab taken before the count appeared, so the
    // label must not cover the title's caption.
    EXPECT_EQ(at(with, 1300, 755), at(before, 1300, 755)) << "the caption stays as it was";
    // A count of 0 hides the label again.
    emit page.Storage().applier().heldRowsChanged(0);
    settle();
    EXPECT_FALSE(held.isVisible());
}

TEST_F(MainScreenTest, LampsFollowTheConnectionState) {
    const struct {
        int state;
        QColor dot;
    } cases[] = {{-1, {255, 0, 0}}, {1, {112, 173, 71}}, {0, {191, 191, 191}}};
    for (const auto& c : cases) {
        page.setConnectionState(c.state);
        settle();
        const QImage image = shot();
        EXPECT_EQ(at(image, 15, 15), c.dot) << c.state;
        EXPECT_EQ(at(image, 15, 510 + 15), c.dot) << c.state;
        EXPECT_EQ(at(image, 2, 2), QColor(163, 5, 50));
    }
}

TEST_F(MainScreenTest, PopupCancelChangesOnlyTheViewMode) {
    StationConfig& config = page.Config();
    config.Spectrum_MAX_DB = 130;
    config.Spectrogram_MAX_DB = 80;
    config.Inspection_View_Mode = 5;
    // Two nullopt answers script two cancelled popups.
    dialogs.scriptLevelChoices({std::nullopt, std::nullopt});
    QTest::mouseClick(&page.SpectrogramScaleButton(), Qt::LeftButton);
    // The button switches the view mode even when the popup is cancelled: the spectrogram button
    // gives 2 and the spectrum button gives 1.
    EXPECT_EQ(config.Inspection_View_Mode, 2);
    QTest::mouseClick(&page.SpectrumScaleButton(), Qt::LeftButton);
    EXPECT_EQ(config.Inspection_View_Mode, 1);
    EXPECT_EQ(config.Spectrum_MAX_DB, 130);
    EXPECT_EQ(config.Spectrogram_MAX_DB, 80);
    const std::vector<RecordedDialog> shown = dialogs.recorded();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Spectrogram Max dB Level "));
    EXPECT_EQ(shown[0].text, QStringLiteral("최대레벨 :"));
    // In both popups shown here, the preselected step equals the current level divided by ten: 80
    // gives 8 and 130 gives 13.
    EXPECT_EQ(shown[0].steps, 8);  // "80 dB" preselected
    EXPECT_EQ(shown[1].caption, QStringLiteral("Spectrum Max dB Level "));
    EXPECT_EQ(shown[1].steps, 13);
}

TEST_F(MainScreenTest, PopupChoiceSetsTheLevelFromItsIndex) {
    StationConfig& config = page.Config();
    // A popup index picks 30 + 10 × index dB: 0 gives 30, 10 gives 130 and 3 gives 60. The final
    // -1 stands for confirming with no entry chosen.
    dialogs.scriptLevelChoices({0, 10, 3, -1});
    QTest::mouseClick(&page.SpectrumScaleButton(), Qt::LeftButton);
    EXPECT_EQ(config.Spectrum_MAX_DB, 30);
    QTest::mouseClick(&page.SpectrumScaleButton(), Qt::LeftButton);
    EXPECT_EQ(config.Spectrum_MAX_DB, 130);
    QTest::mouseClick(&page.SpectrogramScaleButton(), Qt::LeftButton);
    EXPECT_EQ(config.Spectrogram_MAX_DB, 60);
    // "확인" without a chosen entry changes nothing.
    QTest::mouseClick(&page.SpectrogramScaleButton(), Qt::LeftButton);
    EXPECT_EQ(config.Spectrogram_MAX_DB, 60);
}

TEST_F(MainScreenTest, OnlyPaintsOfThePageItselfRefreshTheScreen) {
    QSignalSpy refreshed(&page, &CDlgMain::screenRefreshed);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // The first refresh must arrive within a second of being exposed.
    ASSERT_TRUE(refreshed.wait(1000));
    // No refresh feeds another: the page stays quiet once it has been drawn.
    QTest::qWait(200);
    // After a settling wait the count is taken twice, 200 ms apart. If one refresh triggered
    // another, the second count would be higher.
    const qsizetype afterShow = refreshed.size();
    QTest::qWait(200);
    EXPECT_EQ(refreshed.size(), afterShow);

    // Pictures, texts and progress repaint their own panes.
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    for (int i = 0; i < 5; ++i) {
        // Pictures, progress and result text arrive five times, 20 ms apart. None of them may
        // raise screenRefreshed.
        emit page.Pipeline().pictureReady(picture, 2, 0);
        page.Outputs().showProgress(50, i, QStringLiteral("%1 Sec").arg(i));
        page.Outputs().showResultText(QStringLiteral("검사진행 중"), 42, QColor(255, 255, 0));
        QTest::qWait(20);
    }
    QTest::qWait(50);
    EXPECT_EQ(refreshed.size(), afterShow);

    // An exposure of the page does refresh it.
    page.update();
    EXPECT_TRUE(refreshed.wait(1000));
}

// The camera picture as the page shows it and as the result pictures hold it (the grab of its
// pane) against what the pane showed when it scaled the whole picture itself: smoothly for
// model 3, pixel by pixel for model 2, turned when the rotation is 180 degrees.
TEST_F(MainScreenTest, CameraPictureShowsAsTheWholePictureScaledIntoThePane) {
    auto frames = std::make_unique<SensorFrames>();
    uint32_t seed = 1;
    for (int model : {3, 2})
        for (int rotation : {0, 180}) {
            SCOPED_TRACE(::testing::Message() << "model " << model << " rotation " << rotation);
            const int w = model == 3 ? kModel3Width : kModel2Width;
            const int h = model == 3 ? kModel3Height : kModel2Height;
            frames->pictureWidth = w, frames->pictureHeight = h;
            for (int i = 0; i < w * h; ++i) {
                // A 32-bit linear congruential step, with wrap-around from unsigned arithmetic.
                // Its top four bits (0 to 15) add noise to a ramp of column / 5, and the sum is
                // truncated to 8 bits.
                seed = seed * 1664525u + 1013904223u;
                frames->rawPicture[i] = static_cast<uint8_t>((i % w) / 5 + (seed >> 28));
            }
            auto* display = reinterpret_cast<BgraPixel*>(frames->displayPicture.data());
            // Model 3 raw data is demosaiced to colour, while model 2 data is grey copied into all
            // three channels.
            if (model == 3)
                DemosaicToBgra(frames->rawPicture.data(), w, h, display);
            else
                GreyToBgra(frames->rawPicture.data(), w, h, display);
            InspectionArea area;  // (10, 10) .. (309, 229)
            // The outline is 2 pixels wide for model 3 and 1 for model 2.
            DrawAreaOutline(display, w, h, area, model == 3 ? 2 : 1, false);
            // Every cell is 40 except ten cells in row 12. Those rise from 59.5 to 59.95 in steps
            // of 0.05, all just below the 60 passed as the last argument.
            const int columns = model == 3 ? 80 : 64, rows = model == 3 ? 50 : 48;
            std::vector<float> levels(columns * rows, 40.0f);
            for (int c = 20; c < 30; ++c)
                levels[12 * columns + c] = 59.5f + 0.05f * (c - 20);
            ColourAcousticMap(display, w, h, model, levels.data(), columns, rows, 60.0f);
            DrawSpotMarker(display, w, h, model, 6, 7, SpotStyle::First);

            // The reference starts as the pane's empty colour, (26, 26, 26).
            QImage before(640, 480, QImage::Format_RGB32);
            before.fill(QColor(26, 26, 26));
            {
                // The QImage over the frame buffer does not own the bytes; copy() gives the
                // reference its own pixels.
                const QImage whole =
                    QImage(frames->displayPicture.data(), w, h, w * 4, QImage::Format_ARGB32)
                        .copy();
                QPainter painter(&before);
                painter.setRenderHint(QPainter::SmoothPixmapTransform, model == 3);
                // Model 3 is drawn into 640 by 400 with 40 empty rows above and below. Model 2
                // fills all 640 by 480. Mirroring both ways is the 180 degree turn.
                painter.drawImage(model == 3 ? QRect(0, 40, 640, 400) : QRect(0, 0, 640, 480),
                                  rotation == 180 ? whole.mirrored(true, true) : whole);
            }
            SensorSettings settings;
            settings.picture_rotation = rotation;
            page.Pipeline().ShowPicture(*frames, settings);
            settle();
            // Converted to RGB32 so both images have the same format, and the per-pixel comparison
            // sees only colour.
            const QImage shown = page.ViewPixels(0).convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(shown.size(), before.size());
            // The largest difference in any channel of any pixel between the page and the
            // reference.
            int worst = 0;
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x) {
                    const QRgb a = shown.pixel(x, y), b = before.pixel(x, y);
                    worst =
                        std::max({worst, std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                }
            // The smooth scaling rounds each block's mean down by up to 3; the doubling is exact.
            EXPECT_LE(worst, model == 3 ? 3 : 0);
            // The saved picture: both encoded as the result pictures are, then decoded.
            auto jpeg = [](const QImage& image) {
                QByteArray bytes;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                image.save(&buffer, "JPG");
                return QImage::fromData(bytes, "JPG").convertToFormat(QImage::Format_RGB32);
            };
            const QImage savedBefore = jpeg(before), savedNow = jpeg(shown);
            double squares = 0;
            int worstSaved = 0;
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x) {
                    const QRgb a = savedNow.pixel(x, y), b = savedBefore.pixel(x, y);
                    for (int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                        squares += d * d;
                        worstSaved = std::max(worstSaved, std::abs(d));
                    }
                }
            // PSNR is 10·log10(255² · N / sum of squared differences), with N = 640·480·3 samples.
            // Identical images would divide by zero, so they are reported as 99. The 40 dB bound
            // allows a mean squared error of at most about 6.5.
            const double psnr =
                squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * 640 * 480 * 3 / squares);
            std::cout << "[figure] model " << model << ", rotation " << rotation
                      << ": shown picture differs by at most " << worst << ", its JPEG by at most "
                      << worstSaved << " (PSNR " << psnr << " dB)\n";
            EXPECT_GE(psnr, 40.0);
            // The outline's corner stays whole and red where the operator saw it.
            const bool turned = rotation == 180;
            // For model 2 a 320 by 240 picture is doubled, so the area's corner (10, 10) shows at
            // (20, 20). After the half turn the same corner shows at (309, 229), doubled to (618,
            // 458).
            const QPoint corner = model == 3 ? (turned ? QPoint(634, 434) : QPoint(5, 45))
                                             : (turned ? QPoint(618, 458) : QPoint(20, 20));
            EXPECT_EQ(before.pixel(corner), qRgb(255, 0, 0));
            EXPECT_EQ(shown.pixel(corner), qRgb(255, 0, 0));
        }
}

// isVisibleTo(&page) works while the page is hidden, so the count reflects the layout rather than
// whether the window is shown.
int ShownDbLabels(CDlgMain& page) {
    int shown = 0;
    for (int i = 0; i < AxisLabelLayout::kDbLabels; ++i) {
        shown += page.AxisLabels().DbLabel(i)->isVisibleTo(&page);
    }
    return shown;
}

TEST_F(MainScreenTest, SpectrumPopupPlacesTheDbLabelsOfTheNewScale) {
    const struct {
        int index;
        int maxDb;
        int labels;
        const char* top;
    } cases[] = {{0, 30, 7, "30dB"}, {10, 130, 17, "130dB"}, {5, 80, 12, "80dB"}};
    for (const auto& c : cases) {
        dialogs.scriptLevelChoices({c.index});
        QTest::mouseClick(&page.SpectrumScaleButton(), Qt::LeftButton);
        EXPECT_EQ(page.Config().Spectrum_MAX_DB, c.maxDb);
        EXPECT_EQ(page.Graph()->Range().max, c.maxDb + 30);
        EXPECT_EQ(ShownDbLabels(page), c.labels) << c.maxDb;
        EXPECT_EQ(page.AxisLabels().DbLabel(c.labels - 1)->text(), QString::fromUtf8(c.top));
        // The top label sits on the graph's top grid line, the -30 dB one on the bottom edge.
        EXPECT_EQ(page.AxisLabels().DbLabel(0)->geometry(), QRect(685 - 31, 480 - 8, 25, 16));
    }
}

TEST_F(MainScreenTest, SpectrogramPopupRewritesTheColourScale) {
    // Index 9 picks 120 dB. The five colour labels then read quarters of it: 0, 30, 60, 90 and
    // 120.
    dialogs.scriptLevelChoices({9});
    QTest::mouseClick(&page.SpectrogramScaleButton(), Qt::LeftButton);
    EXPECT_EQ(page.Config().Spectrogram_MAX_DB, 120);
    const char* texts[] = {"0 dB", "30 dB", "60 dB", "90 dB", "120 dB"};
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(page.AxisLabels().ColourLabel(j)->text(), QString::fromUtf8(texts[j])) << j;
    }
    // The maximum at the top of the bar, 0 dB at its bottom.
    EXPECT_LT(page.AxisLabels().ColourLabel(4)->y(), page.AxisLabels().ColourLabel(0)->y());
}

TEST_F(MainScreenTest, GraphShowsTheLiveSpectrumAndTheRefreshClearsIt) {
    page.Config().Filter_Display = 0;
    // With the top at 80, a flat 65 dB row falls in the pale yellow band of the spectrogram.
    std::vector<float> loud(1024, 65.0f);
    page.Device()->graphCurves().SetCurve(1, loud.data());
    for (int i = 0; i < 171; ++i) {
        page.Device()->spectrogramQueue().PushRow(loud.data());
    }
    settle();
    // Counts pixels of the live curve's colour, (0, 255, 45), inside the spectrum plot: x 685 to
    // 1261, y 45 to 479.
    auto countLive = [](const QImage& image) {
        int live = 0;
        for (int x = 685; x < 685 + 577; ++x) {
            for (int y = 45; y < 45 + 435; ++y) {
                live += image.pixelColor(x, y) == QColor(0, 255, 45);
            }
        }
        return live;
    };
    QImage image = shot();
    EXPECT_GT(countLive(image), 500);
    // 65 dB with an 80 dB top is pale yellow, over the whole width inside the grey frame.
    EXPECT_EQ(at(image, 685 + 5, 555 + 200), QColor(255, 255, 207));
    EXPECT_EQ(at(image, 685 + 508, 555 + 200), QColor(255, 255, 207));
    // The spectrogram's grey frame stands at x 685 and x 1211. Pixels just inside both ends carry
    // the row colour, so rows span the whole width.
    EXPECT_EQ(at(image, 685, 555 + 200), QColor(160, 160, 160));
    EXPECT_EQ(at(image, 1211, 555 + 200), QColor(160, 160, 160));

    // The refresh after a paint of the page lays the labels out and clears the curves.
    QSignalSpy refreshed(&page, &CDlgMain::screenRefreshed);
    page.update();
    page.show();
    // Only the page's own paint runs the refresh, so the test waits for the signal before it
    // checks that the curve pixels are gone.
    ASSERT_TRUE(refreshed.wait(1000));
    image = shot();
    EXPECT_EQ(countLive(image), 0);

    // A run start blackens the spectrogram and empties the queue.
    page.Outputs().clearSpectrogram();
    // The screen image and the queue are cleared by separate calls; the checks below need both.
    page.clearHistoryQueues();
    settle();
    image = shot();
    EXPECT_EQ(at(image, 685 + 200, 555 + 200), QColor(0, 0, 0));
    EXPECT_EQ(page.Device()->spectrogramQueue().Count(), 0);
}

TEST_F(MainScreenTest, FrequencyLabelsFollowTheRangeAtTheRefresh) {
    const struct {
        int range;
        const char* first;
        const char* last;
    } cases[] = {{0, "0k", "24k"}, {1, "0k", "96k"}};
    for (const auto& c : cases) {
        // Range 0 labels the axis up to 24k and range 1 up to 96k. Labels 0 to 24 carry the axis,
        // and label 25 stays hidden.
        page.UpdateSensor([&](SensorSettings& s) { s.freq_range = c.range; });
        QSignalSpy refreshed(&page, &CDlgMain::screenRefreshed);
        page.show();
        // The labels are laid out at the refresh, so each range change is followed by a paint and
        // a wait for screenRefreshed.
        page.update();
        ASSERT_TRUE(refreshed.wait(1000));
        EXPECT_EQ(page.AxisLabels().SpectrumFrequencyLabel(0)->text(), QString::fromUtf8(c.first));
        EXPECT_EQ(page.AxisLabels().SpectrumFrequencyLabel(24)->text(), QString::fromUtf8(c.last));
        EXPECT_EQ(page.AxisLabels().SpectrogramFrequencyLabel(24)->text(),
                  QString::fromUtf8(c.last));
        EXPECT_FALSE(page.AxisLabels().SpectrumFrequencyLabel(25)->isVisibleTo(&page));
    }
}

// The whole inspection page as the station shows it, with Tahoma loaded as the station loads it:
// every dB label reads whole ("130dB", "-30dB"; with DejaVu Sans 7 of 17 were cut). The
// screenshot is kept for a person to look at.
TEST(InspectionPageScreenshotTest, EveryDbLabelIsWhole) {
    // The station fonts must be loaded before the page is built, so the labels measure and draw
    // with the font the station uses.
    ASSERT_TRUE(LoadStationFonts());
    ScopedUserSettings settings;
    RecordingDialogs dialogs;
    ConfigStore store;
    CDlgMain page{store};
    page.resize(1920, 1020);
    page.show();
    QCoreApplication::processEvents();
    const QImage shot = page.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The screenshot goes to the test binary folder when STATION_TEST_BINARY_DIR is set, and
    // otherwise to the system temp folder.
    const QString folder = qEnvironmentVariableIsSet("STATION_TEST_BINARY_DIR")
                               ? qEnvironmentVariable("STATION_TEST_BINARY_DIR")
                               : QDir::tempPath();
    const QString path = QDir(folder).filePath(QStringLiteral("inspection-page.png"));
    ASSERT_TRUE(shot.save(path));
    std::cout << "screenshot: " << path.toStdString() << std::endl;

    CAxisLabels& labels = page.AxisLabels();
    for (int i = 0; i < AxisLabelLayout::kDbLabels; ++i) {
        CLabel& label = *labels.DbLabel(i);
        ASSERT_TRUE(label.isVisible()) << i;
        // Label i reads 10·i − 30 dB: i = 0 gives "-30dB" and i = 16 gives "130dB".
        EXPECT_EQ(label.text(), QStringLiteral("%1dB").arg(10 * i - 30));
        // The text drawn unclipped on a wider strip of the label's colours...
        QImage wide(label.width() + 40, label.height(), QImage::Format_RGB32);
        wide.fill(label.BkColor());
        QPainter painter(&wide);
        painter.setFont(label.LabelFont());
        painter.setPen(label.TextColor());
        painter.drawText(label.contentsRect().adjusted(0, 0, 40, 0), int(label.alignment()),
                         label.text());
        painter.end();
        int last = -1;
        // Finds the rightmost column holding any pixel that differs from the background, that is,
        // where the drawn text ends.
        for (int x = 0; x < wide.width(); ++x) {
            for (int y = 0; y < wide.height(); ++y) {
                if (wide.pixel(x, y) != label.BkColor().rgb()) {
                    last = x;
                }
            }
        }
        // ...ends inside the box, and the page shows exactly those pixels there.
        EXPECT_LT(last, label.width()) << label.text().toStdString();
        const QRect box(label.mapTo(&page, QPoint(0, 0)), label.size());
        // The page's pixels in the label's box must equal the strip's left part. Together with the
        // bound above, this shows the page drew the whole text, unclipped.
        EXPECT_EQ(shot.copy(box), wide.copy(0, 0, label.width(), label.height()))
            << label.text().toStdString();
    }
}

}  // namespace
