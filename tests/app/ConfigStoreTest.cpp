/*
 * Checks the station's INI store: defaults on a fresh file, the fixed order of key reads and
 * writes together with a round trip, and the fallback to defaults for unusable or out-of-range
 * values with their log lines. It also checks the device parameters chosen by the file-save mode.
 * Each test works in its own temporary directory, and hand-written files start with the section
 * the store reads, so the store finds their keys.
 */
#include "app/ConfigStore.h"

#include "tests/support/LogCapture.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ConfigStoreTest : public ::testing::Test {
  protected:
    QString iniPath() const { return dir.filePath("station.ini"); }
    void writeIni(const QByteArray& body) {
        QFile file(iniPath());
        // ASSERT_TRUE in a helper returns only from the helper, so a failed open leaves the file
        // unwritten while the test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Vorn_Test_01_2ch]\n" + body);
    }
    QTemporaryDir dir;
};

// Fields set before loading are overwritten, so load sets them even when the file holds no keys.
TEST_F(ConfigStoreTest, FreshStoreYieldsEveryDefault) {
    ConfigStore store(iniPath());
    StationConfig config;
    config.SW_Title = "changed before load";
    config.Buzzer_Enable = 9;
    store.load(config);

    EXPECT_EQ(config.SW_Title, QString::fromUtf8("2채널 음향검사기"));
    EXPECT_EQ(config.Sensor_title, "Sensor #1");
    EXPECT_EQ(config.Sensor_Default_Ip, "0.0.0.0");
    EXPECT_EQ(config.Vorn_db_server, "127.0.0.1");
    EXPECT_EQ(config.Bridge_db_server, "127.0.0.1");
    EXPECT_EQ(config.Vorn_control_server, "127.0.0.1");
    EXPECT_EQ(config.Vorn_Streming_server_0_ip, "127.0.0.1");
    EXPECT_EQ(config.Vorn_Streming_server_1_ip, "127.0.0.1");
    EXPECT_EQ(config.Vorn_db_server_pw, "7391");
    EXPECT_EQ(config.Bridge_db_server_pw, "7391");
    EXPECT_EQ(config.Buzzer_Enable, 1);
    EXPECT_EQ(config.ugv_type, 1);
    EXPECT_EQ(config.File_Save_Mode, 2);
    EXPECT_EQ(config.Motor_Port, -1);
    EXPECT_EQ(config.Inspection_View_Mode, 1);
    EXPECT_EQ(config.AI2_OK_Save_Option, 1);
    EXPECT_EQ(config.Inspection_Debug_Flag_Sensor, 0);
    // The spectrum default 130 is also the top of its bound in the bound cases below.
    EXPECT_EQ(config.Spectrogram_MAX_DB, 80);
    EXPECT_EQ(config.Spectrum_MAX_DB, 130);
    EXPECT_EQ(config.Camera_Brightness, 25);
    EXPECT_EQ(config.Phonolux_Video_Color, 0);
    EXPECT_TRUE(config.plant_id.isEmpty());
    EXPECT_TRUE(config.Product_Name.isEmpty());
    EXPECT_TRUE(config.FolderName_Result.isEmpty());

    // Motor values come from their own load call and have their own defaults.
    MotorConfig motor;
    store.loadMotor(motor);
    EXPECT_EQ(motor.Motor_address, 1);
    EXPECT_EQ(motor.Motor_pan_speed, 50);
    EXPECT_EQ(motor.Motor_tilt_speed, 50);
}

// The station table's keys in their fixed order (index 0 where a key carries one).
const QStringList kStationKeysInOrder = {"Vorn_db_server",
                                         "Vorn_db_server_pw",
                                         "Bridge_db_server",
                                         "Bridge_db_server_pw",
                                         "Vorn_control_server",
                                         "Vorn_Streming_server_0_ip",
                                         "Vorn_Streming_server_1_ip",
                                         "SW_Title",
                                         "Buzzer_Enable",
                                         "plant_id",
                                         "ugv_id",
                                         "ugv_code",
                                         "ugv_type",
                                         "File_Save_Mode",
                                         "Product_Name",
                                         "Motor_Port",
                                         "FolderName_Result",
                                         "FolderName_Network",
                                         "Inspection_View_Mode",
                                         "AI2_OK_Save_Option",
                                         "Inspection_Debug_Flag_Sensor_0",
                                         "Spectrogram_MAX_DB",
                                         "Spectrum_MAX_DB",
                                         "Moving_Option",
                                         "Sensor_title_0",
                                         "Filter_Display",
                                         "Audio_Shift",
                                         "Sensor_Default_Ip_0",
                                         "Camera_Brightness",
                                         "Phonolux_Video_Color",
                                         "Run_Record_Enable"};
