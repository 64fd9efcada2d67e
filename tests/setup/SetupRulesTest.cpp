// The rules of the setup pages without a window: the sensor settings save's checks in their order
// and the settings password of the day, the system page's checks.
#include "setup/InspectionAreaSliders.h"
#include "setup/SensorSettingsRules.h"
#include "setup/SettingsGate.h"
#include "setup/SettingsPassword.h"
#include "setup/SystemPageGate.h"
#include "setup/SystemSettingsRules.h"
#include "setup/UnchangedRows.h"
#include "storage/DbRow.h"
#include "storage/SensorColumns.h"
#include "storage/SensorTable.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <climits>

#include <functional>

namespace {

// Builds a set of values that passes every check, as the "valid" case asserts. Each case below
// changes one or two fields of a fresh copy, so the failure it expects comes from exactly those
// fields. All five filters copy the main band (5000 to 8000), so moving any filter edge by 1 Hz
// leaves the main band. The index fields use -1 for "nothing selected" (see the last six cases),
// and any index shown here, including 99, is accepted.
SensorSettingsValues Valid() {
    SensorSettingsValues v;
    v.freq_range = 0;
    v.freq_max = 8000;
    v.freq_min = 5000;
    v.distance = 1000;
    v.acoustic_level = 30;
    for (auto& filter : v.filters) {
        filter = {8000, 5000, 40};
    }
    v.initial_exception_index = 0;
    v.focus_time_index = 99;
    v.focus_option_index = 2;
    v.block_gain_index = 0;
    v.beamforming_index = 0;
    v.beamforming_count_index = 0;
    return v;
}

}  // namespace

