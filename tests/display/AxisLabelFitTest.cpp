// The axis labels in the font their boxes were sized for: Tahoma from fonts-wine, as the station
// loads it. With the wider DejaVu Sans in its place 7 of the 17 dB labels read "130dl", "-30dE".
// Every check reads the label's own pixels against the same text drawn on a wider canvas.
#include "display/AxisLabels.h"
#include "display/FrequencyGraphRender.h"
#include "display/Label.h"
#include "display/StationFonts.h"

#include <QElapsedTimer>
#include <QFontInfo>
#include <QPainter>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <climits>

namespace {

// The columns of the label's rectangle (and beyond) where its text leaves ink, drawn as the label
// draws it but on a canvas 40 pixels wider.
struct Ink {
    int last = -1;  // rightmost inked column, -1 for none
    QImage wide;
};

Ink InkOf(const CLabel& label) {
    Ink ink;
    ink.wide = QImage(label.width() + 40, label.height(), QImage::Format_RGB32);
    ink.wide.fill(label.BkColor());
    QPainter painter(&ink.wide);
    painter.setFont(label.LabelFont());
    painter.setPen(label.TextColor());
    const QRect contents = label.contentsRect();
    painter.drawText(contents.adjusted(0, 0, 40, 0), int(label.alignment()), label.text());
    painter.end();
    const QRgb background = label.BkColor().rgb();
    for (int x = 0; x < ink.wide.width(); ++x) {
        for (int y = 0; y < ink.wide.height(); ++y) {
            if (ink.wide.pixel(x, y) != background) {
                ink.last = x;
                break;
            }
        }
    }
    return ink;
}

// Whole: no ink beyond the label's width, and the label shows exactly those pixels.
void ExpectWhole(CLabel& label, const char* set) {
    const Ink ink = InkOf(label);
    ASSERT_GE(ink.last, 0) << set << " '" << label.text().toStdString() << "' draws nothing";
    EXPECT_LT(ink.last, label.width()) << set << " '" << label.text().toStdString() << "' needs "
                                       << ink.last + 1 << " pixels, its box has " << label.width();
    const QImage shown = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, ink.wide.copy(0, 0, label.width(), label.height()))
        << set << " '" << label.text().toStdString() << "'";
}

class AxisLabelFitTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { tahoma = LoadStationFonts(); }
    static inline bool tahoma = false;
};

TEST_F(AxisLabelFitTest, TheStationLoadsTahomaFromFontsWine) {
    ASSERT_TRUE(tahoma) << "fonts-wine is a dependency of the package and of scripts/packages";
    QWidget page;
    CAxisLabels labels(&page, {});
    EXPECT_EQ(QFontInfo(labels.DbLabel(0)->LabelFont()).family(), "Tahoma");
}

TEST_F(AxisLabelFitTest, EveryLabelTextFitsItsBox) {
    ASSERT_TRUE(tahoma);
    QWidget page;
    page.resize(1920, 1020);
    CAxisLabels labels(&page, {});
    labels.LayoutAxisLabels(130);
    for (int i = 0; i < AxisLabelLayout::kDbLabels; ++i) {
        ExpectWhole(*labels.DbLabel(i), "dB");
    }
    for (int i = 0; i < AxisLabelLayout::kTimeLabels; ++i) {
        ExpectWhole(*labels.TimeLabel(i), "time");
    }
    // Both ranges' texts; the 26th label of each set is never shown.
    for (int range : {0, 1}) {
        labels.SetFrequencyTexts(range);
        for (int i = 0; i < AxisLabelLayout::kFrequencyLabels - 1; ++i) {
            ExpectWhole(*labels.SpectrumFrequencyLabel(i), "spectrum frequency");
            ExpectWhole(*labels.SpectrogramFrequencyLabel(i), "spectrogram frequency");
        }
    }
    // Every colour scale the level popup can set.
    for (int top = 30; top <= 130; top += 10) {
        labels.SetColourScaleTexts(top);
        for (int j = 0; j < AxisLabelLayout::kColourLabels; ++j) {
            ExpectWhole(*labels.ColourLabel(j), "colour scale");
        }
    }
}

// The check itself sees the fault: in the font the station used to put in Tahoma's place, the
// same boxes cut seven of the dB labels.
TEST_F(AxisLabelFitTest, InDejaVuSansTheDbLabelsAreCut) {
    QWidget page;
    page.resize(1920, 1020);
    CAxisLabels labels(&page, {});
    labels.LayoutAxisLabels(130);
    QStringList cut;
    for (int i = 0; i < AxisLabelLayout::kDbLabels; ++i) {
        CLabel& label = *labels.DbLabel(i);
        label.SetFontName(QStringLiteral("DejaVu Sans"));
        if (InkOf(label).last >= label.width()) {
            cut << label.text();
        }
    }
    EXPECT_EQ(cut.size(), 7) << cut.join(' ').toStdString();
    EXPECT_TRUE(cut.contains("130dB") && cut.contains("-30dB")) << cut.join(' ').toStdString();
}

// A scale from an unchecked setting drew a grid line per 10 dB: 100000000 kept the UI thread for
// seconds. The lines are bounded by the rows there are.
TEST(GraphScaleTest, AHugeScaleStillPaintsAtOnce) {
    QImage image;
    CurveSnapshot curves;
    GraphSettings settings;
    settings.spectrumMaxDb = 100000000;
    QElapsedTimer timer;
    timer.start();
    DrawSpectrum(image, curves, settings, DbRange{0, 100000030});
    EXPECT_LT(timer.elapsed(), 500);
    settings.spectrumMaxDb = INT_MAX;  // "+ 30" overflowed here
    DrawSpectrum(image, curves, settings, DbRange{0, 160});
    EXPECT_EQ(image.size(), QSize(graph::kSpectrumWidth, graph::kSpectrumHeight));
}

}  // namespace
