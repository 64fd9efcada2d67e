/*
 * Checks the main window's pure rule functions without a window: the page-switch planner, the key
 * classifier and the title formatter. PlanPageSwitch is driven by a table of cases, each giving
 * the requested page, the shown page, the inspection state and the Setup sub-page, with every
 * field of the plan it must return. The key and title checks are plain assertions on single calls.
 */
#include "inspection/InspectionState.h"
#include "station/MainKeyFilter.h"
#include "station/PageSwitch.h"
#include "station/SystemDlg.h"

#include <gtest/gtest.h>

namespace {

// The cases use -1 for newState where the plan sets no new inspection state: on a refusal, at the
// start-up selection, and when a run is under way.
struct SwitchCase {
    const char* name;
    int requested, shown, state, setupSubPage;
    bool refused;
    int newState, shownAfter;
    bool save, restore, screenRefresh, setupRefresh;
    // gtest calls PrintTo for a parameter, so a failure names the case instead of dumping its
    // bytes.
    friend void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }
};

class PageSwitchTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(PageSwitchTest, PlanMatchesTheRules) {
    const SwitchCase& c = GetParam();
    const PageSwitchPlan plan = PlanPageSwitch(c.requested, c.shown, c.state, c.setupSubPage);
    EXPECT_EQ(plan.refused, c.refused);
    EXPECT_EQ(plan.newInspectionState, c.newState);
    EXPECT_EQ(plan.shownPage, c.shownAfter);
    EXPECT_EQ(plan.saveLiveArea, c.save);
    EXPECT_EQ(plan.restoreLiveArea, c.restore);
    EXPECT_EQ(plan.startScreenRefresh, c.screenRefresh);
    EXPECT_EQ(plan.startSetupRefresh, c.setupRefresh);
}

// SetupFromIdle, for example: page 1 is requested while page 0 shows and the station is idle. It
// is not refused, the state becomes kInspectionSetupShown, page 1 shows, the live area is saved
// and the Setup refresh starts. The two Back cases differ only in the sub-page: from sub-page 0
// the live area is restored, from sub-page 1 it is not.
INSTANTIATE_TEST_SUITE_P(
    Rules, PageSwitchTest,
    ::testing::Values(SwitchCase{"SetupRefusedWhileRunning", 1, 0, kInspectionRunning, 0, true, -1,
                                 0, false, false, false, false},
                      SwitchCase{"SetupFromIdle", 1, 0, kInspectionIdle, 0, false,
                                 kInspectionSetupShown, 1, true, false, false, true},
                      SwitchCase{"SetupWhileFinishing", 1, 0, kInspectionFinishing, 0, false,
                                 kInspectionSetupShown, 1, true, false, false, true},
                      SwitchCase{"BackFromSensorPage", 0, 1, kInspectionSetupShown, 0, false,
                                 kInspectionReady, 0, false, true, true, false},
                      SwitchCase{"BackFromSystemPage", 0, 1, kInspectionSetupShown, 1, false,
                                 kInspectionReady, 0, false, false, true, false},
                      SwitchCase{"StartUpSelection", 0, 0, kInspectionIdle, 0, false, -1, 0, false,
                                 false, false, false},
                      // A remote start began a run while Setup was shown: the run goes on.
                      SwitchCase{"BackFromSetupDuringARun", 0, 1, kInspectionRunning, 0, false, -1,
                                 0, false, true, true, false}));

TEST(MainKeyFilterTest, ClassifiesTheFilteredKeys) {
    const auto alt = Qt::AltModifier;
    const auto none = Qt::NoModifier;
    // Return, Enter and Escape are swallowed whatever the third argument is. Alt+F12 instead
    // depends on it: 0 opens the sensor settings and 1 gives the Setup caution.
    EXPECT_EQ(ClassifyMainKey(Qt::Key_F4, alt, 0), MainKeyAction::Swallow);
    EXPECT_EQ(ClassifyMainKey(Qt::Key_F4, none, 0), MainKeyAction::Pass);
    EXPECT_EQ(ClassifyMainKey(Qt::Key_Return, none, 0), MainKeyAction::Swallow);
    EXPECT_EQ(ClassifyMainKey(Qt::Key_Enter, none, 1), MainKeyAction::Swallow);
    EXPECT_EQ(ClassifyMainKey(Qt::Key_Escape, none, 0), MainKeyAction::Swallow);
    EXPECT_EQ(ClassifyMainKey(Qt::Key_F12, alt, 0), MainKeyAction::OpenSensorSettings);
    EXPECT_EQ(ClassifyMainKey(Qt::Key_F12, alt, 1), MainKeyAction::SetupCaution);
    EXPECT_EQ(ClassifyMainKey(Qt::Key_F12, none, 0), MainKeyAction::Pass);
    EXPECT_EQ(ClassifyMainKey(Qt::Key_A, none, 0), MainKeyAction::Pass);
}

TEST(TitleTest, DebugFlagAddsTheMark) {
    const QString title = QString::fromUtf8("2채널 음향검사기");
    EXPECT_EQ(CSystemDlg::FormatTitle(title, 0),
              QString::fromUtf8(" 2채널 음향검사기 (Ver 2.98d)"));
    EXPECT_EQ(CSystemDlg::FormatTitle(title, 1),
              QString::fromUtf8(" 2채널 음향검사기 (Ver 2.98d/D)"));
    // Only a flag of 1 adds "/D"; 2 formats like 0. Every title also gets a leading space.
    EXPECT_EQ(CSystemDlg::FormatTitle("T", 2), " T (Ver 2.98d)");
}

}  // namespace