TEST(SensorSettingsRulesTest, FirstFailingCheckGivesItsTitleAndText) {
    // A null caption means the values must be accepted, and text is then ignored. Otherwise both
    // the caption and the text of the first failing check must match exactly.
    struct Case {
        const char* what;
        std::function<void(SensorSettingsValues&)> change;
        const char* caption;  // nullptr: accepted
        const char* text;
    };
    // The first five cases show that the upper limit for freq_max depends on freq_range. Range 0
    // allows up to 24000 (24000 passes, 24001 fails). Range 1 allows up to 90000, so 24001 passes
    // and 90001 fails.
    const Case cases[] = {
        {"valid", [](auto&) {}, nullptr, nullptr},
        {"24001 in 25Khz", [](auto& v) { v.freq_max = 24001; }, "최대 주파수 설정",
         "Frequency Max값은 24000Hz를 초과할 수 없습니다."},
        {"24000 in 25Khz", [](auto& v) { v.freq_max = 24000; }, nullptr, nullptr},
        {"24001 in 100Khz",
         [](auto& v) {
             // Range 1 raises the limit, so the same 24001 that failed under range 0 is accepted
             // here.
             v.freq_range = 1;
             v.freq_max = 24001;
         },
         nullptr, nullptr},
        {"90001 in 100Khz",
         [](auto& v) {
             v.freq_range = 1;
             v.freq_max = 90001;
         },
         "최대 주파수 설정", "Frequency Max값은 90000Hz를 초과할 수 없습니다."},
        {"minimum 99", [](auto& v) { v.freq_min = 99; }, "최소 주파수 설정",
         "Frequency Min값은 100Hz보다 같거나 커야 합니다."},
        {"minimum equals maximum", [](auto& v) { v.freq_min = 8000; }, "주파수 설정",
         "Frequency Max값은 Frequency Min보다 커야 합니다."},
        {"distance 99", [](auto& v) { v.distance = 99; }, "Distance 범위 설정",
         "Distance 범위는 100mm ~ 3500mm 입니다."},
        {"distance 3501", [](auto& v) { v.distance = 3501; }, "Distance 범위 설정",
         "Distance 범위는 100mm ~ 3500mm 입니다."},
        {"distance 100", [](auto& v) { v.distance = 100; }, nullptr, nullptr},
        {"distance 3500", [](auto& v) { v.distance = 3500; }, nullptr, nullptr},
        {"acoustic 9", [](auto& v) { v.acoustic_level = 9; }, "Acoustic 레벨",
         "Acoustic 레벨값의 범위는 10dB~ 100dB입니다."},
        {"filter 3 above the maximum", [](auto& v) { v.filters[2].freq_max = 8001; },
         "Frequency Filter 설정", "Frequency Filter #3의 Max값은 8000Hz를 초과할 수 없습니다."},
        {"filter 1 below the minimum", [](auto& v) { v.filters[0].freq_min = 4999; },
         "Frequency Filter 설정", "Frequency Filter #1의 Min값은 5000보다 같거나 커야 합니다."},
        {"filter 2 min = max = 3000 after filter 1 passed",
         [](auto& v) {
             // Lowering the main minimum to 1000 keeps filter 1 (5000 to 8000) inside the main
             // band, and 3000 also lies within 1000 to 8000. That leaves filter 2's equal minimum
             // and maximum as the only failure. So a filter's maximum must be strictly greater
             // than its minimum, just as for the main band.
             v.freq_min = 1000;
             v.filters[1] = {3000, 3000, 40};
         },
         "Frequency Filter 설정", "Frequency Filter #2의 Max값은 Frequency Min보다 커야 합니다."},
        {"filter 1's alarm level is checked before filter 2's band",
         [](auto& v) {
             // Both filter 1's level (4) and filter 2's maximum (9000) are out of range, and the
             // report names filter 1's level. This shows that every check of one filter runs
             // before any check of the next filter, rather than one kind of check across all
             // filters at a time.
             v.filters[0].level = 4;
             v.filters[1].freq_max = 9000;
         },
         "Frequency Filter 설정", "Frequency Filter #1의 Alram Level 범위는 5dB ~ 100dB 입니다."},
        {"alarm 101", [](auto& v) { v.filters[4].level = 101; }, "Frequency Filter 설정",
         "Frequency Filter #5의 Alram Level 범위는 5dB ~ 100dB 입니다."},
        {"alarm 5 and 100",
         [](auto& v) {
             // The alarm level range is inclusive at both ends, 5 and 100.
             v.filters[0].level = 5;
             v.filters[1].level = 100;
         },
         nullptr, nullptr},
        {"no initial exception time", [](auto& v) { v.initial_exception_index = -1; }, "제품설정",
         "초기 집중검사 예외 시간을 선택해 주세요"},
        {"no focus time", [](auto& v) { v.focus_time_index = -1; }, "제품설정",
         "집중검사 시간을 선택해 주세요"},
        {"no focus option", [](auto& v) { v.focus_option_index = -1; }, "제품설정",
         "집중검사 옵션을 선택해 주세요"},
        {"no block gain", [](auto& v) { v.block_gain_index = -1; }, "제품설정",
         "Block Gain 옵션을 선택해 주세요"},
        {"no beamforming", [](auto& v) { v.beamforming_index = -1; }, "Beamforing",
         "Beamforing Filter 옵션을 선택해 주세요"},
        {"no beamforming count", [](auto& v) { v.beamforming_count_index = -1; }, "Beamforing",
         "Beamforing Count 옵션을 선택해 주세요"},
    };
    // Each case starts from a fresh Valid() copy, so no change carries over to later cases.
    // SCOPED_TRACE adds the case name to any failure reported inside the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SensorSettingsValues values = Valid();
        c.change(values);
        const std::optional<RuleFailure> failure = CheckSensorSettings(values);
        if (c.caption == nullptr) {
            // gtest evaluates the streamed message only when the expectation fails, which is when
            // failure holds a value. The dereference therefore never happens on an empty optional.
            EXPECT_FALSE(failure) << failure->text.toStdString();
            continue;
        }
        // ASSERT is used because the next two lines dereference failure. On failure it returns
        // from the whole test, so the remaining cases are skipped.
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(failure->text, QString::fromUtf8(c.text));
    }
}

// The password is a fixed lowercase word followed by the two-digit month and the two-digit day of
// the given date. The year is never part of it.
TEST(SettingsPasswordTest, TheWordAndTheDateOfTheDayExactly) {
    const QDate day(2026, 12, 11);
    EXPECT_EQ(SettingsPassword(day), QStringLiteral("tonewise1211"));
    // Month and day are zero-padded. 5 January gives "0105", not "15".
    EXPECT_EQ(SettingsPassword(QDate(2027, 1, 5)), QStringLiteral("tonewise0105"));
    EXPECT_TRUE(SettingsPasswordAccepted(QStringLiteral("tonewise1211"), day));
    // Refused entries, in order: a different letter case, a trailing space (no trimming), a
    // missing digit, the day and month swapped, and the empty string. So the match is exact and
    // case-sensitive.
    const char* refused[] = {"TONEWISE1211", "Tonewise1211", "tonewise1211 ",
                             "tonewise121",  "tonewise1112", ""};
    for (const char* entered : refused) {
        EXPECT_FALSE(SettingsPasswordAccepted(QString::fromLatin1(entered), day)) << entered;
    }
    // The day field turns at midnight, the month field at the turn of a month.
    EXPECT_FALSE(SettingsPasswordAccepted(QStringLiteral("tonewise1211"), QDate(2026, 12, 12)));
    // The last day of one month and the first day of the next give different month fields: 1130,
    // then 1201.
    EXPECT_EQ(SettingsPassword(QDate(2026, 11, 30)), QStringLiteral("tonewise1130"));
    EXPECT_EQ(SettingsPassword(QDate(2026, 12, 1)), QStringLiteral("tonewise1201"));
    // An invalid QDate does not accept the password of 11 December.
    EXPECT_FALSE(SettingsPasswordAccepted(QStringLiteral("tonewise1211"), QDate()));
}

