// The setup pages on the real main window and the real databases: the product and sensor
// settings dialog, the inspection-area page, the system page, the container and the settings
// gate behind Alt+F12.
#include "app/ConfigStore.h"
#include "display/DlgMain.h"
#include "display/EnTabCtrl.h"
#include "display/Label.h"
#include "display/PicturePane.h"
#include "display/RangeSlider.h"
#include "inspection/InspectionState.h"
#include "inspection/RunController.h"
#include "pantilt/PanTiltControl.h"
#include "remote/ControlLink.h"
#include "sensor/PhonoluxDevice.h"
#include "setup/DlgPassword.h"
#include "setup/DlgSetup.h"
#include "setup/DlgSetupSC.h"
#include "setup/SettingsPassword.h"
#include "setup/SetupPositionDlg.h"
#include "setup/SetupVornDlg.h"
#include "station/SystemDlg.h"
#include "storage/DbProfile.h"
#include "storage/StationStorage.h"
#include "streaming/StreamingPush.h"
#include "tests/pantilt/PseudoTerminal.h"
#include "tests/sensor/CameraSimProcess.h"
#include "tests/storage/DbTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Drives the setup pages of a fully started station against the live web and bridge databases: it
// clicks their buttons, then reads back both the rows and the station's in-memory configuration.
// SetUp gives each test a fresh station. It saves a configuration with temporary result folders,
// points the control and streaming ports at unused local ports and opens the main window. TearDown
// shuts the station down, clears those variables and deletes every row carrying the test's unique
// prefix. Message boxes are recorded, and confirmations are answered from scripted replies.
// WhenShown reaches modal dialogs from inside their own event loop, and tests needing another
// environment stop the station, change a variable and start it again.
class SetupPagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // If the admin connection is not usable the test ends here, before the prefix and the
        // station exist, which is why StopStation must cope with a null window.
        ASSERT_TRUE(admin.ok());
        // Every product a test creates starts with this prefix, so TearDown can delete exactly the
        // test's rows from both databases and tests never see each other's products.
        prefix = UniqueName(QStringLiteral("setup"));
        // No server of this machine is reached unless a test starts its own.
        qputenv("STATION_CONTROL_PORT", UnusedPort());
        // Two fresh ports joined by a comma; the system page tests later read two streaming links,
        // Link(0) and Link(1).
        qputenv("STATION_STREAMING_PORTS", UnusedPort() + "," + UnusedPort());
        StationConfig config;
        config.FolderName_Result = results.path() + "/result";
        config.FolderName_Network = results.path() + "/network";
        // Saved before StartStation, so the new window loads these temporary result and network
        // folders rather than the machine's own.
        ConfigStore().save(config);
        StartStation();
    }
    void StartStation() {
        window = std::make_unique<CSystemDlg>();
        window->OnInitDialog();
        // Stopping this timer keeps the start-up check from running while the test drives the
        // pages.
        window->Timers().stop(CSystemDlg::kTimerStartupCheck);
        window->show();
        // The start-up selection of the configured product has run.
        QTest::qWait(200);
        // Messages raised while the station started are dropped, so each test counts only the
        // dialogs its own clicks produce.
        dialogs.clear();
    }
    void StopStation() {
        // SetUp may have stopped before the station was made (the server was away).
        if (!window) {
            return;
        }
        // A test may already have requested the shutdown; it is requested at most once here.
        if (!window->IsShutdownRequested()) {
            window->Shutdown();
        }
        // When the shutdown has not finished yet this waits up to 5 s for shutdownFinished; the
        // window is destroyed afterwards whether or not the signal came.
        QSignalSpy finished(window.get(), &CSystemDlg::shutdownFinished);
        if (!window->IsShutDown()) {
            finished.wait(5000);
        }
        window.reset();
    }
    void TearDown() override {
        // The station goes first, so nothing of it still runs while the environment variables and
        // the test's rows are removed.
        StopStation();
        qunsetenv("STATION_CONTROL_PORT");
        qunsetenv("STATION_STREAMING_PORTS");
        DeleteTestRows(admin, prefix);
    }

    SetupStation Station() {
        // Bundles the running window's main dialog, pan-tilt head and motor settings with an empty
        // callback, for setup pages the tests build directly instead of opening through the
        // window.
        return SetupStation{*window->DlgMain(), window->PanTilt(), window->Motor(), [] {}};
    }
    // Keeps the recorded dialogs whose caption matches exactly, in recording order; the result is
    // empty when none matched, so callers check its size before indexing.
    std::vector<RecordedDialog> messagesWithCaption(const QString& caption) const {
        std::vector<RecordedDialog> found;
        for (const auto& d : dialogs.recorded()) {
            if (d.caption == caption) {
                found.push_back(d);
            }
        }
        return found;
    }
    // A product with a "Top" row in the web and the bridge database.
    void AddProduct(const QString& name, int freqMax, int time = 20, int port = 6340) {
        // Each product goes into both databases so pages reading either one, and checks comparing
        // them, find the same rows.
        for (const char* database : {kWebDatabaseName, kBridgeDatabaseName}) {
            // A TOP_BOTTOM product whose reserved_str_01 is 'T' and whose time is the given number
            // of seconds; the name passes through Quoted, the time is inserted as a number.
            admin.query(QStringLiteral("INSERT INTO %1.t_product(product_name, sensor_type, time, "
                                       "reserved_str_01) VALUES (%2, 'TOP_BOTTOM', %3, 'T')")
                            .arg(database, Quoted(name))
                            .arg(time));
            // One "Top" sensor row; filter levels 41 and 42 next to an inspection level of 70 let
            // the area test tell which values its save copies into the inspection levels.
            admin.query(QStringLiteral("INSERT INTO %1.t_sensor(product_name, sensor_type, "
                                       "freq_max, filter_01_level, filter_02_level, "
                                       "filter_01_inspection_level, port) VALUES (%2, 'Top', %3, "
                                       "41, 42, 70, %4)")
                            .arg(database, Quoted(name))
                            .arg(freqMax)
                            .arg(port));
        }
    }
    std::string SensorValue(const char* database, const QString& product, const QString& column,
                            const QString& type = QStringLiteral("Top")) {
        // column is pasted into the query unchanged, so callers also pass expressions such as
        // COUNT(*) or CONCAT_WS(...); type selects the sensor row and defaults to "Top".
        return admin.value(QStringLiteral("SELECT %1 FROM %2.t_sensor WHERE product_name = %3 "
                                          "AND sensor_type = '%4'")
                               .arg(column, database, Quoted(product), type));
    }
    // Scans rows top to bottom for the first whose cell in column has exactly this text; empty
    // cells are skipped and -1 means no row matched.
    int RowOf(QTableWidget* list, int column, const QString& text) {
        for (int row = 0; row < list->rowCount(); ++row) {
            if (list->item(row, column) != nullptr && list->item(row, column)->text() == text) {
                return row;
            }
        }
        return -1;
    }

    AdminDb admin;
    QString prefix;
    // Parent of the result and network folders written in SetUp; the folders go away with the
    // fixture.
    QTemporaryDir results;
    ScopedUserSettings settings;
    // Records every message box and confirmation the pages raise and answers confirmations with
    // the values given to scriptAnswers.
    RecordingDialogs dialogs;
    // Null until StartStation runs and again after StopStation resets it.
    std::unique_ptr<CSystemDlg> window;
};

// Runs `act` on the first shown dialog of type D from inside its modal loop (polling, 5 s).
template <class D>
void WhenShown(std::function<void(D&)> act, int remaining_ms = 5000) {
    // The first try runs 20 ms after the call, after the code under test has had time to enter the
    // dialog's modal loop. Each miss schedules another try with 20 ms less budget, so the default
    // 5000 ms allows about 250 tries. If no visible D turns up, act is simply never called.
    QTimer::singleShot(20, [act = std::move(act), remaining_ms]() mutable {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // Only a visible dialog counts, so a hidden one of the same type left over from an
            // earlier step is passed by.
            if (auto* dialog = qobject_cast<D*>(widget); dialog != nullptr && dialog->isVisible()) {
                act(*dialog);
                return;
            }
        }
        if (remaining_ms > 0) {
            WhenShown<D>(std::move(act), remaining_ms - 20);
        }
    });
}

