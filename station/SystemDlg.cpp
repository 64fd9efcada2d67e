/*
 * Builds and runs the station's frameless main window: a header row, a two-tab control holding the
 * inspection page and the setup page, and the head control both of them use. OnInitDialog must run
 * before the window is used, since it creates the pages that SelectPage, OnTimer and the shutdown
 * order dereference. Keys go through an application-wide event filter and delayed work goes
 * through m_timers. Shutdown waits for every modal loop to return before RunShutdownOrder stops
 * the links, saves the settings and deletes the pages. m_shutdownRequested and m_shutDown keep
 * each of these steps from running twice.
 */
#include "station/SystemDlg.h"

#include "app/DebugLog.h"
#include "app/ModalLoop.h"
#include "app/StationDialogs.h"
#include "app/Utilities.h"
#include "display/DlgMain.h"
#include "display/EnTabCtrl.h"
#include "display/Label.h"
#include "inspection/RunController.h"
#include "pantilt/PanTiltControl.h"
#include "remote/ControlLink.h"
#include "setup/AboutDlg.h"
#include "setup/DlgSetup.h"
#include "setup/StationSettingsGate.h"
#include "station/HeaderIcon.h"
#include "station/MainKeyFilter.h"
#include "station/PageSwitch.h"
#include "storage/StationStorage.h"
#include "tower/SignalTower.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimer>

namespace {
constexpr int kTabRowHeight = 21;
}

CSystemDlg::CSystemDlg(QWidget* parent)
    : QWidget(parent), m_panTilt(std::make_unique<CPanTiltControl>(m_motor, m_timers)) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(QString());  // the header's title label carries the title
    setObjectName(QStringLiteral("CSystemDlg"));
    // A new station may show dialogs again, even after an earlier one in this process shut down.
    ModalLoop::Reopen();
    connect(&m_timers, &TimerTable::fired, this, &CSystemDlg::OnTimer);
}

CSystemDlg::~CSystemDlg() {
    qApp->removeEventFilter(this);
    // After RunShutdownOrder both pointers are already null, so these deletes then do nothing.
    delete m_dlgMain;
    delete m_dlgSetup;
}

// With debugFlag 1 the version gets a "/D" mark, as in " Title (ver/D)"; any other value gives "
// Title (ver)".
QString CSystemDlg::FormatTitle(const QString& softwareTitle, int debugFlag) {
    const QString version = QString::fromUtf8(kVersionText);
    return debugFlag == 1 ? QStringLiteral(" %1 (%2/D)").arg(softwareTitle, version)
                          : QStringLiteral(" %1 (%2)").arg(softwareTitle, version);
}

void CSystemDlg::UpdateTitle() {
    // The title comes from the main page's configuration, so nothing is shown before that page
    // exists or after it is deleted.
    if (m_dlgMain == nullptr) {
        return;
    }
    const StationConfig& config = m_dlgMain->Config();
    m_title->setText(FormatTitle(config.SW_Title, config.Inspection_Debug_Flag_Sensor));
}