// Each value is the address, pan speed and tilt speed, in that order. Each field is checked on its
// own, so one set of values can collect up to three failures. They always come in the order
// address, pan, tilt. The address range is 1 to 10 and both speed ranges are 10 to 100, all
// inclusive, as the {10, 10, 100} case shows.
TEST(SystemSettingsRulesTest, HeadSettingsAreCheckedEachOnItsOwn) {
    struct Case {
        PanTiltSettingValues values;
        bool address, pan, tilt;
        std::vector<const char*> texts;
    };
    const Case cases[] = {
        {{0, 50, 50}, false, true, true, {"Pan/Tilt Address(0) Error : Addrsss 범위 '1 ~ 10'"}},
        {{11, 50, 50}, false, true, true, {"Pan/Tilt Address(11) Error : Addrsss 범위 '1 ~ 10'"}},
        {{10, 10, 100}, true, true, true, {}},
        {{1, 9, 40}, true, false, true, {"Pan Speed(9) Error : 범위 '10 ~ 100'"}},
        {{1, 101, 40}, true, false, true, {"Pan Speed(101) Error : 범위 '10 ~ 100'"}},
        {{-3, 101, 5},
         false,
         false,
         false,
         {"Pan/Tilt Address(-3) Error : Addrsss 범위 '1 ~ 10'",
          "Pan Speed(101) Error : 범위 '10 ~ 100'", "Tilt Speed(5) Error : 범위 '10 ~ 100'"}},
    };
    for (const Case& c : cases) {
        const PanTiltSettingChecks checks = CheckPanTiltSettings(c.values);
        EXPECT_EQ(checks.addressAccepted, c.address);
        EXPECT_EQ(checks.panSpeedAccepted, c.pan);
        EXPECT_EQ(checks.tiltSpeedAccepted, c.tilt);
        // The sizes are asserted first so that failures[i] below is always in range.
        ASSERT_EQ(checks.failures.size(), c.texts.size());
        for (std::size_t i = 0; i < c.texts.size(); ++i) {
            EXPECT_EQ(checks.failures[i].text, QString::fromUtf8(c.texts[i]));
        }
    }
    // Each field has its own caption. The caption carries the field name, and the text carries the
    // value that was entered.
    EXPECT_EQ(CheckPanTiltSettings({0, 50, 50}).failures[0].caption,
              QStringLiteral("[ERROR]Pan/Tilt Address(Default : 0x01)"));
    EXPECT_EQ(CheckPanTiltSettings({1, 9, 50}).failures[0].caption,
              QStringLiteral("[ERROR]Pan Speed"));
}

// Pan accepts 0 to 360. A lone tilt command accepts two bands, 0 to 90 and 320 to 360. Every bound
// is inclusive.
TEST(SystemSettingsRulesTest, PositionCommandsAndTheirRanges) {
    const RuleFailure pan{QStringLiteral("Pan 모터 설정"),
                          QStringLiteral("Pan 모터 범위는 0° ~ 360°입니다.")};
    const RuleFailure tilt{QStringLiteral("Tilt 모터 설정"),
                           QStringLiteral("Tilt 모터 범위는 0° ~ 90°, 320° ~ 360°입니다.")};
    EXPECT_EQ(CheckSetPan(361), pan);
    EXPECT_FALSE(CheckSetPan(360));
    EXPECT_FALSE(CheckSetPan(0));
    for (const int accepted : {0, 90, 320, 330, 360}) {
        EXPECT_FALSE(CheckSetTilt(accepted)) << accepted;
    }
    for (const int refused : {91, 319, 361}) {
        EXPECT_EQ(CheckSetTilt(refused), tilt) << refused;
    }
    // "Set Pan/Tilt" knows only the upper tilt range: 330 is refused there.
    EXPECT_EQ(CheckSetPanTilt(100, 330), tilt);
    // Both values fail here (361 for pan, 330 for tilt), and the pan failure is reported, so pan
    // is checked before tilt.
    EXPECT_EQ(CheckSetPanTilt(361, 330), pan);
    EXPECT_FALSE(CheckSetPanTilt(360, 90));
    // The edits are read as unsigned 16-bit numbers: "-1" is 65535 and out of range.
    EXPECT_EQ(PositionFromEdit(QStringLiteral("-1")), 65535);
    EXPECT_EQ(CheckSetPan(PositionFromEdit(QStringLiteral("-1"))), pan);
    // Leading spaces are skipped and trailing non-digits are dropped, so " 45deg" reads as 45.
    EXPECT_EQ(PositionFromEdit(QStringLiteral(" 45deg")), 45);
    // The unsigned 16-bit reading wraps. 65896 minus 65536 is 360, which then passes the pan
    // check.
    EXPECT_EQ(PositionFromEdit(QStringLiteral("65896")), 360);
    // Text with no digits reads as 0.
    EXPECT_EQ(DecimalFromEdit(QStringLiteral("abc")), 0);
    // Unlike PositionFromEdit, DecimalFromEdit does not wrap. A number too large for int is
    // clamped to INT_MAX.
    EXPECT_EQ(DecimalFromEdit(QStringLiteral("99999999999")), INT_MAX);
}

