/*
 * Loads and saves the station settings through one table that pairs each key with an int or
 * QString member of StationConfig, so load and save walk the same keys in the same order. Every
 * access goes through read and write, which tell the observer before touching QSettings, and all
 * of it happens inside the kSection group. Integers pass IntOr and then Bounded, texts pass
 * TextOr, and a value that is absent, of the wrong type or outside its bound gives the value of a
 * default-constructed config. The three motor bytes are read and written by hand with the same
 * rules.
 */
#include "app/ConfigStore.h"

#include "app/DebugLog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <variant>
#include <vector>

namespace {

using Field = std::variant<int StationConfig::*, QString StationConfig::*>;

// The variant's alternative decides how the key is read: an int member goes through IntOr and
// Bounded, a QString member through TextOr.
struct KeyEntry {
    const char* key;
    Field field;
};

// The fixed order in which the station reads and writes its keys.
const std::vector<KeyEntry>& StationKeys() {
    // Built once on first use; some keys end in "_0" while their members do not, and only this
    // table ties them together.
    static const std::vector<KeyEntry> keys = {
        {"Vorn_db_server", &StationConfig::Vorn_db_server},
        {"Vorn_db_server_pw", &StationConfig::Vorn_db_server_pw},
        {"Bridge_db_server", &StationConfig::Bridge_db_server},
        {"Bridge_db_server_pw", &StationConfig::Bridge_db_server_pw},
        {"Vorn_control_server", &StationConfig::Vorn_control_server},
        {"Vorn_Streming_server_0_ip", &StationConfig::Vorn_Streming_server_0_ip},
        {"Vorn_Streming_server_1_ip", &StationConfig::Vorn_Streming_server_1_ip},
        {"SW_Title", &StationConfig::SW_Title},
        {"Buzzer_Enable", &StationConfig::Buzzer_Enable},
        {"plant_id", &StationConfig::plant_id},
        {"ugv_id", &StationConfig::ugv_id},
        {"ugv_code", &StationConfig::ugv_code},
        {"ugv_type", &StationConfig::ugv_type},
        {"File_Save_Mode", &StationConfig::File_Save_Mode},
        {"Product_Name", &StationConfig::Product_Name},
        {"Motor_Port", &StationConfig::Motor_Port},
        {"FolderName_Result", &StationConfig::FolderName_Result},
        {"FolderName_Network", &StationConfig::FolderName_Network},
        {"Inspection_View_Mode", &StationConfig::Inspection_View_Mode},
        {"AI2_OK_Save_Option", &StationConfig::AI2_OK_Save_Option},
        {"Inspection_Debug_Flag_Sensor_0", &StationConfig::Inspection_Debug_Flag_Sensor},
        {"Spectrogram_MAX_DB", &StationConfig::Spectrogram_MAX_DB},
        {"Spectrum_MAX_DB", &StationConfig::Spectrum_MAX_DB},
        {"Moving_Option", &StationConfig::Moving_Option},
        {"Sensor_title_0", &StationConfig::Sensor_title},
        {"Filter_Display", &StationConfig::Filter_Display},
        {"Audio_Shift", &StationConfig::Audio_Shift},
        {"Sensor_Default_Ip_0", &StationConfig::Sensor_Default_Ip},
        {"Camera_Brightness", &StationConfig::Camera_Brightness},
        {"Phonolux_Video_Color", &StationConfig::Phonolux_Video_Color},
        {"Run_Record_Enable", &StationConfig::Run_Record_Enable},
    };
    return keys;
}

// An integer value counts only as a plain whole number; anything else keeps the default.
int IntOr(const QVariant& value, int fallback) {
    // An invalid value means the key is absent from the store.
    if (!value.isValid()) {
        return fallback;
    }
    const int type = value.typeId();
    // Numeric types are taken as far as toInt reports success; anything else from here on, such as
    // a double or a bool, keeps the fallback.
    if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt) {
        bool ok = false;
        const int number = value.toInt(&ok);
        return ok ? number : fallback;
    }
    if (type != QMetaType::QString && type != QMetaType::QByteArray) {
        return fallback;
    }
    bool ok = false;
    // INI stores hand back text, so this is the usual branch there: " 42 " gives 42, "42abc" or
    // "4.5" gives the fallback.
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? number : fallback;
}

// A text value is a plain text (or a number written as one); lists and serialised objects keep
// the default.
QString TextOr(const QVariant& value, const QString& fallback) {
    if (!value.isValid()) {
        return fallback;
    }
    // A double is turned into its text ("2.5"); a bool, a list or any other type keeps the
    // fallback.
    switch (value.typeId()) {
        case QMetaType::QString:
        case QMetaType::QByteArray:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Double:
            return value.toString();
        default:
            return fallback;
    }
}

// The setting's value when it lies within its bound; otherwise its default, said in one line.
int Bounded(const char* key, int value, int fallback) {
    // Linear search by key; a key with no Bound entry is returned unchanged. Example: Audio_Shift
    // 40 is outside -31..31, so one line is logged and the fallback is returned.
    for (const ConfigStore::Bound& bound : ConfigStore::Bounds()) {
        if (qstrcmp(bound.key, key) != 0) {
            continue;
        }
        if (value >= bound.min && value <= bound.max) {
            return value;
        }
        DebugLog(QStringLiteral("[Config] %1=%2 is outside %3..%4: the default %5 is used")
                     .arg(QString::fromLatin1(key), QString::number(value),
                          QString::number(bound.min), QString::number(bound.max),
                          QString::number(fallback)));
        return fallback;
    }
    return value;
}