void CSystemDlg::OnInitDialog() {
    m_store.loadMotor(m_motor);

    // Header row.
    m_logo = new HeaderIcon(HeaderIcon::Logo, this);
    m_title = new CLabel(this);
    m_minimiseIcon = new HeaderIcon(HeaderIcon::Minimise, this);
    m_exitIcon = new HeaderIcon(HeaderIcon::Exit, this);
    m_title->setObjectName(QStringLiteral("TitleLabel"));
    m_title->SetFontName(QStringLiteral("맑은 고딕"));
    m_title->SetFontSize(20);
    m_title->SetFontWeight(700);
    m_title->SetTextColor(QColor(255, 255, 255));
    m_title->SetBkColor(QColor(96, 96, 96));
    m_title->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(m_logo, &HeaderIcon::clicked, this, [this] {
        CAboutDlg about(this);
        ModalLoop::Exec(about);
    });
    connect(m_minimiseIcon, &HeaderIcon::clicked, this, &QWidget::showMinimized);
    connect(m_exitIcon, &HeaderIcon::clicked, this, &CSystemDlg::Shutdown);

    // Layout.
    setGeometry(0, 0, kWidth, kHeight);
    setFixedSize(kWidth, kHeight);
    m_tab = new CEnTabCtrl(this);
    m_tab->setGeometry(0, kHeaderHeight, kWidth, kHeight - kHeaderHeight);
    m_tab->AddItem(QStringLiteral("Insepection"));
    m_tab->AddItem(QStringLiteral("Setup"));
    connect(m_tab, &CEnTabCtrl::selectionChanged, this, &CSystemDlg::SelectPage);

    m_dlgMain = new CDlgMain(m_store, m_tab);
    m_dlgMain->setGeometry(0, kTabRowHeight, kWidth, kHeight - kHeaderHeight - kTabRowHeight);
    m_dlgMain->show();
    m_dlgMain->Initialize();
    // The system settings page shows the configured head port from the start.
    m_panTilt->setPortNumber(m_dlgMain->Config().Motor_Port);
    // OnTimer stops this timer when it fires, so the startup check runs once, after the window has
    // been shown and the event loop is running.
    m_timers.start(kTimerStartupCheck, kStartupCheckDelay_ms, true);

    // The setup page gets its own SetupStation, whose callback refreshes the header title.
    m_dlgSetup = new CDlgSetup(
        SetupStation{*m_dlgMain, *m_panTilt, m_motor, [this] { UpdateTitle(); }}, m_tab);
    m_dlgSetup->setGeometry(0, kTabRowHeight, kWidth, kHeight - kHeaderHeight - kTabRowHeight);
    // The same date source is given to the sensor settings gate, so both password checks use one
    // date.
    m_dlgSetup->SetDateSource(m_settingsToday);
    m_dlgSetup->hide();

    // Logo choice 1 uses an 80-pixel logo and a title narrowed to match; otherwise the logo is a
    // square the height of the header.
    if (m_logoChoice == 1) {
        m_logo->setGeometry(0, 0, 80, kHeaderHeight);
        m_title->setGeometry(80, 0, 1762, kHeaderHeight);
    } else {
        m_logo->setGeometry(0, 0, kHeaderHeight, kHeaderHeight);
        m_title->setGeometry(kHeaderHeight, 0, 1803, kHeaderHeight);
    }
    m_minimiseIcon->setGeometry(1842, 0, kHeaderHeight, kHeaderHeight);
    m_exitIcon->setGeometry(1881, 0, kHeaderHeight, kHeaderHeight);

    // Called only after both pages exist, because SelectPage reads the state of both.
    SelectPage(kInspectionPage);
    // Opens the head's port and, when it opens, moves the head to its start position.
    m_panTilt->StartUp();
    // The status timer polls the head and reports its position; the head initialisation moves it.
    m_dlgMain->Runs().SetHeadLink({[this] { return m_panTilt->PollStatus(); },
                                   [this] { return m_panTilt->currentPanDegrees(); },
                                   [this] { return m_panTilt->currentTiltDegrees(); },
                                   [this](char kind, uint16_t pan, uint16_t tilt) {
                                       m_panTilt->MovePanTiltTo(kind, pan, tilt,
                                                                PanTiltRequester::Station);
                                   }});
    // The control server's head commands and their replies.
    m_dlgMain->ControlLink().SetPanTilt(m_panTilt.get());
    UpdateTitle();
    connect(this, &CSystemDlg::sensorSettingsRequested, this, &CSystemDlg::OpenSensorSettings);
    // The filter is installed last, once the pages that the key handling leads to exist.
    qApp->installEventFilter(this);
}

void CSystemDlg::OpenSensorSettings() {
    // Ignored during a shutdown or before OnInitDialog, since the gate needs the main page.
    if (m_shutdownRequested || m_dlgMain == nullptr) {
        return;
    }
    CStationSettingsGate gate(
        SetupStation{*m_dlgMain, *m_panTilt, m_motor, [this] { UpdateTitle(); }}, this,
        m_settingsToday);
    gate.Run();
}

void CSystemDlg::SetSettingsDateSource(std::function<QDate()> today) {
    m_settingsToday = std::move(today);
    if (m_dlgSetup != nullptr) {
        m_dlgSetup->SetDateSource(m_settingsToday);
    }
}