TEST(SystemSettingsRulesTest, ServerFieldsAndTheBottomSave) {
    const auto web =
        CheckServerFields(DatabaseServer::Web, QStringLiteral(" 0.0.0.0 "), QStringLiteral("7391"));
    ASSERT_TRUE(web);
    EXPECT_EQ(*web, (RuleFailure{QStringLiteral("Vorn DB Server IP"),
                                 QStringLiteral("IP를 입력해 주세요")}));
    const auto bridge =
        CheckServerFields(DatabaseServer::Bridge, QStringLiteral("10.0.0.5"), QStringLiteral("  "));
    ASSERT_TRUE(bridge);
    EXPECT_EQ(*bridge, (RuleFailure{QStringLiteral("Bridge DB Server PW"),
                                    QStringLiteral("PW를 입력해 주세요")}));
    // A valid host with any non-empty password, here "x", is accepted.
    EXPECT_FALSE(
        CheckServerFields(DatabaseServer::Web, QStringLiteral("10.0.0.5"), QStringLiteral("x")));

    // The title is checked before the folder, and a title of only whitespace (space and tab)
    // counts as empty.
    EXPECT_EQ(CheckSystemSave(QStringLiteral(" \t"), QStringLiteral("/data"))->text,
              QStringLiteral("음향검사기 타이틀를 입력하세요."));
    EXPECT_EQ(CheckSystemSave(QStringLiteral("A"), QStringLiteral(" "))->text,
              QStringLiteral("저장폴더를 설정해 주세요."));
    // A null folder string fails the same way as a blank one. The title failure in the next test
    // carries this same folder caption, so both checks share one caption.
    EXPECT_EQ(CheckSystemSave(QStringLiteral("A"), QString())->caption,
              QStringLiteral("저장폴더 설정"));
    EXPECT_FALSE(CheckSystemSave(QStringLiteral("A"), QStringLiteral("/data")));
}

