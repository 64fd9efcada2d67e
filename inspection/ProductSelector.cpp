/*
 * Selects a product: it checks the name, loads the product record from the database into the
 * shared record, and tells the host what was loaded. When the product differs from the last one
 * selected, or the caller forces it, the selection also clears the verdict, reloads the counters,
 * loads the Top sensor settings and sets the inspection state to ready. Sensor settings go to the
 * device's worker as one changed copy. After that the spot tracker is reset and the camera gets
 * the new parameters: a command to a running worker, or else a ping followed by a new link.
 * last_product_name in the record decides whether the next selection counts as a change.
 */
#include "inspection/ProductSelector.h"

#include "app/DebugLog.h"
#include "app/NameRules.h"
#include "app/StationDialogs.h"
#include "app/Utilities.h"
#include "storage/ProductTable.h"
#include "storage/SensorTable.h"

CProductSelector::CProductSelector(const StationDbProfiles& profiles, const StationConfig& config,
                                   CDayCounterStore& counters, ProductRecord& record,
                                   ProductSelectionHost& host,
                                   std::function<bool(const QString&)> pingHost)
    : m_profiles(profiles),
      m_config(config),
      m_counters(counters),
      m_record(record),
      m_host(host),
      m_ping(std::move(pingHost)) {
    // An empty function falls back to PingHost, so m_ping can always be called in applyToCamera.
    if (!m_ping) {
        m_ping = [](const QString& address) { return PingHost(address); };
    }
}

bool CProductSelector::LoadProductRecord(const QString& productName) {
    // The scope qualifier calls the free function of the same name, not this member. It fills
    // m_record from the profile's bridge connection.
    return ::LoadProductRecord(m_profiles.bridge(), productName, m_record);
}

bool CProductSelector::SelectProduct(const QString& productName, bool force) {
    // This is written before any check, so a refused name stays in the record while
    // last_product_name keeps the previous product.
    m_record.product_name = productName;
    // A name code page 949 cannot hold (an ENGINE_ID with a broken byte, a hand-edited setting)
    // would be looked up with '?' in its place and could load another product.
    if (!productName.isEmpty()) {
        if (const auto refusal = CheckName(name_fields::kEngineId, productName)) {
            DebugLog(QStringLiteral("[Product] '%1' is not selected: %2")
                         .arg(productName, refusal->text));
            ShowMessage(QStringLiteral("시스템설정"), refusal->text);
            return false;
        }
    }
    // A failed load returns before last_product_name and last_sensor_type change, so the next
    // successful selection counts as a change.
    if (!LoadProductRecord(productName)) {
        ShowMessage(QStringLiteral("시스템설정"),
                    productName.isEmpty()
                        ? QStringLiteral("'검사엔진'을 선택해 주세요.")
                        : QStringLiteral("'%1' Tool 데이터베이스 조회 실패").arg(productName));
        return false;
    }
    m_host.productLoaded(m_record.product_name, m_record.time);
    // Example: with "A" as the last product, selecting "A" again without force only reports the
    // loaded record and refreshes the last values. With force true, the counters, sensor settings
    // and state are all reloaded.
    if (m_record.product_name != m_record.last_product_name || force) {
        m_host.showResultText(QString(), 48, QColor(5, 0, 0));
        const QString today = m_counters.today();
        m_counters.loadProductSummary(m_record.product_name, today);
        m_counters.loadTodaySummary(today);
        // Only the Top sensor's settings are loaded by a selection.
        LoadSensorSettings(m_record.product_name, QString::fromLatin1(kSensorTop));
        m_host.startScreenRefresh();
        m_host.setInspectionState(1);
    }
    // This runs for every successful selection, changed or not.
    m_record.last_product_name = m_record.product_name;
    m_record.last_sensor_type = m_record.sensor_type;
    return true;
}

void CProductSelector::LoadSensorSettings(const QString& productName, const QString& sensorType) {
    // Without a row, the device keeps its previous settings and the camera is not touched.
    const auto row = LoadSensorRow(m_profiles.bridge(), productName, sensorType,
                                   QStringLiteral("Web DB Server"));
    if (!row) {
        return;
    }
    // Any sensor type other than the Bottom name maps to device 0.
    const int index = sensorType == QLatin1String(kSensorBottom) ? 1 : 0;
    // The worker may be decoding: the settings change as a whole, never field by field.
    const std::shared_ptr<const SensorSettings> settings =
        m_host.updateSensorSettings(index, [&](SensorSettings& next) {
            next.sensor_index = index;
            next.ip_addr = m_config.Sensor_Default_Ip;
            FillSensorSettings(*row, next);
            next.brightness = m_config.Camera_Brightness;
        });
    if (!settings) {
        return;
    }
    // A zero or negative count becomes 0, which resets the tracker without a count. Example: -3
    // gives 0.
    m_host.resetSpotTracker(settings->beamforming_count > 0 ? settings->beamforming_count : 0);
    applyToCamera(*settings);
}

void CProductSelector::applyToCamera(const SensorSettings& settings) {
    // A running worker takes the new parameters as a command. Only without a worker is the link
    // checked and started.
    if (m_host.isSensorWorkerAlive()) {
        m_host.sendMeasuringParameters(settings.distance, settings.freq_min, settings.freq_max);
        return;
    }
    if (!m_ping(settings.ip_addr)) {
        DebugLog(QStringLiteral("[Sensor] %1 did not answer the ping: the camera link is down")
                     .arg(settings.ip_addr));
        m_host.setConnectionState(-1);
        return;
    }
    // Answering the ping is not yet a link: the lamps show 1 only once the connect succeeded.
    m_host.setConnectionState(m_host.startSensorLink() ? 1 : -1);
}
