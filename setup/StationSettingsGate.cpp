/*
 * Supplies the station-side operations the sensor-settings gate is built on. These are: reading
 * the inspection state, asking the password through a modal dialog, giving the local date, running
 * the sensor settings dialog for the current product, and handing the chosen product back to the
 * main page. Each operation forwards to the main page inside the SetupStation it holds. The gate
 * itself keeps only that station, the dialog parent and an optional date source.
 */
#include "setup/StationSettingsGate.h"

#include "app/ModalLoop.h"
#include "app/StationDialogs.h"
#include "display/DlgMain.h"
#include "inspection/InspectionState.h"
#include "setup/DlgPassword.h"
#include "setup/DlgSetupSC.h"
#include "storage/StationStorage.h"

CStationSettingsGate::CStationSettingsGate(SetupStation station, QWidget* dialogParent,
                                           std::function<QDate()> today)
    : m_station(std::move(station)), m_dialogParent(dialogParent), m_today(std::move(today)) {}

bool CStationSettingsGate::inspectionRunning() const {
    return m_station.main.InspectionState() == kInspectionRunning;
}

void CStationSettingsGate::showMessage(const QString& caption, const QString& text) {
    ShowMessage(caption, text);
}

std::optional<QString> CStationSettingsGate::askPassword() {
    CDlgPassword dialog(m_dialogParent);
    if (ModalLoop::Exec(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.EnteredPassword();
}

QDate CStationSettingsGate::localDate() const {
    // An empty date source falls back to the system clock, so a default-constructed function still
    // yields the real date.
    return m_today ? m_today() : QDate::currentDate();
}

QString CStationSettingsGate::currentProduct() const {
    return m_station.main.Storage().productRecord().product_name;
}

void CStationSettingsGate::prepareForSettings() {
    m_station.main.PrepareForSensorSettings();
}

std::optional<QString> CStationSettingsGate::showSensorSettings(const QString& product) {
    CDlgSetupSC dialog(m_station, m_dialogParent);
    dialog.SetCurrentProduct(product);
    dialog.Initialize();
    // A rejected dialog gives nullopt, so the caller can tell a cancel apart from choosing the
    // same product again.
    if (ModalLoop::Exec(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.CurrentProduct();
}

void CStationSettingsGate::selectProduct(const QString& product) {
    m_station.main.EndSensorSettings();
    // A shutdown closed the dialog: the camera link must not start again under it.
    if (!ModalLoop::IsClosed()) {
        m_station.main.RequestProductSelection(product, false);
    }
}

void CStationSettingsGate::restartStatusTimer() {
    // Skipped after a shutdown, like the product selection above, so the timer is not started
    // again while the pages are being closed.
    if (!ModalLoop::IsClosed()) {
        m_station.main.RestartStatusTimer();
    }
}