const QStringList kMotorKeysInOrder = {"Motor_address", "Motor_pan_speed", "Motor_tilt_speed"};

// Turns keys into the "read key" or "write key" lines the access observer records, so whole
// sequences can be compared.
QStringList Prefixed(const QString& prefix, const QStringList& keys) {
    QStringList result;
    for (const QString& key : keys) {
        result << prefix + key;
    }
    return result;
}

TEST_F(ConfigStoreTest, SaveThenLoadRoundTripsEveryKeyInOrder) {
    StationConfig config;
    // SW_Title and FolderName_Result hold Korean text, so the round trip carries non-ASCII values.
    config.SW_Title = QString::fromUtf8("검사기 3호");
    config.plant_id = "P-7";
    config.Motor_Port = 4;
    config.Audio_Shift = -2;
    config.FolderName_Result = "/data/결과";
    MotorConfig motor{7, 20, 30};
    QStringList accesses;
    // The observer sees each key access in order, so comparing lists checks both which keys are
    // touched and their order.
    const auto record = [&accesses](ConfigStore::Access access, const QString& key) {
        accesses << (access == ConfigStore::Access::Read ? "read " : "write ") + key;
    };
    {
        ConfigStore store(iniPath());
        store.setAccessObserver(record);
        store.saveMotor(motor);
        store.save(config);
    }
    // saveMotor runs first here, so the motor writes come before the station writes.
    EXPECT_EQ(accesses, Prefixed("write ", kMotorKeysInOrder + kStationKeysInOrder));

    accesses.clear();
    ConfigStore store(iniPath());
    store.setAccessObserver(record);
    StationConfig loaded;
    store.load(loaded);
    MotorConfig loadedMotor;
    store.loadMotor(loadedMotor);
    // Here the station load runs first, then the motor load.
    EXPECT_EQ(accesses, Prefixed("read ", kStationKeysInOrder + kMotorKeysInOrder));
    EXPECT_EQ(ConfigStore::keyOrder(), kStationKeysInOrder);

    EXPECT_EQ(loaded.SW_Title, config.SW_Title);
    EXPECT_EQ(loaded.plant_id, "P-7");
    EXPECT_EQ(loaded.Motor_Port, 4);
    EXPECT_EQ(loaded.Audio_Shift, -2);
    EXPECT_EQ(loaded.FolderName_Result, config.FolderName_Result);
    EXPECT_EQ(loadedMotor.Motor_address, 7);
    EXPECT_EQ(loadedMotor.Motor_pan_speed, 20);
    EXPECT_EQ(loadedMotor.Motor_tilt_speed, 30);

    QSettings raw(iniPath(), QSettings::IniFormat);
    raw.beginGroup(ConfigStore::kSection);
    // 31 station keys and 3 motor keys give 34 keys in the section, so save writes nothing beyond
    // the listed keys.
    EXPECT_EQ(raw.childKeys().size(), kStationKeysInOrder.size() + kMotorKeysInOrder.size());
}

struct GarbageCase {
    const char* line;
    // A pointer to the member lets one test read whichever int field a case names.
    int StationConfig::*field;
    int expected;
    // Shows the INI line as the case's name in test output.
    friend void PrintTo(const GarbageCase& c, std::ostream* os) { *os << c.line; }
};

class ConfigGarbageTest : public ConfigStoreTest,
                          public ::testing::WithParamInterface<GarbageCase> {};

TEST_P(ConfigGarbageTest, UnusableIntegerFallsBackToDefault) {
    // The ugv_code line after the bad one shows that a bad value does not stop the keys that
    // follow.
    writeIni(QByteArray(GetParam().line) + "\nugv_code=kept\n");
    ConfigStore store(iniPath());
    StationConfig config;
    store.load(config);
    EXPECT_EQ(config.*(GetParam().field), GetParam().expected) << GetParam().line;
    EXPECT_EQ(config.ugv_code, "kept");
}