TEST_F(SetupPagesTest, AddingAProductWritesBothDatabasesAndItsTopRow) {
    // The tool name is stored in reserved_str_01 and the product name is built from it, so both
    // carry the prefix that TearDown deletes by.
    const QString tool = prefix + QStringLiteral("A");
    const QString product = tool + QStringLiteral("-1");
    CDlgSetupSC page(Station());
    page.Initialize();
    page.BaseToolBox()->setEditText(tool);
    page.ProductBox()->setEditText(product);
    // "30 초" becomes time 30 in t_product and 300 in reserved_int_01, that is 30.0 s counted in
    // tenths, which is also what the focus-time box then shows.
    page.TimeBox()->setCurrentIndex(page.TimeBox()->findText(QStringLiteral("30 초")));
    page.DefaultIpEdit()->setText(QStringLiteral("127.0.0.1"));
    QTest::mouseClick(page.Button(QStringLiteral("추가")), Qt::LeftButton);

    for (const char* database : {kWebDatabaseName, kBridgeDatabaseName}) {
        EXPECT_EQ(admin.value(QStringLiteral("SELECT CONCAT(time, '/', reserved_str_01, '/', "
                                             "sensor_type) FROM %1.t_product WHERE "
                                             "product_name = %2")
                                  .arg(database, Quoted(product))),
                  "30/" + tool.toStdString() + "/TOP_BOTTOM")
            << database;
        EXPECT_EQ(SensorValue(database, product, QStringLiteral("reserved_int_01")), "300");
        // The focus option is stored as its box index: 2 here, shown as 3EA below; the sensor-save
        // test stores 4 for 5EA.
        EXPECT_EQ(SensorValue(database, product, QStringLiteral("reserved_int_02")), "2");
        EXPECT_EQ(SensorValue(database, product, QStringLiteral("ip_addr")), "127.0.0.1");
    }
    // The new product is the page's product, its row is shown and the station is told to restart.
    EXPECT_EQ(page.CurrentProduct(), product);
    EXPECT_EQ(page.FocusTimeBox()->currentText(), "30.0 초");
    EXPECT_EQ(page.FocusOptionBox()->currentText(), "3EA");
    EXPECT_EQ(page.EngineList()->item(page.SelectedRow(), 3)->text(), product);
    // Adding also takes the typed default address into the station's configuration.
    EXPECT_EQ(window->DlgMain()->Config().Sensor_Default_Ip, "127.0.0.1");
    const auto told = messagesWithCaption(QStringLiteral("[Tool 등록]"));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text, "'센서정보' 설정 후 '2채널 음향검사기'를 재시작 해 주세요.");
}

TEST_F(SetupPagesTest, ProductFieldsAreCheckedBeforeAnythingIsWritten) {
    CDlgSetupSC page(Station());
    page.Initialize();
    // Clears the fields so only the values each case sets are checked.
    page.ResetFields();
    struct Case {
        QString tool;
        QString product;
        bool time;
        QString text;
    };
    // Each case breaks exactly one field: a tool of spaces only, a product of one space, or no
    // test time; text of only spaces counts as empty.
    const Case cases[] = {
        {QStringLiteral("  "), prefix + QStringLiteral("x"), true,
         QStringLiteral("'1.Tool(Org)'를 선택해 주세요")},
        {QStringLiteral("T"), QStringLiteral(" "), true,
         QStringLiteral("'2.Tool + Option' 입력해 주세요")},
        {QStringLiteral("T"), prefix + QStringLiteral("x"), false,
         QStringLiteral("검사시간을 선택해 주세요")},
    };
    for (const Case& c : cases) {
        dialogs.clear();
        page.BaseToolBox()->setEditText(c.tool);
        page.ProductBox()->setEditText(c.product);
        // Index -1 leaves the time box with nothing selected.
        page.TimeBox()->setCurrentIndex(c.time ? 0 : -1);
        QTest::mouseClick(page.Button(QStringLiteral("추가")), Qt::LeftButton);
        const auto shown = dialogs.messages();
        // Exactly one refusal per case; the order of cases follows the order in which the page
        // checks its fields.
        ASSERT_EQ(shown.size(), 1u) << c.text.toStdString();
        EXPECT_EQ(shown[0].caption, "제품설정");
        EXPECT_EQ(shown[0].text, c.text);
    }
    // No case wrote a product row with the prefix; only the web database is counted here.
    EXPECT_EQ(admin.value(QStringLiteral("SELECT COUNT(*) FROM %1.t_product WHERE product_name "
                                         "LIKE %2")
                              .arg(kWebDatabaseName, Quoted(prefix + "%"))),
              "0");
}

TEST_F(SetupPagesTest, DeletingAProductKeepsItsSensorRows) {
    const QString product = prefix + QStringLiteral("gone");
    AddProduct(product, 7000);
    CDlgSetupSC page(Station());
    // The product is chosen before Initialize so the page opens with it selected.
    page.SetCurrentProduct(product);
    page.Initialize();
    ASSERT_EQ(page.ProductBox()->currentText(), product);
    // Answers yes to the deletion confirmation.
    dialogs.scriptAnswers({true});
    QTest::mouseClick(page.Button(QStringLiteral("삭제")), Qt::LeftButton);

    for (const char* database : {kWebDatabaseName, kBridgeDatabaseName}) {
        EXPECT_EQ(admin.value(QStringLiteral("SELECT COUNT(*) FROM %1.t_product WHERE "
                                             "product_name = %2")
                                  .arg(database, Quoted(product))),
                  "0");
        // The product row is gone in both databases, but the sensor row keeps the freq_max of 7000
        // that AddProduct wrote.
        EXPECT_EQ(SensorValue(database, product, QStringLiteral("freq_max")), "7000");
    }
    // Column 3 of the engine list holds product names; -1 means the list no longer shows the
    // deleted product.
    EXPECT_EQ(RowOf(page.EngineList(), 3, product), -1);
    const auto told = messagesWithCaption(QStringLiteral("[Tool 삭제]"));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text, "'2채널 음향검사기'를 재시작 해 주세요.");
}

TEST_F(SetupPagesTest, CopyReachesTheCheckedProductsInTheWebDatabaseOnly) {
    const QString source = prefix + QStringLiteral("src");
    AddProduct(source, 9100);
    QStringList targets;
    for (int i = 0; i < 3; ++i) {
        targets << prefix + QStringLiteral("dst%1").arg(i);
        AddProduct(targets.back(), 5000 + i);
    }
    const QString untouched = prefix + QStringLiteral("other");
    AddProduct(untouched, 4000);
    CDlgSetupSC page(Station());
    page.SetCurrentProduct(source);
    page.Initialize();

    // With nothing checked the page refuses with a message and copies nothing.
    QTest::mouseClick(page.Button(QStringLiteral("업데이트")), Qt::LeftButton);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text, "업데이트 항목을 체크해 주세요.!!!");

    for (const QString& target : targets) {
        // In the tool list column 2 holds the names and column 0 the check boxes; only the three
        // targets get checked.
        page.ToolList()->item(RowOf(page.ToolList(), 2, target), 0)->setCheckState(Qt::Checked);
    }
    dialogs.clear();
    dialogs.scriptAnswers({true});
    QTest::mouseClick(page.Button(QStringLiteral("업데이트")), Qt::LeftButton);
    ASSERT_FALSE(dialogs.recorded().empty());
    // The confirmation names the number of checked products, here 3.
    EXPECT_EQ(dialogs.recorded()[0].text, "3개의 Tool 정보 업데이트를 업데이트 하시겠습니까?");
    for (int i = 0; i < 3; ++i) {
        // Web rows take the source's 9100, while bridge rows keep 5000, 5001 and 5002.
        EXPECT_EQ(SensorValue(kWebDatabaseName, targets[i], QStringLiteral("freq_max")), "9100");
        EXPECT_EQ(SensorValue(kBridgeDatabaseName, targets[i], QStringLiteral("freq_max")),
                  std::to_string(5000 + i));
    }
    // A product that was not checked keeps its own value.
    EXPECT_EQ(SensorValue(kWebDatabaseName, untouched, QStringLiteral("freq_max")), "4000");
}

TEST_F(SetupPagesTest, BridgeDownWritesNothingAnywhere) {
    // Swaps the bridge profile for an unreachable copy of itself, so any connection to the bridge
    // fails.
    window->DlgMain()->Storage().profiles().setBridge(
        UnreachableProfile(window->DlgMain()->Storage().profiles().bridge()));
    const QString product = prefix + QStringLiteral("nobridge");
    CDlgSetupSC page(Station());
    page.Initialize();
    page.BaseToolBox()->setEditText(QStringLiteral("T"));
    page.ProductBox()->setEditText(product);
    page.TimeBox()->setCurrentIndex(0);
    page.DefaultIpEdit()->setText(QStringLiteral("127.0.0.1"));
    QTest::mouseClick(page.Button(QStringLiteral("추가")), Qt::LeftButton);

    const auto shown = dialogs.messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Bridge 데이터베이스 연결에 실패했습니다.");
    // The web database got nothing either: the add stops before writing anywhere once the bridge
    // cannot be reached.
    for (const char* database : {kWebDatabaseName, kBridgeDatabaseName}) {
        EXPECT_EQ(admin.value(QStringLiteral("SELECT COUNT(*) FROM %1.t_product WHERE "
                                             "product_name = %2")
                                  .arg(database, Quoted(product))),
                  "0");
    }
}

