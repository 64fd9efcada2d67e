#pragma once
// The setup container of the Setup tab: the two sensor pictures with their lamps and titles on
// the left, and on the right the engine list / inspection-area page and the system settings page
// in a tab control.

#include "app/TimerTable.h"
#include "setup/SetupStation.h"
#include "setup/SystemPageGate.h"

#include <QWidget>

#include <functional>

class CEnTabCtrl;
class CLabel;
class CPicturePane;
class CSetupPositionDlg;
class CSetupVornDlg;

class CDlgSetup : public QWidget, private SystemPageGateHost {
    Q_OBJECT
  public:
    static constexpr int kTimerContainerRefresh = 10024;
    static constexpr int kTimerSensorPageRefresh = 6024;
    static constexpr int kRefreshDelay_ms = 10;

    enum Page { kSensorPage = 0, kSystemPage = 1 };

    explicit CDlgSetup(SetupStation station, QWidget* parent = nullptr);
    ~CDlgSetup() override;

    int CurrentPage() const { return m_currentPage; }
    void SetCurrentPage(int page) { m_currentPage = page; }
    // The tab control's selection change: exactly the chosen page is shown. The system page is
    // shown only once the password of the day was given during this visit; until then the tab
    // stays where it was and the password is asked for (from the event loop, not inside the
    // click).
    void SelectTab(int index);

    // The main window shows the Setup tab: the system page is locked again, and a visit never
    // starts on it.
    void BeginVisit();
    bool SystemPageOpen() const { return m_systemLock.IsOpen(); }
    // The local date of the password (the system's when empty).
    void SetDateSource(std::function<QDate()> today) { m_today = std::move(today); }

    // The two one-shot refreshes that run each time the container is shown.
    void StartRefreshTimers();
    // Lamps after the connection state, and the titles.
    void RefreshContainer();
    TimerTable& Timers() { return m_timers; }

    CSetupPositionDlg& PositionPage() { return *m_position; }
    CSetupVornDlg& SystemPage() { return *m_system; }
    CEnTabCtrl* TabCtrl() const { return m_tab; }
    CPicturePane& Lamp(int index) { return *m_lamps[index]; }
    CLabel& Title(int index) { return *m_titles[index]; }
    CPicturePane& Picture(int index) { return *m_pictures[index]; }

  signals:
    void containerRefreshRequested();
    void sensorPageRefreshRequested();

  private:
    void OnTimer(int id);
    void ShowLamps(int connectionState);
    void ShowPage(int index);
    void AskForSystemPage();

    // SystemPageGateHost
    std::optional<QString> askPassword() override;
    QDate localDate() const override;
    void showMessage(const QString& caption, const QString& text) override;

    SetupStation m_station;
    int m_currentPage = kSensorPage;
    CSystemPageLock m_systemLock;
    bool m_asking = false;
    std::function<QDate()> m_today;
    TimerTable m_timers;
    CPicturePane* m_lamps[2] = {};
    CLabel* m_titles[2] = {};
    CPicturePane* m_pictures[2] = {};
    CEnTabCtrl* m_tab = nullptr;
    CSetupPositionDlg* m_position = nullptr;
    CSetupVornDlg* m_system = nullptr;
};