void CSystemDlg::SelectPage(int requested) {
    if (m_shutdownRequested) {
        return;
    }
    // PlanPageSwitch decides from the requested page, the shown page, the inspection state and the
    // setup sub-page; this method only applies the plan.
    const PageSwitchPlan plan = PlanPageSwitch(requested, m_shownPage, m_dlgMain->InspectionState(),
                                               m_dlgSetup->CurrentPage());
    if (plan.refused) {
        // When the switch came from a tab click, the tab has already moved to the refused page, so
        // it is set back here.
        m_tab->SetCurSel(m_shownPage);
        ShowMessage(QStringLiteral("[검사중]"),
                    QStringLiteral("제품검사중에는 설정을 할 수 없습니다."));
        return;
    }
    // A negative state in the plan means the state is left as it is, for example a run that began
    // while Setup was shown.
    if (plan.newInspectionState >= 0) {
        m_dlgMain->SetInspectionState(plan.newInspectionState);
    }
    if (plan.saveLiveArea) {
        // Entering Setup keeps a copy of the live area, so leaving from the sensor page can put it
        // back.
        m_dlgMain->SavedArea() = m_dlgMain->Sensor()->area;
    }
    if (plan.restoreLiveArea) {
        const InspectionArea saved = m_dlgMain->SavedArea();
        m_dlgMain->UpdateSensor([&saved](SensorSettings& settings) { settings.area = saved; });
    }
    if (plan.startScreenRefresh) {
        m_dlgMain->Timers().start(CDlgMain::kTimerRefreshScreen, CDlgMain::kRefreshScreenDelay_ms,
                                  true);
    }
    // Computed before m_shownPage changes, so BeginVisit runs only on the step into Setup, and
    // selecting Setup again keeps the current visit.
    const bool entersSetup = m_shownPage != kSetupPage && plan.shownPage == kSetupPage;
    m_shownPage = plan.shownPage;
    m_tab->SetCurSel(m_shownPage);
    m_dlgMain->hide();
    m_dlgSetup->hide();
    if (m_shownPage == kSetupPage) {
        if (entersSetup) {
            m_dlgSetup->BeginVisit();
        }
        m_dlgSetup->show();
        m_dlgSetup->StartRefreshTimers();
    } else {
        m_dlgMain->show();
    }
}

void CSystemDlg::OnTimer(int id) {
    switch (id) {
        case kTimerOpenSensorSettings:
            // Each timer is stopped before its work, so it fires once per start.
            m_timers.stop(id);
            emit sensorSettingsRequested();
            break;
        case kTimerStartupCheck:
            m_timers.stop(id);
            RunStartupCheck();
            break;
        default:
            break;
    }
}

void CSystemDlg::RunStartupCheck() {
    // Copied first: a modal dialog runs the event loop, and the pages may be gone after it.
    const StationConfig config = m_dlgMain->Config();
    ShowProgress(config.SW_Title + QStringLiteral(" 초기화"), kStartupProgressSteps);
    // A shutdown test follows each step because every dialog before it runs a nested loop, inside
    // which the exit may have been requested.
    if (m_shutdownRequested) {
        return;
    }
    if (config.FolderName_Result.isEmpty()) {
        ShowMessage(QStringLiteral("저장폴더 설정"),
                    QStringLiteral("'시스템'설정에서 '저장폴더'를 설정을 해주세요."));
    }
    if (m_shutdownRequested) {
        return;
    }
    if (!PingHost(config.Vorn_db_server)) {
        ShowMessage(
            QStringLiteral("Vorn DB Server 설정"),
            QStringLiteral("Vorn DB Server(%1) 연결을 확인해 주세요.").arg(config.Vorn_db_server));
    }
    if (m_shutdownRequested) {
        return;
    }
    if (!PingHost(config.Bridge_db_server)) {
        ShowMessage(QStringLiteral("Bridge DB Server 설정"),
                    QStringLiteral("Bridge DB Server(%1) 연결을 확인해 주세요.")
                        .arg(config.Bridge_db_server));
    }
}