TEST_F(SetupPagesTest, SensorSaveIsCheckedThenWritesEveryColumnToBothDatabases) {
    const QString product = prefix + QStringLiteral("sensor");
    AddProduct(product, 8000);
    CDlgSetupSC page(Station());
    page.SetCurrentProduct(product);
    page.Initialize();
    page.ChooseFrequencyRange(0);
    page.FreqMinEdit()->setText(QStringLiteral("100"));
    // 24001 is one above the 24000 limit named in the message, so the first save must be refused.
    page.FreqMaxEdit()->setText(QStringLiteral("24001"));
    page.DistanceEdit()->setText(QStringLiteral("1000"));
    page.AcousticLevelEdit()->setText(QStringLiteral("30"));
    for (int k = 0; k < 5; ++k) {
        // Filter k gets minimum 1000+1000k, maximum 1500+1000k and level 50+k; for k = 2 that is
        // 3000, 3500 and 52, the filter_03 values checked below.
        page.FilterMinEdit(k)->setText(QString::number(1000 + k * 1000));
        page.FilterMaxEdit(k)->setText(QString::number(1500 + k * 1000));
        page.FilterLevelEdit(k)->setText(QString::number(50 + k));
    }
    dialogs.scriptAnswers({true});
    QTest::mouseClick(page.Button(QStringLiteral("센서정보 및 기타옵션 저장")), Qt::LeftButton);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text, "Frequency Max값은 24000Hz를 초과할 수 없습니다.");
    // The refused save left the row exactly as AddProduct wrote it.
    EXPECT_EQ(SensorValue(kWebDatabaseName, product, QStringLiteral("freq_max")), "8000");

    page.FreqMaxEdit()->setText(QStringLiteral("24000"));
    // Index 49 means 5.0 s, stored as 50 tenths in reserved_int_01; index 5 on the next line means
    // 0.5 s, stored as 5 in reserved_int_04.
    page.FocusTimeBox()->setCurrentIndex(49);        // 5.0 s
    page.InitialExceptionBox()->setCurrentIndex(5);  // 0.5 s
    // Stored as the index itself, 4, in reserved_int_02.
    page.FocusOptionBox()->setCurrentIndex(4);       // 5EA
    page.BlockGainBox()->setCurrentIndex(3);
    page.ChooseBeamforming(true);
    page.BeamformingCountBox()->setCurrentIndex(2);  // 5EA
    page.AudioLevelBox()->setCurrentIndex(7);        // +2
    page.FilterDisplayOn()->setChecked(true);
    page.DebugTop()->setChecked(true);
    dialogs.clear();
    dialogs.scriptAnswers({true});
    QTest::mouseClick(page.Button(QStringLiteral("센서정보 및 기타옵션 저장")), Qt::LeftButton);
    EXPECT_TRUE(dialogs.messages().empty());
    // Both databases receive the same sixteen values; the third filter's inspection level is saved
    // equal to its level, 52.
    for (const char* database : {kWebDatabaseName, kBridgeDatabaseName}) {
        EXPECT_EQ(
            admin.value(QStringLiteral("SELECT CONCAT_WS(',', freq_max, freq_min, distance, "
                                       "acoustic_level, reserved_int_01, reserved_int_02, "
                                       "reserved_int_03, reserved_int_04, reserved_int_06, "
                                       "reserved_int_08, reserved_int_09, inspection_mode, "
                                       "filter_03_freq_min, filter_03_freq_max, filter_03_level, "
                                       "filter_03_inspection_level) FROM %1.t_sensor WHERE "
                                       "product_name = %2 AND sensor_type = 'Top'")
                            .arg(database, Quoted(product))),
            "24000,100,1000,30,50,4,0,5,3,1,2,1,3000,3500,52,52")
            << database;
    }
    const StationConfig& config = window->DlgMain()->Config();
    // Audio level index 7 shows +2 and lands in Audio_Shift as 2; the two checked boxes set their
    // flags to 1.
    EXPECT_EQ(config.Audio_Shift, 2);
    EXPECT_EQ(config.Filter_Display, 1);
    EXPECT_EQ(config.Inspection_Debug_Flag_Sensor, 1);
    EXPECT_EQ(page.FilterText(2)->text(), "dB  *Gain=0dB / 검사레벨 52dB");
}

TEST_F(SetupPagesTest, AreaPageWritesTheDeviceAtOnceAndSavesWhatTheSlidersShow) {
    const QString product = prefix + QStringLiteral("area");
    // A camera simulator in its own process; its port goes into the product's sensor row so that
    // selecting the product connects to it.
    CameraSimProcess camera({"--model", "2"});
    ASSERT_GT(camera.port(), 0);
    AddProduct(product, 8000, 10, camera.port());
    CDlgMain& main = *window->DlgMain();
    // Gives the station a default camera address before the selection; AddProduct leaves ip_addr
    // in the sensor row unset.
    main.Config().Sensor_Default_Ip = QStringLiteral("127.0.0.1");
    ASSERT_TRUE(main.selectProduct(product, true));
    // The connection is made in the background, so the page is used only once the device reports
    // state 1 and the model 2 the simulator was started with.
    ASSERT_TRUE(WaitUntil([&main] {
        return main.Device()->connectionState() == 1 && main.Device()->cameraModel() == 2;
    }));
    CSetupPositionDlg& page = window->DlgSetup()->PositionPage();
    // The Setup tab as the operator opens it: the page refreshes 10 ms later.
    QTest::mouseClick(window->TabCtrl(), Qt::LeftButton, {},
                      window->TabCtrl()->GetItemRect(1).center());
    // Waits for the delayed refresh to select the row whose column 2 shows this product.
    ASSERT_TRUE(WaitUntil([&] {
        const int row = page.EngineList()->currentRow();
        return row >= 0 && page.EngineList()->item(row, 2)->text() == product;
    }));
    ASSERT_TRUE(page.SaveButton()->isEnabled());
    EXPECT_EQ(page.SaveTimeList()->count(), 100);  // 0.1 ... 10.0 s

    // Focus first, then the range signal; the handler writes the new ends straight into the
    // device's area with no save.
    page.TopBottomSlider()->setFocus();
    page.TopBottomSlider()->SetRange(10, 229);
    emit page.TopBottomSlider()->rangeChanged(CRangeSlider::Middle);
    EXPECT_EQ(main.Sensor()->area.area_rect_y1, 10);
    EXPECT_EQ(main.Sensor()->area.area_rect_y2, 229);
    EXPECT_EQ(page.ValueField(0)->text(), "22");
    EXPECT_EQ(page.ValueField(1)->text(), "460");

    // Turned: the sliders mirror, the area stays.
    main.UpdateSensor([](SensorSettings& s) {
        s.area.area_rect_y1 = 0;
        s.area.area_rect_y2 = 100;
    });
    // After turning to 180 the sliders show the area mirrored against 239: left 239 - 100 = 139
    // and right 239 - 0 = 239, while the device keeps y2 at 100.
    QTest::mouseClick(page.Orientation180(), Qt::LeftButton, {}, QPoint(8, 15));
    EXPECT_EQ(main.Sensor()->picture_rotation, 180);
    EXPECT_EQ(page.TopBottomSlider()->GetLeft(), 139);
    EXPECT_EQ(page.TopBottomSlider()->GetRight(), 239);
    EXPECT_EQ(main.Sensor()->area.area_rect_y2, 100);

    // Without a save time nothing is saved.
    page.SaveTimeList()->setCurrentIndex(-1);
    QTest::mouseClick(page.SaveButton(), Qt::LeftButton);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text, "동작 이미지 저장시간을 선택해 주세요");

    // Index 14 means 1.5 s, saved as 15 in reserved_int_05.
    page.SaveTimeList()->setCurrentIndex(14);  // 1.5 s
    // The device area just before the save, compared with SavedArea afterwards.
    const InspectionArea area = main.Sensor()->area;
    dialogs.scriptAnswers({true});
    QTest::mouseClick(page.SaveButton(), Qt::LeftButton);
    // The saved ends are the sliders' 139 and 239 rather than the device's 0 and 100; rotation 180
    // goes to reserved_int_10, and the filter levels 41 and 42 replace the inspection level of 70.
    for (const char* database : {kWebDatabaseName, kBridgeDatabaseName}) {
        EXPECT_EQ(SensorValue(database, product,
                              QStringLiteral("CONCAT_WS(',', area_rect_y1, area_rect_y2, "
                                             "reserved_int_05, reserved_int_10, "
                                             "filter_01_inspection_level, "
                                             "filter_02_inspection_level)")),
                  "139,239,15,180,41,42")
            << database;
    }
    EXPECT_EQ(main.Sensor()->filters[0].inspection_level, 41);
    EXPECT_EQ(main.Sensor()->filters[1].inspection_level, 42);
    EXPECT_EQ(main.Sensor()->picture_save_time, 15);
    // Runs after the save are still judged: the filter counts are those of the loaded product.
    EXPECT_EQ(main.Sensor()->filter_step_count, 3);
    EXPECT_EQ(main.Sensor()->required_filter_count, 2);
    EXPECT_EQ(main.SavedArea(), area);

    // Loading the product again gives back the same device area.
    main.UpdateSensor([](SensorSettings& s) { s.area.area_rect_y1 = s.area.area_rect_y2 = 7; });
    ASSERT_TRUE(main.selectProduct(product, true));
    EXPECT_EQ(main.Sensor()->area.area_rect_y1, area.area_rect_y1);
    EXPECT_EQ(main.Sensor()->area.area_rect_y2, area.area_rect_y2);
    EXPECT_EQ(main.Sensor()->area.area_rect_x1, area.area_rect_x1);
    EXPECT_EQ(main.Sensor()->area.area_rect_x2, area.area_rect_x2);

    // The product's "Top" row went away meanwhile: the save says that it changed nothing.
    for (const char* database : {kWebDatabaseName, kBridgeDatabaseName}) {
        // Removes every sensor row of the product from both databases, so the next save matches no
        // row at all.
        admin.query(QStringLiteral("DELETE FROM %1.t_sensor WHERE product_name = %2")
                        .arg(database, Quoted(product)));
    }
    dialogs.clear();
    dialogs.scriptAnswers({true});
    QTest::mouseClick(page.SaveButton(), Qt::LeftButton);
    const auto told = messagesWithCaption(QStringLiteral("센서설정"));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text, QStringLiteral("'%1' Top 검사영역 저장: 변경된 데이터가 없습니다 (Web, "
                                           "Bridge 데이터베이스에 해당 행이 없습니다).")
                                .arg(product));
}