// Every address the page takes over is checked, on "서버 체크" and on the bottom "저장": the old
// page stored any text, and an empty database host reached this machine's own server.
TEST(SystemSettingsRulesTest, EveryAddressIsCheckedBeforeItIsTakenOver) {
    // A set of values that passes every check. The web database host may be a host name, while the
    // control and streaming servers must be IP literals (see the control host-name case).
    const SystemSaveValues good{"검사기 1호", "/data",    "db.plant.local",
                                "10.0.0.5",   "10.0.0.6", "10.0.0.7"};
    EXPECT_FALSE(CheckSystemSaveValues(good));
    struct Case {
        const char* name;
        std::function<void(SystemSaveValues&)> change;
        RuleFailure failure;
    };
    // Each case changes a copy of good, and the first failure must match caption and text exactly.
    // In "empty title first" the web host is also cleared, but the title failure wins, so the
    // title is checked before the server addresses.
    const Case cases[] = {
        {"empty title first",
         [](SystemSaveValues& v) {
             v.title = " ";
             v.webHost.clear();
         },
         {"저장폴더 설정", "음향검사기 타이틀를 입력하세요."}},
        {"title code page 949 cannot hold",
         [](SystemSaveValues& v) { v.title = "검사기 😀"; },
         {"저장폴더 설정",
          "'음향검사기 타이틀'에 코드 페이지 949(EUC-KR)로 저장할 수 없는 문자가 "
          "있습니다: '😀'(U+1F600)"}},
        {"folder too long",
         [](SystemSaveValues& v) { v.folder = "/" + QString(255, u'd'); },
         {"저장폴더 설정", "'저장폴더'은(는) 255자까지 입력할 수 있습니다 (입력 256자)."}},
        {"empty web host",
         [](SystemSaveValues& v) { v.webHost = ""; },
         {"Vorn DB Server IP", "IP를 입력해 주세요"}},
        {"bridge 0.0.0.0",
         [](SystemSaveValues& v) { v.bridgeHost = "0.0.0.0"; },
         {"Bridge DB Server IP", "IP를 입력해 주세요"}},
        {"bridge not a name",
         [](SystemSaveValues& v) { v.bridgeHost = "db server"; },
         {"Bridge DB Server IP", "'db server'은(는) IP 주소나 호스트 이름이 아닙니다."}},
        {"control host name",
         [](SystemSaveValues& v) { v.controlServer = "control.local"; },
         {"Web Control Server", "'control.local'은(는) IP 주소가 아닙니다 (예: 192.168.0.10)."}},
        {"streaming empty",
         [](SystemSaveValues& v) { v.streamingServer = " "; },
         {"Vorn Streming Server", "IP를 입력해 주세요"}},
        {"streaming 300",
         [](SystemSaveValues& v) { v.streamingServer = "10.0.0.300"; },
         {"Vorn Streming Server", "'10.0.0.300'은(는) IP 주소가 아닙니다 (예: 192.168.0.10)."}},
    };
    for (const Case& c : cases) {
        SystemSaveValues values = good;
        c.change(values);
        const auto failure = CheckSystemSaveValues(values);
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(*failure, c.failure) << c.name;
    }
    // "db..x" has an empty label between the dots, so it is neither an IP address nor a host name.
    EXPECT_EQ(
        *CheckServerFields(DatabaseServer::Web, "db..x", "7391"),
        (RuleFailure{"Vorn DB Server IP", "'db..x'은(는) IP 주소나 호스트 이름이 아닙니다."}));
    // Surrounding spaces are trimmed, and "localhost" is accepted as a host name.
    EXPECT_FALSE(CheckServerFields(DatabaseServer::Web, " localhost ", "7391"));
    // An empty control server address gets the same "enter IP" text as the database hosts, under
    // the control server's caption.
    EXPECT_EQ(*CheckLinkServerAddress(LinkServer::Control, ""),
              (RuleFailure{"Web Control Server", "IP를 입력해 주세요"}));
    EXPECT_FALSE(CheckLinkServerAddress(LinkServer::Streaming, " 127.0.0.1 "));
}

// UnchangedRowsText returns a message only when a statement was applied and matched no row. The
// message names each database that found no row.
TEST(UnchangedRowsTest, ASaveThatFoundNoRowNamesTheDatabases) {
    DualWriteOutcome outcome;
    // Connected, both statements applied, and one row in each database: nothing to report.
    outcome.connected = outcome.webApplied = outcome.bridgeApplied = true;
    outcome.webRows = outcome.bridgeRows = 1;
    EXPECT_FALSE(UnchangedRowsText("x", outcome));
    // With the Bridge row count at 0, the message starts with the label passed in and names only
    // Bridge.
    outcome.bridgeRows = 0;
    EXPECT_EQ(*UnchangedRowsText("'P' Bottom 센서정보 저장", outcome),
              "'P' Bottom 센서정보 저장: 변경된 데이터가 없습니다 (Bridge 데이터베이스에 해당 행이 "
              "없습니다).");
    // When both databases find no row, both are named, Web first.
    outcome.webRows = 0;
    EXPECT_TRUE(UnchangedRowsText("x", outcome)->contains("(Web, Bridge 데이터베이스"));
    // A statement the server refused was reported already; it is not "unchanged".
    outcome.webApplied = outcome.bridgeApplied = false;
    // Neither statement was applied, so the -1 counts do not count as "no row found" and no
    // message is produced.
    outcome.webRows = outcome.bridgeRows = -1;
    EXPECT_FALSE(UnchangedRowsText("x", outcome));
}

namespace {

// The page and its dialogs as the gate meets them; every call is noted in order.
class FakeGateHost : public SettingsGateHost {
  public:
    // The gate reads running both before and after the password dialog, so changing it inside
    // askPassword exercises the second read.
    bool inspectionRunning() const override { return running; }
    void showMessage(const QString& caption, const QString& text) override {
        calls << QStringLiteral("message %1 %2").arg(caption, text);
    }
    std::optional<QString> askPassword() override {
        calls << QStringLiteral("password");
        // Once a run has started it stays set. runStartsMeanwhile only switches running on, never
        // off.
        running = running || runStartsMeanwhile;
        return typed;
    }
    // Matches 11 December, so the password ending in 1211 is the right one unless a test changes
    // today.
    QDate localDate() const override { return today; }
    // The fixed product name lets the expected calls show which product the settings dialog is
    // opened with.
    QString currentProduct() const override { return QStringLiteral("DEMO-A1"); }
    void prepareForSettings() override { calls << QStringLiteral("prepare"); }
    std::optional<QString> showSensorSettings(const QString& product) override {
        calls << QStringLiteral("settings %1").arg(product);
        // A null chosen stands for the dialog closing without OK.
        return chosen;
    }
    void selectProduct(const QString& product) override {
        calls << QStringLiteral("select %1").arg(product);
    }
    void restartStatusTimer() override { calls << QStringLiteral("status timer"); }

