/*
 * The Setup screen. On the left it shows two panes, each a lamp, a picture and a title bar, for
 * the live acoustic picture and the thermal image. On the right a tab control holds a Sensor page
 * and a System page, and opening the System page requires m_systemLock to grant access first.
 * m_timers fires one-shot refreshes, which are emitted as signals and routed to RefreshContainer
 * and the Sensor page's Refresh. Signals from the main dialog redraw the pictures while this
 * widget is visible and recolour the lamps on connection changes. askPassword, localDate and
 * showMessage wrap the password dialog, the date source and the message box.
 */
#include "setup/DlgSetup.h"

#include "app/ModalLoop.h"
#include "app/StationDialogs.h"
#include "display/DlgMain.h"
#include "display/EnTabCtrl.h"
#include "display/Label.h"
#include "display/PicturePane.h"
#include "display/ScreenImages.h"
#include "display/TitleBar.h"
#include "sensor/PhonoluxDevice.h"
#include "setup/DlgPassword.h"
#include "setup/SetupPositionDlg.h"
#include "setup/SetupVornDlg.h"

#include <QPalette>

namespace {

// The tab area sits to the right of the 640-pixel-wide picture column, and each page fills it
// below the 21-pixel tab strip.
constexpr QRect kTabRect{640, 0, 1280, 1041};
constexpr QRect kPageRect{0, 21, 1920, 1020};

}  // namespace