TEST_F(SetupPagesTest, AreaPageIsGreyedWhenTheCameraDidNotAnswer) {
    // With state 0 the page treats the camera as not having answered.
    window->DlgMain()->Device()->setConnectionState(0);
    CSetupPositionDlg& page = window->DlgSetup()->PositionPage();
    // Refresh reads the state, disables the controls and paints the range grey.
    page.Refresh();
    EXPECT_FALSE(page.SaveButton()->isEnabled());
    EXPECT_FALSE(page.TopBottomSlider()->isEnabled());
    EXPECT_FALSE(page.SaveTimeList()->isEnabled());
    EXPECT_EQ(page.TopBottomSlider()->GetRangeColor(), QColor(128, 128, 128));
    EXPECT_EQ(page.LeftRightSlider()->GetMax(), 100);
    EXPECT_EQ(page.LeftRightSlider()->GetRight(), 100);
}

TEST_F(SetupPagesTest, SystemPageHeadSettingsAreCheckedEachOnItsOwn) {
    CSetupVornDlg& page = window->DlgSetup()->SystemPage();
    MotorConfig& motor = window->Motor();
    // Starts from a default MotorConfig; each save below changes this same object in place.
    motor = MotorConfig{};
    struct Case {
        const char* address;
        const char* pan;
        const char* tilt;
        MotorConfig expected;
        QStringList captions;
    };
    // Address is accepted from 1 to 10 and both speeds from 10 to 100, as the refused 0, 11, 9 and
    // 101 show. Each field is judged on its own: a refused field keeps its value while the others
    // are still taken, so in the last case tilt stays at 10 from the case before.
    const Case cases[] = {
        {"0", "50", "50", {1, 50, 50}, {QStringLiteral("[ERROR]Pan/Tilt Address(Default : 0x01)")}},
        {"11",
         "50",
         "50",
         {1, 50, 50},
         {QStringLiteral("[ERROR]Pan/Tilt Address(Default : 0x01)")}},
        {"10", "9", "77", {10, 50, 77}, {QStringLiteral("[ERROR]Pan Speed")}},
        {"10", "101", "10", {10, 50, 10}, {QStringLiteral("[ERROR]Pan Speed")}},
        {"3", "100", "101", {3, 100, 10}, {QStringLiteral("[ERROR]Tilt Speed")}},
    };
    for (const Case& c : cases) {
        dialogs.clear();
        page.AddressEdit()->setText(QString::fromLatin1(c.address));
        page.PanSpeedEdit()->setText(QString::fromLatin1(c.pan));
        page.TiltSpeedEdit()->setText(QString::fromLatin1(c.tilt));
        // Index 0 picks the first of the page's save buttons, the one for the head settings.
        QTest::mouseClick(page.Button(QStringLiteral("저장"), 0), Qt::LeftButton);
        EXPECT_EQ(motor.Motor_address, c.expected.Motor_address) << c.address;
        EXPECT_EQ(motor.Motor_pan_speed, c.expected.Motor_pan_speed) << c.pan;
        EXPECT_EQ(motor.Motor_tilt_speed, c.expected.Motor_tilt_speed) << c.tilt;
        QStringList captions;
        for (const auto& d : dialogs.messages()) {
            captions << d.caption;
        }
        EXPECT_EQ(captions, c.captions);
    }
    // After the loop the recorded messages are those of the last case, the refused tilt of 101.
    EXPECT_EQ(dialogs.messages()[0].text, "Tilt Speed(101) Error : 범위 '10 ~ 100'");
}

TEST_F(SetupPagesTest, SystemPagePositionCommandsShowTheirRanges) {
    CSetupVornDlg& page = window->DlgSetup()->SystemPage();
    page.PanSetEdit()->setText(QStringLiteral("361"));
    QTest::mouseClick(page.Button(QStringLiteral("Set Pan")), Qt::LeftButton);
    page.PanSetEdit()->setText(QStringLiteral("100"));
    page.TiltSetEdit()->setText(QStringLiteral("330"));
    QTest::mouseClick(page.Button(QStringLiteral("Set Pan/Tilt")), Qt::LeftButton);
    QTest::mouseClick(page.Button(QStringLiteral("Set Tilt")), Qt::LeftButton);
    page.TiltSetEdit()->setText(QStringLiteral("-1"));  // 65535 as the page reads it
    QTest::mouseClick(page.Button(QStringLiteral("Set Tilt")), Qt::LeftButton);
    const auto shown = dialogs.messages();
    // Four clicks raise three messages: one for the pan of 361 and two captioned for the tilt
    // motor.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].caption, "Pan 모터 설정");
    EXPECT_EQ(shown[0].text, "Pan 모터 범위는 0° ~ 360°입니다.");
    EXPECT_EQ(shown[1].caption, "Tilt 모터 설정");
    EXPECT_EQ(shown[1].text, "Tilt 모터 범위는 0° ~ 90°, 320° ~ 360°입니다.");
    EXPECT_EQ(shown[2].caption, "Tilt 모터 설정");
}

TEST_F(SetupPagesTest, SystemPageSaveTakesOverOnlyWithTitleAndFolder) {
    CSetupVornDlg& page = window->DlgSetup()->SystemPage();
    CDlgMain& main = *window->DlgMain();
    const StationConfig before = main.Config();
    // A title of spaces only is refused before anything is taken over: the port, alarm flag and
    // the head's open port stay as they were.
    page.TitleEdit()->setText(QStringLiteral("   "));
    page.FolderLabel()->setText(QStringLiteral("/tmp/results"));
    page.PortList()->setCurrentIndex(6);  // COM7
    page.AlarmOff()->setChecked(true);
    // Index 1 is the second save button, the one for the system settings.
    QTest::mouseClick(page.Button(QStringLiteral("저장"), 1), Qt::LeftButton);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text, "음향검사기 타이틀를 입력하세요.");
    EXPECT_EQ(main.Config().Motor_Port, before.Motor_Port);
    EXPECT_EQ(main.Config().Buzzer_Enable, before.Buzzer_Enable);
    EXPECT_EQ(window->PanTilt().portNumber(), before.Motor_Port);

    page.TitleEdit()->setText(QStringLiteral("검사기 1호"));
    // With the title now valid, an empty folder is the next refusal.
    page.FolderLabel()->setText(QString());
    dialogs.clear();
    QTest::mouseClick(page.Button(QStringLiteral("저장"), 1), Qt::LeftButton);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text, "저장폴더를 설정해 주세요.");

    page.FolderLabel()->setText(QStringLiteral("/tmp/results"));
    // Surrounding spaces are trimmed; this one address goes to both streaming links.
    page.StreamingIp()->setText(QStringLiteral(" 127.0.0.9 "));
    page.ControlIp()->setText(QStringLiteral("127.0.0.8"));
    dialogs.clear();
    QTest::mouseClick(page.Button(QStringLiteral("저장"), 1), Qt::LeftButton);
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_EQ(main.Config().SW_Title, "검사기 1호");
    EXPECT_EQ(main.Config().FolderName_Result, "/tmp/results");
    // The single folder label sets both the result and the network folder.
    EXPECT_EQ(main.Config().FolderName_Network, "/tmp/results");
    // List index 6 is COM7, so the configuration and the open head both switch to port 7.
    EXPECT_EQ(main.Config().Motor_Port, 7);
    EXPECT_EQ(window->PanTilt().portNumber(), 7);
    EXPECT_EQ(main.Config().Buzzer_Enable, 0);
    EXPECT_EQ(main.Streaming().Link(0).ServerAddress(), "127.0.0.9");
    EXPECT_EQ(main.Streaming().Link(1).ServerAddress(), "127.0.0.9");
    EXPECT_EQ(main.ControlLink().Socket().ServerAddress(), "127.0.0.8");
}