    bool running = false;
    bool runStartsMeanwhile = false;  // the control server starts a run under the password dialog
    std::optional<QString> typed;
    std::optional<QString> chosen;
    QDate today{2026, 12, 11};
    QStringList calls;
};

}  // namespace

// With a run going, the gate refuses before asking for the password. After the password, it checks
// for a run again before taking any other step. A cancelled dialog produces no message. After a
// correct password the order is: prepare, open settings with the current product, select a
// product, restart the status timer. If the dialog closes without OK, the current product is
// selected again. Both of these endings report SettingsClosed.
TEST(SettingsGateTest, StepsInTheirOrderAndWhereEachWayEnds) {
    struct Case {
        const char* what;
        bool running;
        bool runStartsMeanwhile;
        std::optional<QString> typed;
        std::optional<QString> chosen;
        SettingsGateResult result;
        QStringList calls;
    };
    const Case cases[] = {
        {"during a run, without asking",
         true,
         false,
         QStringLiteral("tonewise1211"),
         std::nullopt,
         SettingsGateResult::RefusedDuringRun,
         {QStringLiteral("message [검사중] 제품검사중에는 설정을 할 수 없습니다.")}},
        {"a run started while the password was typed",
         false,
         true,
         QStringLiteral("tonewise1211"),
         std::nullopt,
         SettingsGateResult::RefusedDuringRun,
         {QStringLiteral("password"),
          QStringLiteral("message [검사중] 제품검사중에는 설정을 할 수 없습니다.")}},
        {"cancelled silently",
         false,
         false,
         std::nullopt,
         std::nullopt,
         SettingsGateResult::Cancelled,
         {QStringLiteral("password")}},
        {"upper case refused",
         false,
         false,
         QStringLiteral("TONEWISE1211"),
         std::nullopt,
         SettingsGateResult::WrongPassword,
         {QStringLiteral("password"),
          QStringLiteral("message [ERROR] 비밀번호가 틀렸습니다..!!!")}},
        {"OK with another product",
         false,
         false,
         QStringLiteral("tonewise1211"),
         QStringLiteral("엔진-B2"),
         SettingsGateResult::SettingsClosed,
         {QStringLiteral("password"), QStringLiteral("prepare"), QStringLiteral("settings DEMO-A1"),
          QStringLiteral("select 엔진-B2"), QStringLiteral("status timer")}},
        {"closed without OK",
         false,
         false,
         QStringLiteral("tonewise1211"),
         std::nullopt,
         SettingsGateResult::SettingsClosed,
         {QStringLiteral("password"), QStringLiteral("prepare"), QStringLiteral("settings DEMO-A1"),
          QStringLiteral("select DEMO-A1"), QStringLiteral("status timer")}},
    };
    // A fresh host per case keeps every call list separate.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeGateHost host;
        host.running = c.running;
        host.runStartsMeanwhile = c.runStartsMeanwhile;
        host.typed = c.typed;
        host.chosen = c.chosen;
        EXPECT_EQ(RunSettingsGate(host), c.result);
        EXPECT_EQ(host.calls, c.calls);
    }
    // Yesterday's password is refused today.
    FakeGateHost host;
    host.typed = QStringLiteral("tonewise1210");
    // running is false and the date is 11 December by default, so only the day in the password
    // differs from the accepted one.
    EXPECT_EQ(RunSettingsGate(host), SettingsGateResult::WrongPassword);
}