// Non-numeric text, trailing characters, a number past the int range, a comma list and a stored
// variant all give the default; 0 is kept, a negative view mode falls back and a negative audio
// shift is kept.
INSTANTIATE_TEST_SUITE_P(
    Values, ConfigGarbageTest,
    ::testing::Values(
        GarbageCase{"Buzzer_Enable=abc", &StationConfig::Buzzer_Enable, 1},
        GarbageCase{"Buzzer_Enable=0", &StationConfig::Buzzer_Enable, 0},
        GarbageCase{"Spectrum_MAX_DB=12x", &StationConfig::Spectrum_MAX_DB, 130},
        GarbageCase{"Spectrum_MAX_DB=99999999999", &StationConfig::Spectrum_MAX_DB, 130},
        GarbageCase{"Spectrum_MAX_DB=1, 2", &StationConfig::Spectrum_MAX_DB, 130},
        GarbageCase{"Motor_Port=@Variant(\\0\\0\\0\\x7f)", &StationConfig::Motor_Port, -1},
        GarbageCase{"Inspection_View_Mode=-3", &StationConfig::Inspection_View_Mode, 1},
        GarbageCase{"Inspection_View_Mode=2", &StationConfig::Inspection_View_Mode, 2},
        GarbageCase{"Audio_Shift=-4", &StationConfig::Audio_Shift, -4}));

// A value that sizes work and lies outside its bound gives its default and one log line.
struct BoundCase {
    const char* line;
    int StationConfig::*field;
    int expected;
    // Whether exactly one log line is expected; false means none.
    bool logged;
    friend void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.line; }
};

class ConfigBoundTest : public ConfigStoreTest, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(ConfigBoundTest, OutOfRangeFallsBackToDefaultWithOneLine) {
    writeIni(QByteArray(GetParam().line) + "\nugv_code=kept\n");
    ConfigStore store(iniPath());
    StationConfig config;
    // The capture starts before load so every line load logs is seen.
    LogCapture log;
    store.load(config);
    EXPECT_EQ(config.*(GetParam().field), GetParam().expected);
    EXPECT_EQ(config.ugv_code, "kept");
    const QStringList lines = log.lines();
    if (GetParam().logged) {
        ASSERT_EQ(lines.size(), 1) << lines.join('|').toStdString();
        // The key is the text before '=', e.g. "Spectrum_MAX_DB" from "Spectrum_MAX_DB=29".
        const QString key = QString::fromLatin1(GetParam().line).section('=', 0, 0);
        EXPECT_TRUE(lines[0].startsWith("[Config] " + key + "=")) << lines[0].toStdString();
        // The line must end with the default that was used, e.g. "the default 130 is used".
        EXPECT_TRUE(
            lines[0].endsWith(QStringLiteral("the default %1 is used").arg(GetParam().expected)))
            << lines[0].toStdString();
    } else {
        EXPECT_TRUE(lines.isEmpty()) << lines.join('|').toStdString();
    }
}