TEST_F(SetupPagesTest, SystemPageServerChecks) {
    CSetupVornDlg& page = window->DlgSetup()->SystemPage();
    page.WebIp()->setText(QStringLiteral("0.0.0.0"));
    QTest::mouseClick(page.Button(QStringLiteral("서버 체크"), 0), Qt::LeftButton);
    page.BridgeIp()->setText(QStringLiteral("127.0.0.1"));
    // A password of spaces is refused under the bridge password caption.
    page.BridgePassword()->setText(QStringLiteral("  "));
    QTest::mouseClick(page.Button(QStringLiteral("서버 체크"), 1), Qt::LeftButton);
    auto shown = dialogs.messages();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, "Vorn DB Server IP");
    EXPECT_EQ(shown[0].text, "IP를 입력해 주세요");
    EXPECT_EQ(shown[1].caption, "Bridge DB Server PW");

    // A reachable server: the ping, then the connection test on its own thread.
    dialogs.clear();
    page.WebIp()->setText(QStringLiteral("127.0.0.1"));
    page.WebPassword()->setText(QString::fromLatin1(kDefaultDatabasePassword));
    QTest::mouseClick(page.Button(QStringLiteral("서버 체크"), 0), Qt::LeftButton);
    // Waits for the connection test that runs on its own thread, so its message is recorded before
    // the checks below.
    page.FinishConnectionTests();
    shown = dialogs.messages();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, "Web DB Server");
    EXPECT_EQ(shown[0].text, "'127.0.0.1' Ping OK");
    EXPECT_EQ(shown[1].caption, "Vorn DB 서버");
    EXPECT_EQ(shown[1].text, "Vorn DB 서버 연결 성공");

    dialogs.clear();
    page.StreamingIp()->setText(QStringLiteral("127.0.0.1"));
    // Check 3 is the streaming server; besides the message it takes the address over into
    // streaming link 1.
    QTest::mouseClick(page.Button(QStringLiteral("서버 체크"), 3), Qt::LeftButton);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].caption, "WebVorn Streming Server");
    EXPECT_EQ(window->DlgMain()->Streaming().Link(1).ServerAddress(), "127.0.0.1");
}

TEST_F(SetupPagesTest, ContainerShowsExactlyOnePageAndTheLivePictures) {
    CDlgSetup& setup = *window->DlgSetup();
    // Opens the main window's Setup tab, which shows the container.
    QTest::mouseClick(window->TabCtrl(), Qt::LeftButton, {},
                      window->TabCtrl()->GetItemRect(1).center());
    ASSERT_TRUE(setup.isVisible());
    // Pixel layout of the container: its tab control sits right of a 640-wide picture column, and
    // the second picture lies below the first.
    EXPECT_EQ(setup.TabCtrl()->geometry(), QRect(640, 0, 1280, 1041));
    EXPECT_EQ(setup.Title(0).geometry(), QRect(30, 0, 610, 30));
    EXPECT_EQ(setup.Title(1).text(), "Infrared");
    EXPECT_EQ(setup.Picture(1).geometry(), QRect(0, 540, 640, 480));
    // Fixes the date the settings password depends on, so the answer below is known.
    window->SetSettingsDateSource([] { return QDate(2026, 12, 31); });
    WhenShown<CDlgPassword>([](CDlgPassword& d) {
        d.Edit()->setText(QStringLiteral("tonewise1231"));
        QTest::mouseClick(d.OkButton(), Qt::LeftButton);
    });
    // The first click on the system tab shows the password dialog, which the queued WhenShown
    // answers and confirms.
    QTest::mouseClick(setup.TabCtrl(), Qt::LeftButton, {},
                      setup.TabCtrl()->GetItemRect(1).center());
    ASSERT_TRUE(WaitUntil([&setup] { return setup.SystemPage().isVisible(); }));
    // Clicking back and forth, twice on the same tab included, always leaves exactly the clicked
    // page visible; within the visit no further password is asked.
    for (int index : {1, 0, 1, 1, 0}) {
        QTest::mouseClick(setup.TabCtrl(), Qt::LeftButton, {},
                          setup.TabCtrl()->GetItemRect(index).center());
        EXPECT_EQ(setup.CurrentPage(), index);
        EXPECT_EQ(setup.PositionPage().isVisible(), index == 0);
        EXPECT_EQ(setup.SystemPage().isVisible(), index == 1);
    }
}

TEST_F(SetupPagesTest, AltF12DuringARunIsRefusedWithoutAskingForThePassword) {
    // The station now reports an inspection in progress.
    window->DlgMain()->SetInspectionState(kInspectionRunning);
    bool asked = false;
    // A 600 ms budget: a password dialog shown within that time would be found and rejected.
    WhenShown<CDlgPassword>(
        [&asked](CDlgPassword& d) {
            asked = true;
            d.reject();
        },
        600);
    QTest::keyClick(window->DlgMain(), Qt::Key_F12, Qt::AltModifier);
    ASSERT_TRUE(WaitUntil([this] { return !messagesWithCaption("[검사중]").empty(); }));
    EXPECT_EQ(messagesWithCaption("[검사중]")[0].text, "제품검사중에는 설정을 할 수 없습니다.");
    // Waits beyond the 600 ms budget, so a password dialog shown at any point would already have
    // set asked.
    QTest::qWait(700);
    EXPECT_FALSE(asked);
    // Back to idle before the fixture shuts the station down.
    window->DlgMain()->SetInspectionState(kInspectionIdle);
}

TEST_F(SetupPagesTest, PasswordOfTheDayOpensTheSettingsAndTheChosenProductIsSelected) {
    const QString first = prefix + QStringLiteral("first");
    const QString second = prefix + QStringLiteral("second");
    AddProduct(first, 7000);
    AddProduct(second, 7500);
    CDlgMain& main = *window->DlgMain();
    ASSERT_TRUE(main.selectProduct(first, true));
    window->SetSettingsDateSource([] { return QDate(2026, 12, 31); });
    TimerTable& timers = main.Timers();

    // A wrong password (the right word in upper case) is refused.
    WhenShown<CDlgPassword>([](CDlgPassword& d) {
        d.Edit()->setText(QStringLiteral("TONEWISE1231"));
        QTest::mouseClick(d.OkButton(), Qt::LeftButton);
    });
    QTest::keyClick(main.window(), Qt::Key_F12, Qt::AltModifier);
    ASSERT_TRUE(WaitUntil([this] { return !messagesWithCaption("[ERROR]").empty(); }));
    EXPECT_EQ(messagesWithCaption("[ERROR]")[0].text, "비밀번호가 틀렸습니다..!!!");

    // Starts true, so the check below fails if the settings dialog is never reached.
    bool statusTimerWhileOpen = true;
    QString shownProduct;
    bool closed = false;
    WhenShown<CDlgPassword>([](CDlgPassword& d) {
        d.Edit()->setText(QStringLiteral("tonewise1231"));
        QTest::mouseClick(d.OkButton(), Qt::LeftButton);
    });
    // Runs once the password dialog has closed and the settings dialog is up: records the timer
    // state and the shown product, selects the second product and confirms.
    WhenShown<CDlgSetupSC>([&](CDlgSetupSC& d) {
        statusTimerWhileOpen = timers.isActive(CRunController::kTimerEquipmentStatus);
        shownProduct = d.CurrentProduct();
        d.SelectRow(d.ProductBox()->findText(second));
        QTest::mouseClick(d.Button(QStringLiteral("확인")), Qt::LeftButton);
        closed = true;
    });
    QTest::keyClick(main.window(), Qt::Key_F12, Qt::AltModifier);
    ASSERT_TRUE(WaitUntil([&closed] { return closed; }));
    EXPECT_EQ(shownProduct, first);
    EXPECT_FALSE(statusTimerWhileOpen);
    // The product switch and the timer restart happen after the dialog closes, so both are polled
    // together.
    ASSERT_TRUE(WaitUntil([&] {
        return main.Storage().productRecord().product_name == second &&
               timers.isActive(CRunController::kTimerEquipmentStatus);
    }));
    // 7500 is the freq_max AddProduct gave the second product, so the sensor settings were
    // reloaded too.
    EXPECT_EQ(main.Sensor()->freq_max, 7500);
}