void CSystemDlg::Shutdown() {
    if (m_shutdownRequested) {
        return;
    }
    m_shutdownRequested = true;
    // The pending timers are stopped so that no sensor settings dialog or startup check begins
    // while closing.
    m_timers.stop(kTimerOpenSensorSettings);
    m_timers.stop(kTimerStartupCheck);
    // A dialog may be open with code below it that still uses the pages: close the dialogs,
    // answer the threads waiting for one, and destroy nothing before their loops have returned.
    CloseAllStationDialogs();
    ModalLoop::CloseAll();
    FinishShutdown();
}

void CSystemDlg::FinishShutdown() {
    // While any modal loop is still on the stack this retries after kShutdownRetry_ms, so the
    // pages are destroyed only once every loop has returned.
    if (ModalLoop::Depth() > 0) {
        QTimer::singleShot(kShutdownRetry_ms, this, &CSystemDlg::FinishShutdown);
        return;
    }
    RunShutdownOrder();
}

void CSystemDlg::RunShutdownOrder() {
    // A second call does nothing, since by then the pages have been deleted and set to null.
    if (m_shutDown) {
        return;
    }
    m_shutDown = true;
    // No start request may still be on its way while the pages go.
    m_dlgMain->Runs().Shutdown();
    m_dlgMain->StopLinks();
    // The settings are saved before the sensor is stopped and the pages are deleted, while
    // m_dlgMain still holds the configuration.
    m_store.saveMotor(m_motor);
    m_store.save(m_dlgMain->Config());
    if (!m_dlgMain->StopSensor()) {
        DebugLog(QStringLiteral("App.Exit #1-NG"));
    }
    // A verdict shown just before the exit would otherwise stay lit (and sounding).
    m_dlgMain->Tower().SwitchOff();
    // Whatever it has not recorded stays journaled for the next start.
    m_dlgMain->Storage().applier().Stop(kJournalWriterWait_ms);
    // The pages are deleted only after the runs, the links, the tower and the journal writer have
    // stopped.
    m_dlgMain->DestroyDevice();
    delete m_dlgMain;
    m_dlgMain = nullptr;
    delete m_dlgSetup;
    m_dlgSetup = nullptr;
    qApp->removeEventFilter(this);
    hide();
    // The application's quit is connected to this signal, so the event loop ends after the window
    // has been hidden.
    emit shutdownFinished();
}

void CSystemDlg::RaiseWindow() {
    // showNormal comes first, so a minimised window is restored before it is raised and focused.
    showNormal();
    raise();
    activateWindow();
}

bool CSystemDlg::IsInOwnWindow(QObject* object) const {
    // Message boxes and dialogs are windows of their own: their keys are theirs.
    return object->isWidgetType() && static_cast<QWidget*>(object)->window() == this;
}

bool CSystemDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
        return false;
    }
    // Keys of other windows, and all keys after a shutdown request, pass through untouched.
    if (m_shutdownRequested || !IsInOwnWindow(watched)) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    switch (ClassifyMainKey(key->key(), key->modifiers(), m_shownPage)) {
        case MainKeyAction::Pass:
            return false;
        case MainKeyAction::Swallow:
            return true;
        case MainKeyAction::SetupCaution:
            // ShortcutOverride is swallowed as well, but only KeyPress acts, so one press shows
            // one message.
            if (event->type() == QEvent::KeyPress) {
                ShowMessage(QStringLiteral("[주의]"),
                            QStringLiteral("센서 세부 설정은 검사모드에서만 가능합니다."));
            }
            return true;
        case MainKeyAction::OpenSensorSettings:
            if (event->type() == QEvent::KeyPress) {
                // The settings open from a timer rather than inside the filter, so the key event
                // finishes before the dialog's modal loop starts.
                m_timers.start(kTimerOpenSensorSettings, kOpenSensorSettingsDelay_ms, true);
            }
            return true;
    }
    return false;
}

void CSystemDlg::closeEvent(QCloseEvent* event) {
    // Only the exit icon (or a service stop) ends the station; a window-manager close does not.
    if (m_shutDown) {
        event->accept();
    } else {
        event->ignore();
    }
}