// For an executable at /opt/station/acoustic.bin this gives "acoustic"; the fixed name is used
// only when the path is empty.
QString ApplicationBaseName() {
    const QString path = QCoreApplication::applicationFilePath();
    if (!path.isEmpty()) {
        return QFileInfo(path).completeBaseName();
    }
    return QStringLiteral("acoustic-station");
}

}  // namespace

// The native format in user scope, so where the values live depends on the platform.
ConfigStore::ConfigStore()
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QString::fromUtf8(kCompanyKey),
                                             ApplicationBaseName())) {}

// Values live in the given INI file; any path QSettings accepts.
ConfigStore::ConfigStore(const QString& iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

ConfigStore::~ConfigStore() = default;

// The observer hears of the key before the value is looked up, so it sees reads of absent keys
// too.
QVariant ConfigStore::read(const char* key) {
    if (m_observer) {
        m_observer(Access::Read, QString::fromLatin1(key));
    }
    return m_settings->value(QLatin1String(key));
}

void ConfigStore::write(const char* key, const QVariant& value) {
    if (m_observer) {
        m_observer(Access::Write, QString::fromLatin1(key));
    }
    m_settings->setValue(QLatin1String(key), value);
}

QString ConfigStore::location() const {
    return m_settings->fileName();
}

// Built once; the motor entries are applied by loadMotor, the others by load.
const std::vector<ConfigStore::Bound>& ConfigStore::Bounds() {
    static const std::vector<Bound> bounds = {
        // The dB grid's loop, the labels and the scale's divisions; the level popups' range.
        {"Spectrum_MAX_DB", 30, 130},
        {"Spectrogram_MAX_DB", 30, 130},
        {"Audio_Shift", -kAudioShiftLimit, kAudioShiftLimit},
        // Indexes of the setup pages' fixed lists; the brightness is also a camera parameter.
        {"Camera_Brightness", 0, 100},
        {"Moving_Option", -10, 10},
        // The head's frame bytes, as the system page accepts them.
        {"Motor_address", 1, 10},
        {"Motor_pan_speed", 10, 100},
        {"Motor_tilt_speed", 10, 100},
    };
    return bounds;
}

QStringList ConfigStore::keyOrder() {
    QStringList keys;
    for (const KeyEntry& entry : StationKeys()) {
        keys << QString::fromLatin1(entry.key);
    }
    return keys;
}

// Every key in the table is read exactly once, in table order, whether present or not; a member
// whose value is refused takes the value from `defaults`, not the value it held before.
void ConfigStore::load(StationConfig& config) {
    const StationConfig defaults;
    m_settings->beginGroup(QLatin1String(kSection));
    for (const KeyEntry& entry : StationKeys()) {
        if (auto* intField = std::get_if<int StationConfig::*>(&entry.field)) {
            const int fallback = defaults.*(*intField);
            config.*(*intField) = Bounded(entry.key, IntOr(read(entry.key), fallback), fallback);
        } else {
            auto textField = std::get<QString StationConfig::*>(entry.field);
            config.*textField = TextOr(read(entry.key), defaults.*textField);
        }
    }
    m_settings->endGroup();
    // Has no Bound entry; any negative value becomes 1 whatever its default is.
    if (config.Inspection_View_Mode < 0) {
        config.Inspection_View_Mode = 1;
    }
}

// Writes every key, changed or not, in table order; a failed sync is only logged, and the caller
// is not told.
void ConfigStore::save(const StationConfig& config) {
    m_settings->beginGroup(QLatin1String(kSection));
    for (const KeyEntry& entry : StationKeys()) {
        if (auto* intField = std::get_if<int StationConfig::*>(&entry.field)) {
            write(entry.key, config.*(*intField));
        } else {
            write(entry.key, config.*std::get<QString StationConfig::*>(entry.field));
        }
    }
    m_settings->endGroup();
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError) {
        DebugLog(QStringLiteral("[Config] Could not write %1").arg(m_settings->fileName()));
    }
}

// Reads the three keys in a fixed order inside the section group; each falls back to the matching
// MotorConfig default.
void ConfigStore::loadMotor(MotorConfig& motor) {
    const MotorConfig defaults;
    m_settings->beginGroup(QLatin1String(kSection));
    // Bounded before they are cut to their byte, so 257 cannot pass as 1.
    auto byte = [this](const char* key, uint8_t fallback) {
        return static_cast<uint8_t>(Bounded(key, IntOr(read(key), fallback), fallback));
    };
    motor.Motor_address = byte("Motor_address", defaults.Motor_address);
    motor.Motor_pan_speed = byte("Motor_pan_speed", defaults.Motor_pan_speed);
    motor.Motor_tilt_speed = byte("Motor_tilt_speed", defaults.Motor_tilt_speed);
    m_settings->endGroup();
}

void ConfigStore::saveMotor(const MotorConfig& motor) {
    m_settings->beginGroup(QLatin1String(kSection));
    // Written as int so the store keeps a number rather than a single byte.
    write("Motor_address", int(motor.Motor_address));
    write("Motor_pan_speed", int(motor.Motor_pan_speed));
    write("Motor_tilt_speed", int(motor.Motor_tilt_speed));
    m_settings->endGroup();
    // Unlike save, the sync status is not checked or logged here.
    m_settings->sync();
}