TEST_F(SetupPagesTest, ProductAddedOnThePageIsInspectedAtOnceByARemoteStart) {
    CameraSimProcess camera({"--model", "2"});
    ASSERT_GT(camera.port(), 0);
    PeerProcess control(QStringLiteral(CONTROL_SIM_PATH), {"--port", "0"});
    // Reads the port the control simulator prints when it starts listening.
    const int controlPort = control.port("listening on 127\\.0\\.0\\.1:(\\d+)");
    ASSERT_GT(controlPort, 0);
    // Restarts the station so it connects to the simulator instead of the unused port chosen in
    // SetUp.
    StopStation();
    qputenv("STATION_CONTROL_PORT", QByteArray::number(controlPort));
    StartStation();
    // The station's first request reaching the simulator shows that the link is up.
    ASSERT_TRUE(WaitUntil([&] { return control.output().contains("UGV_INFOR_REQUEST"); }, 10000));
    // "DB 동기화" on the system page asks the control server to synchronise its engines.
    QTest::mouseClick(window->DlgSetup()->SystemPage().Button(QStringLiteral("DB 동기화")),
                      Qt::LeftButton);
    ASSERT_TRUE(WaitUntil(
        [&] { return control.output().contains("EQUIPMENT_ENGINE_DB_SYNC_REQUEST"); }, 5000));

    const QString product = prefix + QStringLiteral("remote");
    {
        CDlgSetupSC page(Station());
        page.Initialize();
        page.BaseToolBox()->setEditText(prefix);
        page.ProductBox()->setEditText(product);
        page.TimeBox()->setCurrentIndex(0);  // 5 s
        page.DefaultIpEdit()->setText(QStringLiteral("127.0.0.1"));
        QTest::mouseClick(page.Button(QStringLiteral("추가")), Qt::LeftButton);
    }
    // This test's camera listens on a port of its own, not the row's default.
    for (const char* database : {kWebDatabaseName, kBridgeDatabaseName}) {
        admin.query(QStringLiteral("UPDATE %1.t_sensor SET port = %2 WHERE product_name = %3")
                        .arg(database)
                        .arg(camera.port())
                        .arg(Quoted(product)));
    }
    // An inspection id per process: 700000 plus the pid modulo 90000, within 700000 to 789999; a
    // pid of 123456 gives 733456.
    const int id = 700000 + static_cast<int>(QCoreApplication::applicationPid() % 90000);
    // Tells the simulator to start an inspection of the new product under this id.
    control.write(QStringLiteral("start %1 %2 MIS-SETUP").arg(product).arg(id));
    ASSERT_TRUE(WaitUntil(
        [&] { return control.output().contains("<CMD_ID>INSPECTION_COMPLETE</CMD_ID>"); }, 20000));
    EXPECT_TRUE(
        control.output().contains(QStringLiteral("<INSPECTION_ID>%1</INSPECTION_ID>").arg(id)));
    EXPECT_EQ(window->DlgMain()->Storage().productRecord().product_name, product);
    // Exactly one inspection row for the product exists in the inspection database.
    EXPECT_EQ(admin.value(QStringLiteral("SELECT COUNT(*) FROM vorn_alpha_v1_ch2.t_inspection "
                                         "WHERE product_name = %1")
                              .arg(Quoted(product))),
              "1");
}

TEST_F(SetupPagesTest, SystemPageConnectsTheHeadAndShowsThePollReopeningIt) {
    QTemporaryDir serial;
    StopStation();
    // Set before StartStation so the new station looks for its serial ports in the temporary
    // directory.
    qputenv("STATION_SERIAL_DIR", serial.path().toLocal8Bit());
    // Made before the station starts, so the port exists when the page connects to it.
    PseudoTerminal head(serial.path(), 3);
    StartStation();
    CSetupVornDlg& page = window->DlgSetup()->SystemPage();
    ASSERT_EQ(page.PortState()->text(), "- 연결상태 : 연결해제");

    page.PortList()->setCurrentIndex(2);  // COM3
    QTest::mouseClick(page.ConnectButton(), Qt::LeftButton);
    EXPECT_EQ(page.PortState()->text(), "- 연결상태 : 연결");
    EXPECT_FALSE(page.ConnectButton()->isEnabled());
    EXPECT_TRUE(page.DisconnectButton()->isEnabled());
    // Discards whatever the terminal received so far, so the next read returns the Up command's
    // frame.
    head.drain();
    QTest::mouseClick(page.Button(QStringLiteral("Up")), Qt::LeftButton);
    const QByteArray frame = head.receive(7);
    ASSERT_EQ(frame.size(), 7);
    // Of the seven-byte frame only byte 3 is checked.
    EXPECT_EQ(static_cast<uint8_t>(frame[3]), 0x08);

    QTest::mouseClick(page.DisconnectButton(), Qt::LeftButton);
    EXPECT_EQ(page.PortState()->text(), "- 연결상태 : 연결해제");
    EXPECT_TRUE(page.ConnectButton()->isEnabled());
    // The port is still there: the once-a-second status poll opens it again, and the page says so.
    EXPECT_TRUE(
        WaitUntil([&page] { return page.PortState()->text() == "- 연결상태 : 연결"; }, 3000));
    // Restarts without the serial directory, which is removed when this test body ends, so the
    // station TearDown stops does not depend on it.
    StopStation();
    qunsetenv("STATION_SERIAL_DIR");
    StartStation();
}

TEST_F(SetupPagesTest, BrightnessAndColourActAtOnce) {
    CSetupVornDlg& page = window->DlgSetup()->SystemPage();
    CDlgMain& main = *window->DlgMain();
    // Index 60 takes effect at once, without a save, in both the configuration and the sensor.
    page.BrightnessList()->setCurrentIndex(60);
    EXPECT_EQ(main.Config().Camera_Brightness, 60);
    EXPECT_EQ(main.Sensor()->brightness, 60);
    page.ChooseColour(1);
    EXPECT_EQ(main.phonoluxVideoColor(), 1);
    // Choosing colour 0 also checks the Gray button.
    page.ChooseColour(0);
    EXPECT_EQ(main.Config().Phonolux_Video_Color, 0);
    EXPECT_EQ(main.phonoluxVideoColor(), 0);
    EXPECT_TRUE(page.Gray()->isChecked());
}

// The page's own writes: a name code page 949 cannot hold was written with '?' and the list
// reload then kept the previous row, so the next sensor save overwrote another product.
TEST_F(SetupPagesTest, ANameCodePage949CannotHoldIsRefusedBeforeAnythingIsWritten) {
    // The only prefixed product; each refused case must leave it as the page's current product.
    const QString kept = prefix + QStringLiteral("kept");
    AddProduct(kept, 7000);
    CDlgSetupSC page(Station());
    page.SetCurrentProduct(kept);
    page.Initialize();
    ASSERT_EQ(page.CurrentProduct(), kept);
    page.TimeBox()->setCurrentIndex(0);
    page.DefaultIpEdit()->setText(QStringLiteral("127.0.0.1"));
    struct Case {
        QString tool;
        QString product;
        QString text;
    };
    // Four names with a character code page 949 cannot hold, each reported with that character and
    // its code point, and one of prefix plus 100 characters, over the limit whenever the prefix is
    // not empty.
    const Case cases[] = {
        {QStringLiteral("T"), prefix + QStringLiteral("e😀"),
         QStringLiteral("'2.Tool + Option'에 코드 페이지 949(EUC-KR)로 저장할 수 없는 문자가 "
                        "있습니다: '😀'(U+1F600)")},
        {QStringLiteral("T"), prefix + QStringLiteral("e😁"),
         QStringLiteral("'2.Tool + Option'에 코드 페이지 949(EUC-KR)로 저장할 수 없는 문자가 "
                        "있습니다: '😁'(U+1F601)")},
        {QStringLiteral("café"), prefix + QStringLiteral("e1"),
         QStringLiteral("'1.Tool(Org)'에 코드 페이지 949(EUC-KR)로 저장할 수 없는 문자가 "
                        "있습니다: 'é'(U+00E9)")},
        {QStringLiteral("T"), prefix + QStringLiteral("a–b"),
         QStringLiteral("'2.Tool + Option'에 코드 페이지 949(EUC-KR)로 저장할 수 없는 문자가 "
                        "있습니다: '–'(U+2013)")},
        {QStringLiteral("T"), prefix + QString(100, u'x'),
         QStringLiteral("'2.Tool + Option'은(는) 100자까지 입력할 수 있습니다 (입력 %1자).")
             .arg(prefix.size() + 100)},
    };
    for (const Case& c : cases) {
        dialogs.clear();
        page.BaseToolBox()->setEditText(c.tool);
        page.ProductBox()->setEditText(c.product);
        QTest::mouseClick(page.Button(QStringLiteral("추가")), Qt::LeftButton);
        const auto shown = dialogs.messages();
        ASSERT_EQ(shown.size(), 1u) << c.product.toStdString();
        EXPECT_EQ(shown[0].caption, "제품설정");
        EXPECT_EQ(shown[0].text, c.text);
    }
    // Both databases still hold only the kept product.
    for (const char* database : {kWebDatabaseName, kBridgeDatabaseName}) {
        EXPECT_EQ(admin.value(QStringLiteral("SELECT COUNT(*) FROM %1.t_product WHERE product_name "
                                             "LIKE %2")
                                  .arg(database, Quoted(prefix + "%"))),
                  "1")
            << database;
    }
    EXPECT_EQ(page.CurrentProduct(), kept);
}