// The bounds these cases show: Spectrum_MAX_DB 30..130; Spectrogram_MAX_DB refuses 0 and takes
// 130; Audio_Shift -31..31 with default 0; Camera_Brightness takes 100 and refuses 101 and -1;
// Moving_Option takes -10 and refuses 11. Values inside a bound log nothing.
INSTANTIATE_TEST_SUITE_P(
    Values, ConfigBoundTest,
    ::testing::Values(
        // One paint drew a grid line per 10 dB: 100000000 took seconds; near INT_MAX the scale's
        // "+ 30" overflowed.
        BoundCase{"Spectrum_MAX_DB=100000000", &StationConfig::Spectrum_MAX_DB, 130, true},
        BoundCase{"Spectrum_MAX_DB=2147483647", &StationConfig::Spectrum_MAX_DB, 130, true},
        BoundCase{"Spectrum_MAX_DB=-31", &StationConfig::Spectrum_MAX_DB, 130, true},
        BoundCase{"Spectrum_MAX_DB=29", &StationConfig::Spectrum_MAX_DB, 130, true},
        BoundCase{"Spectrum_MAX_DB=30", &StationConfig::Spectrum_MAX_DB, 30, false},
        BoundCase{"Spectrum_MAX_DB=130", &StationConfig::Spectrum_MAX_DB, 130, false},
        BoundCase{"Spectrum_MAX_DB=131", &StationConfig::Spectrum_MAX_DB, 130, true},
        // The colour scale divides by a quarter of it.
        BoundCase{"Spectrogram_MAX_DB=0", &StationConfig::Spectrogram_MAX_DB, 80, true},
        BoundCase{"Spectrogram_MAX_DB=130", &StationConfig::Spectrogram_MAX_DB, 130, false},
        BoundCase{"Spectrogram_MAX_DB=-2147483648", &StationConfig::Spectrogram_MAX_DB, 80, true},
        // A 32-bit sample is shifted by at most 31 bits.
        BoundCase{"Audio_Shift=-31", &StationConfig::Audio_Shift, -31, false},
        BoundCase{"Audio_Shift=31", &StationConfig::Audio_Shift, 31, false},
        BoundCase{"Audio_Shift=32", &StationConfig::Audio_Shift, 0, true},
        BoundCase{"Audio_Shift=-2147483648", &StationConfig::Audio_Shift, 0, true},
        BoundCase{"Camera_Brightness=100", &StationConfig::Camera_Brightness, 100, false},
        BoundCase{"Camera_Brightness=101", &StationConfig::Camera_Brightness, 25, true},
        BoundCase{"Camera_Brightness=-1", &StationConfig::Camera_Brightness, 25, true},
        BoundCase{"Moving_Option=-10", &StationConfig::Moving_Option, -10, false},
        BoundCase{"Moving_Option=11", &StationConfig::Moving_Option, 0, true},
        // Not bounded: kept and saved only.
        BoundCase{"ugv_id=2147483647", &StationConfig::ugv_id, 2147483647, false}));

// Address 261 lies outside 1..10 and pan speed 300 also falls back, one log line each for two in
// all; tilt speed 100 is kept.
TEST_F(ConfigStoreTest, MotorBytesOutsideThePagesRangeFallBackBeforeTheyAreCut) {
    writeIni("Motor_address=261\nMotor_pan_speed=300\nMotor_tilt_speed=100\n");
    ConfigStore store(iniPath());
    MotorConfig motor;
    LogCapture log;
    store.loadMotor(motor);
    EXPECT_EQ(motor.Motor_address, 1);  // 261 was cut to 5 before
    EXPECT_EQ(motor.Motor_pan_speed, 50);
    EXPECT_EQ(motor.Motor_tilt_speed, 100);
    EXPECT_EQ(log.lines().size(), 2);
    EXPECT_TRUE(log.contains("[Config] Motor_address=261 is outside 1..10: the default 1 is used"));
}

// "a, b" reads as a list and so falls back, numeric text stays text, surrounding quotes are
// removed, and the line of non-text bytes does not disturb the keys around it.
TEST_F(ConfigStoreTest, TextKeyHoldingAListFallsBackToDefault) {
    writeIni("SW_Title=a, b\nplant_id=42\nSensor_Default_Ip_0=\"10.0.0.9\"\n\x01\xff=\xfe\n");
    ConfigStore store(iniPath());
    StationConfig config;
    store.load(config);
    EXPECT_EQ(config.SW_Title, QString::fromUtf8("2채널 음향검사기"));
    EXPECT_EQ(config.plant_id, "42");
    EXPECT_EQ(config.Sensor_Default_Ip, "10.0.0.9");
}

TEST(StationConfigTest, FileSaveModeChoosesDeviceParameters) {
    // Mode 2 gives parameter 7 a value of 25 and modes 0, 1 and 3 give 50; parameter 6 is 100 for
    // each of them.
    for (auto [mode, expected] : {std::pair{2, 25}, {0, 50}, {1, 50}, {3, 50}}) {
        StationConfig config;
        config.File_Save_Mode = mode;
        EXPECT_EQ(config.deviceParameter7(), expected) << mode;
        EXPECT_EQ(config.deviceParameter6(), 100);
    }
}

}  // namespace