CDlgSetup::CDlgSetup(SetupStation station, QWidget* parent)
    : QWidget(parent), m_station(std::move(station)) {
    setObjectName(QStringLiteral("CDlgSetup"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    connect(&m_timers, &TimerTable::fired, this, &CDlgSetup::OnTimer);

    const QImage grey = screen_images::LampImage(screen_images::kDotGrey);
    QImage dark(640, 480, QImage::Format_RGB32);
    dark.fill(QColor(26, 26, 26));
    // Row i starts at y = 510 * i: a 30x30 lamp, a 640x480 picture under it starting with a dark
    // placeholder, and the title bar to the lamp's right.
    for (int i = 0; i < 2; ++i) {
        m_lamps[i] = new CPicturePane(this, screen_images::kCrimson);
        m_lamps[i]->setGeometry(0, 510 * i, 30, 30);
        m_lamps[i]->SetImage(grey);
        m_pictures[i] = new CPicturePane(this);
        m_pictures[i]->setGeometry(0, 30 + 510 * i, 640, 480);
        m_pictures[i]->SetImage(dark);
    }
    m_pictures[0]->setObjectName(QStringLiteral("SetupPicturePane"));
    m_pictures[1]->setObjectName(QStringLiteral("SetupThermalPane"));
    m_titles[0] = MakeTitleBar(this, QStringLiteral("Acoustic"), QRect(30, 0, 610, 30));
    m_titles[1] = MakeTitleBar(this, QStringLiteral("Infrared"), QRect(30, 510, 610, 30));

    m_tab = new CEnTabCtrl(this);
    m_tab->setGeometry(kTabRect);
    m_tab->AddItem(QStringLiteral(" Sensor "));
    m_tab->AddItem(QStringLiteral(" System "));
    m_position = new CSetupPositionDlg(m_station, m_tab);
    m_position->setGeometry(kPageRect);
    m_system = new CSetupVornDlg(m_station, m_tab);
    m_system->setGeometry(kPageRect);
    connect(m_tab, &CEnTabCtrl::selectionChanged, this, &CDlgSetup::SelectTab);
    connect(m_position, &CSetupPositionDlg::saved, this, &CDlgSetup::RefreshContainer);
    // Saving the system page also restarts the main dialog's screen refresh timer.
    connect(m_system, &CSetupVornDlg::saved, this, [this] {
        RefreshContainer();
        m_station.main.Timers().start(CDlgMain::kTimerRefreshScreen,
                                      CDlgMain::kRefreshScreenDelay_ms, true);
    });
    connect(this, &CDlgSetup::containerRefreshRequested, this, &CDlgSetup::RefreshContainer);
    connect(this, &CDlgSetup::sensorPageRefreshRequested, m_position, &CSetupPositionDlg::Refresh);

    // The live pictures are drawn here too while the Setup tab is shown.
    CDlgMain& main = m_station.main;
    // The main dialog signals every new picture, but the copy here is drawn only while this widget
    // is shown.
    connect(&main, &CDlgMain::pictureShown, this, [this] {
        if (isVisible()) {
            m_station.main.ShowPictureIn(*m_pictures[0]);
        }
    });
    connect(&main, &CDlgMain::thermalShown, this, [this] {
        if (isVisible()) {
            m_pictures[1]->SetImage(m_station.main.LastThermal());
        }
    });
    connect(&main, &CDlgMain::connectionStateChanged, this, &CDlgSetup::ShowLamps);

    ShowPage(kSensorPage);
    // The first container refresh is deferred by a one-shot timer instead of running in the
    // constructor.
    m_timers.start(kTimerContainerRefresh, kRefreshDelay_ms, true);
}

CDlgSetup::~CDlgSetup() = default;

void CDlgSetup::SelectTab(int index) {
    if (index != kSensorPage && index != kSystemPage) {
        return;
    }
    // While the lock is closed the tab selection snaps back, and the request is queued so it runs
    // after the tab's signal returns. m_asking keeps repeated clicks from stacking several
    // requests.
    if (index == kSystemPage && !m_systemLock.IsOpen()) {
        m_tab->SetCurSel(m_currentPage);
        if (!m_asking) {
            m_asking = true;
            QMetaObject::invokeMethod(this, &CDlgSetup::AskForSystemPage, Qt::QueuedConnection);
        }
        return;
    }
    ShowPage(index);
}

void CDlgSetup::AskForSystemPage() {
    const SystemPageAccess access = m_systemLock.RequestAccess(*this);
    // Cleared only after RequestAccess returns, so clicks during the request queue nothing more.
    m_asking = false;
    // The operator may have left the Setup tab meanwhile (or the station is stopping).
    if (access == SystemPageAccess::Open && isVisible() && !ModalLoop::IsClosed()) {
        ShowPage(kSystemPage);
    }
}

void CDlgSetup::BeginVisit() {
    m_systemLock.BeginVisit();
    // A visit that begins on the System page is moved to the Sensor page.
    if (m_currentPage == kSystemPage) {
        ShowPage(kSensorPage);
    }
}

std::optional<QString> CDlgSetup::askPassword() {
    CDlgPassword dialog(this);
    // Any result other than Accepted, such as a cancel, gives nullopt.
    if (ModalLoop::Exec(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.EnteredPassword();
}

QDate CDlgSetup::localDate() const {
    // An injected date source, when set, replaces the system date.
    return m_today ? m_today() : QDate::currentDate();
}

void CDlgSetup::showMessage(const QString& caption, const QString& text) {
    ShowMessage(caption, text);
}

void CDlgSetup::ShowPage(int index) {
    // Both pages are hidden first, so exactly one page is visible afterwards.
    m_position->hide();
    m_system->hide();
    m_tab->SetCurSel(index);
    m_currentPage = index;
    if (index == kSystemPage) {
        m_system->show();
        // The system page's refresh timer restarts every time the page is shown.
        m_system->StartRefreshTimer();
    } else {
        m_position->show();
    }
}

void CDlgSetup::StartRefreshTimers() {
    m_timers.start(kTimerContainerRefresh, kRefreshDelay_ms, true);
    m_timers.start(kTimerSensorPageRefresh, kRefreshDelay_ms, true);
}

void CDlgSetup::ShowLamps(int connectionState) {
    // Both lamps always show the same colour.
    const QImage lamp = screen_images::LampImage(screen_images::LampDotColour(connectionState));
    for (CPicturePane* pane : m_lamps) {
        pane->SetImage(lamp);
    }
}

void CDlgSetup::RefreshContainer() {
    CPhonoluxDevice* device = m_station.main.Device();
    // With no device the lamps show the colour for state 0.
    ShowLamps(device != nullptr ? device->connectionState() : 0);
    m_titles[0]->setText(QStringLiteral("Acoustic"));
    m_titles[1]->setText(QStringLiteral("Infrared"));
    m_titles[0]->update();
    m_titles[1]->update();
    // Each pane is redrawn only when the main dialog holds an image for it, so an empty image
    // never replaces the placeholder.
    if (!m_station.main.LastPicture().isNull()) {
        m_station.main.ShowPictureIn(*m_pictures[0]);
    }
    if (!m_station.main.LastThermal().isNull()) {
        m_pictures[1]->SetImage(m_station.main.LastThermal());
    }
}

void CDlgSetup::OnTimer(int id) {
    // Stopped before emitting, so each start of a timer produces one refresh.
    m_timers.stop(id);
    if (id == kTimerContainerRefresh) {
        emit containerRefreshRequested();
    } else if (id == kTimerSensorPageRefresh) {
        emit sensorPageRefreshRequested();
    }
}