// The same name twice could not be loaded any more (the load needs exactly one row).
TEST_F(SetupPagesTest, AddingAnExistingNameIsRefusedWithAMessage) {
    const QString product = prefix + QStringLiteral("once");
    // Already present in both databases before the page tries to add the same name.
    AddProduct(product, 7000);
    CDlgSetupSC page(Station());
    page.Initialize();
    page.BaseToolBox()->setEditText(QStringLiteral("T"));
    page.ProductBox()->setEditText(product);
    page.TimeBox()->setCurrentIndex(0);
    page.DefaultIpEdit()->setText(QStringLiteral("127.0.0.1"));
    QTest::mouseClick(page.Button(QStringLiteral("추가")), Qt::LeftButton);
    const auto shown = dialogs.messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "제품설정");
    EXPECT_EQ(shown[0].text, QStringLiteral("'%1'은(는) 이미 등록된 제품명입니다 (Web, Bridge "
                                            "데이터베이스).")
                                 .arg(product));
    for (const char* database : {kWebDatabaseName, kBridgeDatabaseName}) {
        EXPECT_EQ(admin.value(QStringLiteral("SELECT COUNT(*) FROM %1.t_product WHERE "
                                             "product_name = %2")
                                  .arg(database, Quoted(product))),
                  "1");
        // Still exactly one sensor row in each database.
        EXPECT_EQ(SensorValue(database, product, QStringLiteral("COUNT(*)")), "1");
    }
    // The product still loads.
    EXPECT_TRUE(window->DlgMain()->selectProduct(product, true));
}

// "4. Default IP " stored any text as the camera address.
TEST_F(SetupPagesTest, TheCameraAddressIsCheckedOnAddAndSave) {
    const QString product = prefix + QStringLiteral("ip");
    AddProduct(product, 7000);
    CDlgMain& main = *window->DlgMain();
    main.Config().Sensor_Default_Ip = QStringLiteral("127.0.0.1");
    CDlgSetupSC page(Station());
    page.SetCurrentProduct(product);
    page.Initialize();
    const struct {
        const char* address;
        const char* text;
    } cases[] = {{"", "IP를 입력해 주세요"},
                 {"0.0.0.0", "IP를 입력해 주세요"},
                 {"camera-1", "'camera-1'은(는) IP 주소가 아닙니다 (예: 192.168.0.10)."},
                 {"10.0.0.256", "'10.0.0.256'은(는) IP 주소가 아닙니다 (예: 192.168.0.10)."}};
    for (const auto& c : cases) {
        page.DefaultIpEdit()->setText(QString::fromUtf8(c.address));
        // Both buttons run the same check; a yes is scripted in case a confirmation comes first.
        for (const char* button : {"저장", "추가"}) {
            dialogs.clear();
            dialogs.scriptAnswers({true});
            QTest::mouseClick(page.Button(QString::fromUtf8(button)), Qt::LeftButton);
            const auto shown = dialogs.messages();
            ASSERT_EQ(shown.size(), 1u) << c.address << " " << button;
            EXPECT_EQ(shown[0].caption, "4. Default IP");
            EXPECT_EQ(shown[0].text, QString::fromUtf8(c.text));
        }
    }
    // None of the refused attempts changed the stored default address.
    EXPECT_EQ(main.Config().Sensor_Default_Ip, "127.0.0.1");
    // Surrounding spaces are trimmed before the check and the save.
    page.DefaultIpEdit()->setText(QStringLiteral(" 127.0.0.5 "));
    dialogs.clear();
    dialogs.scriptAnswers({true});
    QTest::mouseClick(page.Button(QStringLiteral("저장")), Qt::LeftButton);
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_EQ(main.Config().Sensor_Default_Ip, "127.0.0.5");
}

// A save onto a row that is not there looked like a success.
TEST_F(SetupPagesTest, ASaveThatFindsNoRowSaysSo) {
    const QString product = prefix + QStringLiteral("top");
    AddProduct(product, 7000);
    CDlgSetupSC page(Station());
    page.SetCurrentProduct(product);
    page.Initialize();
    // The page loaded the Top row of the product.
    ASSERT_EQ(page.FreqMaxEdit()->text(), "7000");
    // The page offers "Bottom"; the product has only its "Top" row.
    QTest::mouseClick(page.BottomRadio(), Qt::LeftButton, {}, QPoint(8, 14));
    ASSERT_TRUE(page.BottomRadio()->isChecked());
    // Values that pass all fifteen checks.
    page.FreqMinEdit()->setText(QStringLiteral("100"));
    page.FreqMaxEdit()->setText(QStringLiteral("24000"));
    for (int k = 0; k < 5; ++k) {
        page.FilterMinEdit(k)->setText(QString::number(1000 + k * 1000));
        page.FilterMaxEdit(k)->setText(QString::number(1500 + k * 1000));
        page.FilterLevelEdit(k)->setText(QString::number(50 + k));
    }
    page.FocusTimeBox()->setCurrentIndex(49);
    page.InitialExceptionBox()->setCurrentIndex(5);
    page.FocusOptionBox()->setCurrentIndex(4);
    page.BlockGainBox()->setCurrentIndex(3);
    page.ChooseBeamforming(true);
    page.BeamformingCountBox()->setCurrentIndex(2);
    // Captures the log from here on, so the same message can be found in it too.
    LogCapture log;
    dialogs.clear();
    dialogs.scriptAnswers({true});
    page.SaveSensorSettings();
    const QString text = QStringLiteral(
                             "'%1' Bottom 센서정보 저장: 변경된 데이터가 없습니다 (Web, "
                             "Bridge 데이터베이스에 해당 행이 없습니다).")
                             .arg(product);
    const auto shown = messagesWithCaption(QStringLiteral("제품설정"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, text);
    EXPECT_TRUE(log.containsPart(text));
    EXPECT_EQ(SensorValue(kWebDatabaseName, product, QStringLiteral("COUNT(*)"),
                          QStringLiteral("Bottom")),
              "0");

    // "저장" of a product that is not in the databases (typed into the box).
    page.ProductBox()->setEditText(prefix + QStringLiteral("typed"));
    page.BaseToolBox()->setEditText(QStringLiteral("T"));
    page.TimeBox()->setCurrentIndex(0);
    page.DefaultIpEdit()->setText(QStringLiteral("127.0.0.1"));
    dialogs.clear();
    dialogs.scriptAnswers({true});
    QTest::mouseClick(page.Button(QStringLiteral("저장")), Qt::LeftButton);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text,
              QStringLiteral("'%1typed' 제품정보 저장: 변경된 데이터가 없습니다 (Web, Bridge "
                             "데이터베이스에 해당 행이 없습니다).")
                  .arg(prefix));
}