// The inspection-area page: sliders, device area, value fields and the stored row.
namespace area_sliders {

// The arguments come in the order top, bottom, left, right and fill y1, y2, x1, x2. StoredAreaRect
// lists its fields as x1, y1, x2, y2 instead.
InspectionArea AreaOf(int top, int bottom, int left, int right) {
    InspectionArea area;
    area.area_rect_y1 = top;
    area.area_rect_y2 = bottom;
    area.area_rect_x1 = left;
    area.area_rect_x2 = right;
    return area;
}

// Every column starts as "0" so FillSensorSettings finds a value in each one. Only the two leading
// columns, the four area columns and the orientation in reserved_int_10 are set here.
DbRow StoredRow(const StoredAreaRect& stored, int orientation) {
    DbRow row(kSensorColumnCount, QByteArray("0"));
    row[0] = "p";
    row[1] = "Top";
    row[SensorColumn::area_rect_x1] = QByteArray::number(stored.x1);
    row[SensorColumn::area_rect_y1] = QByteArray::number(stored.y1);
    row[SensorColumn::area_rect_x2] = QByteArray::number(stored.x2);
    row[SensorColumn::area_rect_y2] = QByteArray::number(stored.y2);
    row[SensorColumn::reserved_int_10] = QByteArray::number(orientation);
    return row;
}

TEST(InspectionAreaSlidersTest, ModelTwoUprightSliderWritesTheAreaAndShowsScreenPositions) {
    InspectionArea area = AreaOf(0, 0, 0, 0);
    // For model 2 at orientation 0 the slider pair goes straight into y1 and y2.
    ApplyTopBottomSlider(area, {10, 229}, 2, 0);
    EXPECT_EQ(area.area_rect_y1, 10);
    EXPECT_EQ(area.area_rect_y2, 229);
    // The text is a screen position, not the slider value. For model 2, 10 shows as 22 and 229 as
    // 460. For model 3, 799 shows as 800.
    EXPECT_EQ(SliderValueText(10, 2), "22");
    EXPECT_EQ(SliderValueText(229, 2), "460");
    EXPECT_EQ(SliderValueText(229.9, 2), "460");  // truncated, as the slider's int()
    // Fractional slider positions are truncated when written to the area: 5.7 becomes 5 and 300.2
    // becomes 300.
    ApplyLeftRightSlider(area, {5.7, 300.2}, 2, 0);
    EXPECT_EQ(area.area_rect_x1, 5);
    EXPECT_EQ(area.area_rect_x2, 300);
    EXPECT_EQ(SliderValueText(799, 3), "800");
}

// At 180 degrees the sliders show the area mirrored, with its ends swapped, while the stored area
// itself stays the same. For model 2 the top-bottom axis runs 0 to 239, so the area 0 to 100 shows
// as 139 to 239 (239 - 100 and 239 - 0). The left-right axis runs 0 to 319, giving 219 to 319.
// Model 3 uses 799 and 1279 the same way.
TEST(InspectionAreaSlidersTest, TurnedPictureMirrorsTheSlidersNotTheArea) {
    struct Case {
        int model;
        InspectionArea area;
        AreaSliderValues shown;
    };
    const Case cases[] = {
        {2, AreaOf(10, 229, 10, 309), {{10, 229}, {10, 309}}},  // symmetric: looks unchanged
        {2, AreaOf(0, 100, 0, 100), {{139, 239}, {219, 319}}},
        {3, AreaOf(0, 100, 0, 100), {{699, 799}, {1179, 1279}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SlidersFromArea(c.area, c.model, 180), c.shown) << "model " << c.model;
        // At orientation 0 the sliders show the area as it is: top-bottom from y1 and y2,
        // left-right from x1 and x2.
        EXPECT_EQ(SlidersFromArea(c.area, c.model, 0),
                  (AreaSliderValues{{double(c.area.area_rect_y1), double(c.area.area_rect_y2)},
                                    {double(c.area.area_rect_x1), double(c.area.area_rect_x2)}}));
        // Moving the shown sliders back to where they are gives the same area.
        InspectionArea moved = AreaOf(-1, -1, -1, -1);
        ApplyTopBottomSlider(moved, c.shown.topBottom, c.model, 180);
        ApplyLeftRightSlider(moved, c.shown.leftRight, c.model, 180);
        // Applying the shown sliders at 180 degrees undoes the mirroring and writes the original
        // area back, overwriting the -1 start values.
        EXPECT_EQ(moved, c.area) << "model " << c.model;
    }
}

TEST(InspectionAreaSlidersTest, SavedAreaLoadsBackAsTheSameDeviceArea) {
    // For model 2 the row holds exactly what the sliders show; for model 3 at 180 degrees the
    // row is mirrored on the grid the product load undoes.
    struct Case {
        int model;
        int orientation;
        InspectionArea area;
    };
    const Case cases[] = {{2, 0, AreaOf(10, 229, 20, 300)},
                          {2, 180, AreaOf(0, 100, 30, 200)},
                          {3, 0, AreaOf(100, 700, 50, 1200)},
                          {3, 180, AreaOf(100, 700, 50, 1200)},
                          {3, 180, AreaOf(0, 100, 0, 100)}};
    for (const Case& c : cases) {
        // StoredAreaOf takes only the area and the orientation, so for a given area both models
        // store the same rectangle.
        const StoredAreaRect stored = StoredAreaOf(c.area, c.orientation);
        // For model 2, the stored rectangle equals the shown slider values, with x taken from the
        // left-right slider and y from the top-bottom slider.
        if (c.model == 2) {
            const AreaSliderValues shown = SlidersFromArea(c.area, 2, c.orientation);
            EXPECT_EQ(stored,
                      (StoredAreaRect{int(shown.leftRight.left), int(shown.topBottom.left),
                                      int(shown.leftRight.right), int(shown.topBottom.right)}));
        }
        // Every case, including both 180-degree model 3 areas, must load back as the area it
        // started from.
        SensorSettings loaded;
        FillSensorSettings(StoredRow(stored, c.orientation), loaded);
        EXPECT_EQ(loaded.area.area_rect_x1, c.area.area_rect_x1);
        EXPECT_EQ(loaded.area.area_rect_y1, c.area.area_rect_y1);
        EXPECT_EQ(loaded.area.area_rect_x2, c.area.area_rect_x2);
        EXPECT_EQ(loaded.area.area_rect_y2, c.area.area_rect_y2)
            << "model " << c.model << " at " << c.orientation;
    }
}

}  // namespace area_sliders

namespace {

// The password dialog answers from a list (nullopt = cancelled); every call is noted.
class ScriptedSystemPageHost : public SystemPageGateHost {
  public:
    // Answers are taken from the front of the list, one per call. Once the list is used up, each
    // further call acts as a cancel.
    std::optional<QString> askPassword() override {
        calls << "ask";
        if (answers.empty()) {
            return std::nullopt;
        }
        const std::optional<QString> answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    // 9 March, so the accepted password ends in 0309.
    QDate localDate() const override { return QDate(2026, 3, 9); }
    void showMessage(const QString& caption, const QString& text) override {
        calls << caption + " " + text;
    }
    std::vector<std::optional<QString>> answers;
    QStringList calls;
};

}  // namespace

// Each case calls RequestAccess once per expected result on one lock. The "wrong day" case shows
// the previous day's password is refused. "right, then open" shows that the second request opens
// without asking. "wrong, then right" shows the lock stays closed after a wrong entry and asks
// again. A cancel produces no message.
TEST(SystemPageGateTest, ThePasswordOfTheDayOpensThePageForTheRestOfTheVisit) {
    const struct {
        const char* name;
        std::vector<std::optional<QString>> answers;
        std::vector<SystemPageAccess> results;
        QStringList calls;
    } cases[] = {
        {"cancelled", {std::nullopt}, {SystemPageAccess::Cancelled}, {"ask"}},
        {"wrong day",
         {QStringLiteral("tonewise0308")},
         {SystemPageAccess::WrongPassword},
         {"ask", "[ERROR] 비밀번호가 틀렸습니다..!!!"}},
        {"upper case", {QStringLiteral("TONEWISE0309")}, {SystemPageAccess::WrongPassword}, {}},
        {"right, then open without asking",
         {QStringLiteral("tonewise0309")},
         {SystemPageAccess::Open, SystemPageAccess::Open},
         {"ask"}},
        {"wrong, then right",
         {QStringLiteral("x"), QStringLiteral("tonewise0309")},
         {SystemPageAccess::WrongPassword, SystemPageAccess::Open},
         {"ask", "[ERROR] 비밀번호가 틀렸습니다..!!!", "ask"}},
    };
    for (const auto& c : cases) {
        ScriptedSystemPageHost host;
        host.answers = c.answers;
        CSystemPageLock lock;
        for (const SystemPageAccess expected : c.results) {
            EXPECT_EQ(lock.RequestAccess(host), expected) << c.name;
        }
        // The lock counts as open exactly when the last request returned Open.
        EXPECT_EQ(lock.IsOpen(), c.results.back() == SystemPageAccess::Open) << c.name;
        // An empty call list means the calls are not compared. The "upper case" case checks only
        // its result.
        if (!c.calls.isEmpty()) {
            EXPECT_EQ(host.calls, c.calls) << c.name;
        }
    }
    // A new visit of the Setup tab locks it again.
    ScriptedSystemPageHost host;
    host.answers = {QStringLiteral("tonewise0309"), std::nullopt};
    CSystemPageLock lock;
    ASSERT_EQ(lock.RequestAccess(host), SystemPageAccess::Open);
    // BeginVisit locks the page again, so the next request asks once more. That request takes the
    // scripted cancel, which makes two asks in total.
    lock.BeginVisit();
    EXPECT_FALSE(lock.IsOpen());
    EXPECT_EQ(lock.RequestAccess(host), SystemPageAccess::Cancelled);
    EXPECT_EQ(host.calls, (QStringList{"ask", "ask"}));
}