// "업데이트" onto a product without a sensor row logged "Update : OK"; its log line chained
// arg() onto the names, so a name holding "%3" was garbled.
TEST_F(SetupPagesTest, CopyOntoAProductWithoutSensorRowsSaysSoAndLogsNamesAsTheyAre) {
    // Both names go into one arg() call each: chained, "%3" would be taken for a placeholder.
    const QString source = prefix + QStringLiteral("src%3");
    // Names carrying %3 and %1; inserted directly, so bare has a product row but no sensor row in
    // either database.
    const QString bare = prefix + QStringLiteral("bare%1");
    for (const char* database : {kWebDatabaseName, kBridgeDatabaseName}) {
        admin.query(QStringLiteral("INSERT INTO %1.t_product(product_name, time) VALUES (%2, 10), "
                                   "(%3, 10)")
                        .arg(database, Quoted(source), Quoted(bare)));
        admin.query(QStringLiteral("INSERT INTO %1.t_sensor(product_name, sensor_type, freq_max) "
                                   "VALUES (%2, 'Top', 9100)")
                        .arg(database, Quoted(source)));
    }
    CDlgSetupSC page(Station());
    page.SetCurrentProduct(source);
    page.Initialize();
    // The row of the source product that SetCurrentProduct selected.
    const int sourceRow = page.SelectedRow();
    const int bareRow = RowOf(page.ToolList(), 2, bare);
    ASSERT_GE(bareRow, 0);
    page.ToolList()->item(bareRow, 0)->setCheckState(Qt::Checked);
    LogCapture log;
    dialogs.scriptAnswers({true});
    QTest::mouseClick(page.Button(QStringLiteral("업데이트")), Qt::LeftButton);
    // One multi-argument arg() fills each placeholder in a single pass, so the names' own "%3" and
    // "%1" stay as text; chained calls would take them for placeholders.
    EXPECT_TRUE(
        log.contains(QStringLiteral("[Source Index = %1, %2][Target Index : %3] Check = 1, "
                                    "%4")
                         .arg(QString::number(sourceRow), source, QString::number(bareRow), bare)))
        << log.lines().join('\n').toStdString();
    EXPECT_FALSE(log.containsPart(QStringLiteral("Update : OK")));
    const auto told = dialogs.messages();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].caption, "[주의]Tool 정보 업데이트");
    // The warning lists the products that were left without an update.
    EXPECT_EQ(told[0].text, QStringLiteral("센서정보가 없어 업데이트되지 않은 Tool: %1").arg(bare));
}

// The page took the hosts unchecked: an empty database host made the client library use this
// machine's socket, so edits went to the station's own server.
TEST_F(SetupPagesTest, SystemPageRefusesAddressesItCannotUse) {
    CSetupVornDlg& page = window->DlgSetup()->SystemPage();
    CDlgMain& main = *window->DlgMain();
    const StationConfig before = main.Config();
    // A valid title and folder, so the addresses are the only reason for a refusal.
    page.TitleEdit()->setText(QStringLiteral("검사기"));
    page.FolderLabel()->setText(QStringLiteral("/tmp/results"));
    struct Case {
        QLineEdit* edit;
        const char* address;
        const char* caption;
        const char* text;
    };
    // Each case breaks one address: web, bridge, control or streaming. The bridge host also
    // accepts host names, while the control server accepts only IP addresses.
    const Case cases[] = {
        {page.WebIp(), "", "Vorn DB Server IP", "IP를 입력해 주세요"},
        {page.BridgeIp(), "0.0.0.0", "Bridge DB Server IP", "IP를 입력해 주세요"},
        {page.BridgeIp(), "db server", "Bridge DB Server IP",
         "'db server'은(는) IP 주소나 호스트 이름이 아닙니다."},
        {page.ControlIp(), "abc", "Web Control Server",
         "'abc'은(는) IP 주소가 아닙니다 (예: 192.168.0.10)."},
        {page.StreamingIp(), "", "Vorn Streming Server", "IP를 입력해 주세요"},
    };
    for (const Case& c : cases) {
        const QString previous = c.edit->text();
        c.edit->setText(QString::fromUtf8(c.address));
        dialogs.clear();
        QTest::mouseClick(page.Button(QStringLiteral("저장"), 1), Qt::LeftButton);
        ASSERT_EQ(dialogs.messages().size(), 1u) << c.address;
        EXPECT_EQ(dialogs.messages()[0].caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(dialogs.messages()[0].text, QString::fromUtf8(c.text));
        // Restores the field so the next case breaks only its own address.
        c.edit->setText(previous);
    }
    // After all refusals the configuration, the web profile and the control link still hold the
    // hosts they had before.
    EXPECT_EQ(main.Config().Vorn_db_server, before.Vorn_db_server);
    EXPECT_EQ(main.Config().Bridge_db_server, before.Bridge_db_server);
    EXPECT_EQ(main.Storage().profiles().web().host, before.Vorn_db_server);
    EXPECT_EQ(main.ControlLink().Socket().ServerAddress(), before.Vorn_control_server);
    EXPECT_EQ(main.Config().SW_Title, before.SW_Title);

    // The checks before the pings too: nothing is pinged or taken over.
    page.ControlIp()->setText(QStringLiteral("abc"));
    dialogs.clear();
    QTest::mouseClick(page.Button(QStringLiteral("서버 체크"), 2), Qt::LeftButton);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text, "'abc'은(는) IP 주소가 아닙니다 (예: 192.168.0.10).");
    EXPECT_EQ(main.Config().Vorn_control_server, before.Vorn_control_server);
    // A host name with an empty label is refused for the web server.
    page.WebIp()->setText(QStringLiteral("db..x"));
    dialogs.clear();
    QTest::mouseClick(page.Button(QStringLiteral("서버 체크"), 0), Qt::LeftButton);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].caption, "Vorn DB Server IP");
}

// The system page shows and edits both database passwords, the hosts, the folders and the head:
// it asks for the password of the day, once per visit of the Setup tab.
TEST_F(SetupPagesTest, SystemPageAsksForThePasswordOncePerVisit) {
    // Fixes the date, so the right and wrong passwords below are known.
    window->SetSettingsDateSource([] { return QDate(2026, 1, 5); });
    CDlgSetup& setup = *window->DlgSetup();
    CSetupVornDlg& page = setup.SystemPage();
    auto clickMainTab = [this](int index) {
        QTest::mouseClick(window->TabCtrl(), Qt::LeftButton, {},
                          window->TabCtrl()->GetItemRect(index).center());
    };
    auto clickSystemTab = [&setup] {
        QTest::mouseClick(setup.TabCtrl(), Qt::LeftButton, {},
                          setup.TabCtrl()->GetItemRect(CDlgSetup::kSystemPage).center());
    };
    int asked = 0;
    // Queues one answer for the next password dialog: a null string cancels it, any other text is
    // typed and confirmed, and each dialog seen adds one to asked.
    auto answer = [&asked](const QString& typed) {
        WhenShown<CDlgPassword>([&asked, typed](CDlgPassword& d) {
            ++asked;
            EXPECT_EQ(d.Edit()->echoMode(), QLineEdit::Password);
            if (typed.isNull()) {
                d.reject();
                return;
            }
            d.Edit()->setText(typed);
            QTest::mouseClick(d.OkButton(), Qt::LeftButton);
        });
    };
    clickMainTab(1);
    ASSERT_TRUE(setup.isVisible());

    // Cancelled: silent, and the sensor page stays.
    answer(QString());
    clickSystemTab();
    ASSERT_TRUE(WaitUntil([&asked] { return asked == 1; }));
    // A short wait after the dialog closes, so any page switch would already have happened.
    QTest::qWait(50);
    EXPECT_FALSE(page.isVisible());
    EXPECT_EQ(setup.CurrentPage(), CDlgSetup::kSensorPage);
    EXPECT_EQ(setup.TabCtrl()->GetCurSel(), CDlgSetup::kSensorPage);
    EXPECT_TRUE(dialogs.messages().empty());

    // Wrong (yesterday's): told so, still closed.
    answer(QStringLiteral("tonewise0104"));
    clickSystemTab();
    ASSERT_TRUE(WaitUntil([this] { return !messagesWithCaption("[ERROR]").empty(); }));
    EXPECT_EQ(messagesWithCaption("[ERROR]")[0].text, "비밀번호가 틀렸습니다..!!!");
    EXPECT_FALSE(page.isVisible());

    answer(QStringLiteral("tonewise0105"));
    clickSystemTab();
    ASSERT_TRUE(WaitUntil([&page] { return page.isVisible(); }));
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(setup.CurrentPage(), CDlgSetup::kSystemPage);
    // The database passwords are never shown as text.
    for (QLineEdit* password : {page.WebPassword(), page.BridgePassword()}) {
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(password->text().isEmpty());
        EXPECT_NE(password->displayText(), password->text());
        EXPECT_FALSE(password->displayText().contains(QRegularExpression("[0-9]")));
    }

    // Within the visit the page opens at once.
    QTest::mouseClick(setup.TabCtrl(), Qt::LeftButton, {},
                      setup.TabCtrl()->GetItemRect(0).center());
    clickSystemTab();
    EXPECT_TRUE(page.isVisible());
    QTest::qWait(100);
    EXPECT_EQ(asked, 3);

    // A new visit starts on the sensor page and asks again.
    clickMainTab(0);
    clickMainTab(1);
    EXPECT_EQ(setup.CurrentPage(), CDlgSetup::kSensorPage);
    EXPECT_FALSE(page.isVisible());
    EXPECT_TRUE(setup.PositionPage().isVisible());
    answer(QString());
    clickSystemTab();
    ASSERT_TRUE(WaitUntil([&asked] { return asked == 4; }));
    QTest::qWait(50);
    EXPECT_FALSE(page.isVisible());
    // Leaves the Setup tab at the end.
    clickMainTab(0);
}

}  // namespace
