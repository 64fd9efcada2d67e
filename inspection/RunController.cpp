/*
 * Drives inspection runs from timer ticks: the TimerTable's signal dispatches to the product
 * selection, the run clock, the ready delay, the equipment status and the pan-tilt start-up. Start
 * requests, by key or remote, are journaled first and then queued. A worker thread serves them one
 * at a time: it plans the start through m_ui.call, selects the product outside that call, then
 * starts the run through m_ui.call again. A run ends in one of four ways. FinishRun gives a
 * verdict with pictures and an outcome. StopInspection, a lost camera link and Shutdown each
 * journal the run without a verdict. A selection asked for during a run waits in
 * m_pendingSelection and goes through the same queue once the run ends.
 */
#include "inspection/RunController.h"

#include "app/CLocaleFormat.h"
#include "app/DebugLog.h"
#include "app/TimerTable.h"
#include "app/Utilities.h"
#include "inspection/InspectionState.h"
#include "inspection/ResultPictures.h"
#include "inspection/RunPlan.h"
#include "inspection/SensorEvaluation.h"
#include "tower/SignalTower.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <chrono>

namespace {

constexpr char kSensorTopName[] = "Top";

QString ElapsedText(float elapsed_s) {
    return QString::fromLatin1(FormatCLocale("%.1f Sec", static_cast<double>(elapsed_s)));
}

}  // namespace

CRunController::CRunController(Parts parts, QObject* parent)
    : QObject(parent),
      m_run(parts.run),
      m_timers(parts.timers),
      m_tower(parts.tower),
      m_pictures(parts.pictures),
      m_evaluation(parts.evaluation),
      m_display(parts.display),
      m_station(parts.station),
      m_config(parts.config),
      m_clock(parts.clock) {
    // Registered so EquipmentStatus can travel in queued signal connections.
    qRegisterMetaType<EquipmentStatus>();
    m_productName = m_config.Product_Name;
    connect(&m_timers, &TimerTable::fired, this, &CRunController::OnTimer);
    // The worker runs from construction until Shutdown joins it. The destructor calls Shutdown, so
    // the thread never outlives the object.
    m_startWorker = std::thread([this] { ServeStartRequests(); });
}

CRunController::~CRunController() {
    Shutdown();
}

void CRunController::Initialize(const StartUp& startUp) {
    // A start-up without a ping function uses PingHost.
    const auto ping = startUp.pingHost ? startUp.pingHost
                                       : [](const QString& address) { return PingHost(address); };
    m_productName = m_config.Product_Name;
    // The ping results are only logged and stored. A server that did not answer does not stop the
    // initialisation.
    m_webServerAnswered = ping(m_config.Vorn_db_server);
    DebugLog(m_webServerAnswered ? QStringLiteral("Vorn DB Server Ping : OK")
                                 : QStringLiteral("Vorn DB Server Ping : NG"));
    m_bridgeServerAnswered = ping(m_config.Bridge_db_server);
    DebugLog(m_bridgeServerAnswered ? QStringLiteral("Bridge DB Server Ping : OK")
                                    : QStringLiteral("Bridge DB Server Ping : NG"));
    // Mode 1 creates every dated tree. The temp folder is made after it.
    m_pictures.CreateResultFolders(1);
    m_pictures.CreateTempFolder();
    if (startUp.setUpPage) {
        startUp.setUpPage();
    }
    // The first selection is delayed. The equipment status timer keeps repeating until Shutdown
    // stops it.
    m_timers.start(kTimerSelectProduct, kSelectProductDelay_ms, true);
    m_timers.start(kTimerEquipmentStatus, kEquipmentStatus_ms, false);
    m_tower.TestLamps();
    if (startUp.startControlLink) {
        startUp.startControlLink();
    }
}

void CRunController::SetServerAnswered(bool web, bool bridge) {
    m_webServerAnswered = web;
    m_bridgeServerAnswered = bridge;
}

void CRunController::OnTimer(int id) {
    switch (id) {
        case kTimerSelectProduct:
            // Stopped before selecting, so the selection runs once even if the timer was started
            // repeating.
            m_timers.stop(id);
            m_station.selectProduct(m_config.Product_Name, false);
            break;
        case kTimerInspectionClock:
            OnInspectionClock();
            break;
        case kTimerReady:
            OnReady();
            break;
        case kTimerEquipmentStatus:
            OnEquipmentStatus();
            break;
        case kTimerPanTiltInit:
            OnPanTiltInit();
            break;
        default:
            break;
    }
}

// ---- start requests

void CRunController::StartByKey() {
    // A key start always inspects the Top position and stamps its own start time. A remote start
    // keeps the last sensor name.
    m_remoteSensorName = QString::fromLatin1(kSensorTopName);
    m_runStartTime = m_clock.localNow().toSecsSinceEpoch();
    QueueStartRequest(false, QString());
}

void CRunController::RequestRemoteStart(const QString& missionId) {
    QueueStartRequest(true, missionId);
}

void CRunController::QueueStartRequest(bool remote, const QString& missionId) {
    // The request takes the sensor, product and inspection id as they are now. The journal entry
    // exists before queueing, so even a refused request has an entry to close.
    StartRequest request{m_remoteSensorName, m_productName, m_inspectionId, remote, missionId, 0};
    request.entry = m_station.journalStart(remote, missionId, m_inspectionId);
    bool queued = false;
    {
        std::lock_guard lock(m_queueMutex);
        if (!m_stopping) {
            m_queue.push_back(request);
            queued = true;
        }
    }
    // A stopping station ends the request at once, with its journal entry closed.
    if (!queued) {
        EndStartWithoutVerdict(request, QStringLiteral("the station is stopping"));
        return;
    }
    m_queueChanged.notify_all();
}

void CRunController::WaitForStartRequests() {
    // A request may wait for the UI thread, which may be this one: serve its calls meanwhile.
    // The worker posts an event when it finishes a request, so the loop sleeps between events;
    // the timer bounds each sleep.
    QTimer limit;
    limit.start(kEventWait_ms);
    std::unique_lock lock(m_queueMutex);
    // The loop waits until the queue is empty and no request is being served. WaitForMoreEvents
    // sleeps until an event arrives, and the worker posts one after each request.
    while (!m_queue.empty() || m_serving > 0) {
        lock.unlock();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        lock.lock();
    }
}

void CRunController::ServeStartRequests() {
    std::unique_lock lock(m_queueMutex);
    while (true) {
        // The predicate guards against spurious wake-ups. It also catches a notify sent before the
        // wait began.
        m_queueChanged.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping) {
            // The rest of the queue is moved out, and the lock is dropped before journaling, so
            // the journal calls do not run under the queue mutex.
            const std::deque<StartRequest> left = std::move(m_queue);
            m_queue.clear();
            lock.unlock();
            for (const StartRequest& request : left) {
                EndStartWithoutVerdict(request, QStringLiteral("the station is stopping"));
            }
            return;
        }
        const StartRequest request = m_queue.front();
        m_queue.pop_front();
        // m_serving counts a request that has left the queue but is not finished, so
        // WaitForStartRequests and Shutdown wait for it too.
        ++m_serving;
        lock.unlock();
        ServeStartRequest(request);
        lock.lock();
        --m_serving;
        m_queueChanged.notify_all();
        // Wakes the UI thread should it wait for the requests to be served.
        QMetaObject::invokeMethod(
            this, [] {}, Qt::QueuedConnection);
    }
}

void CRunController::EndStartWithoutVerdict(const StartRequest& request, const QString& reason) {
    // Selection-only requests have no journal entry to close.
    if (request.selectionOnly) {
        return;
    }
    DebugLog(
        QStringLiteral("[Run] Start request%1 not carried out: %2")
            .arg(request.remote ? QStringLiteral(" of mission ") + request.missionId : QString(),
                 reason));
    m_station.journalRunWithoutVerdict(request.entry, reason, request.remote);
}

void CRunController::ServeStartRequest(const StartRequest& request) {
    if (request.selectionOnly) {
        m_station.selectProduct(request.productName, request.force);
        return;
    }
    StartRequestPlan plan;
    bool proceed = false;
    QString refusal;
    // The first call decides, where the run state is written, whether to refuse, ignore, finish
    // the current run or go on. tookPart is false when the call did not take place within
    // kUiThreadWait_ms.
    const bool tookPart = m_ui.call(
        [&] {
            if (m_startsRefused.load()) {
                refusal = QStringLiteral("the settings dialog is open");
                return;
            }
            // The run's own flag, not the state value, says whether one is going.
            plan = PlanStartRequest(m_runActive ? kInspectionRunning : m_run.state(),
                                    m_elapsedSeconds, m_station.cameraLinkUp());
            if (plan.ignore) {
                refusal = QStringLiteral("a run began less than %1 s before").arg(kRestartGuard_s);
                return;
            }
            // A run still going is finished with its own verdict before the new request goes on.
            if (plan.finishRunning) {
                FinishRun();
            }
            m_currentSensorName = request.sensorName;
            // Only the sensor name "Top" sets the position match that the sensor worker reads.
            m_run.positionMatch.store(m_currentSensorName == QLatin1String(kSensorTopName));
            proceed = true;
        },
        kUiThreadWait_ms);
    if (!tookPart) {
        EndStartWithoutVerdict(request, QStringLiteral("the station did not take it"));
        return;
    }
    if (!proceed) {
        EndStartWithoutVerdict(request, refusal);
        return;
    }
    if (plan.forceReload) {
        DebugLog(QStringLiteral("[Run] Camera link down at a start request: product loaded again"));
    }
    // The product is selected on this worker thread, between the two calls, so a slow database or
    // ping never holds up the other thread. A failure ends the request without a run.
    if (!m_station.selectProduct(request.productName, plan.forceReload)) {
        EndStartWithoutVerdict(request, QStringLiteral("the product could not be loaded"));
        return;
    }
    // Read after the selection, because a forced selection may have just started the link.
    const bool linkUp = m_station.cameraLinkUp();
    bool started = false;
    refusal.clear();
    const bool tookStart = m_ui.call(
        [&] {
            if (m_startsRefused.load()) {
                refusal = QStringLiteral("the settings dialog is open");
                return;
            }
            // Without a link, the state is moved by LinkStopped before StartRun. If StartRun no
            // longer applies after that, the request ends with "the camera link is down".
            if (!linkUp) {
                // Without a camera nothing can be judged: a run would only count time.
                m_run.inspectionState.store(
                    NextInspectionState(m_run.state(), RunEvent::LinkStopped));
            }
            m_display.showMissionInfo(
                {m_config.plant_id, QString(), QString(), QString(), m_currentSensorName});
            const QString barcode = QStringLiteral("[Vorn]") + StampText(m_clock.localNow());
            // ShowInspectionId: the current inspection code, the run, then the row.
            m_barcode = barcode;
            m_inspectionId = request.inspectionId;
            // m_nextRun hands this request's entry to StartRun. It is emptied right after, so a
            // later StartRun without a request cannot reuse the entry.
            m_nextRun = {request.entry, request.remote, request.missionId};
            StartRun();
            m_nextRun = {};
            // Started only if this request's entry became the running run's. An early return in
            // StartRun leaves m_runActive false or another entry in place.
            started = m_runActive && m_runEntry == request.entry;
            m_display.showInspectionId(barcode);
        },
        kUiThreadWait_ms);
    if (!started) {
        // The reason is chosen in order. Example: the call ran, nothing refused and the link was
        // up, but StartRun did not start, which gives "the station was not ready".
        EndStartWithoutVerdict(request, !tookStart ? QStringLiteral("the station did not take it")
                                        : !refusal.isEmpty() ? refusal
                                        : linkUp ? QStringLiteral("the station was not ready")
                                                 : QStringLiteral("the camera link is down"));
    }
}

bool CRunController::SelectProductOutsideRun(const QString& productName, bool force) {
    // During a run, the latest selection replaces any earlier pending one. It returns false
    // because nothing was selected yet.
    if (m_runActive) {
        DebugLog(QStringLiteral("[Run] Selection of %1 waits for the end of the run %2")
                     .arg(productName, m_barcode));
        m_pendingSelection = PendingSelection{productName, force};
        return false;
    }
    return m_station.selectProduct(productName, force);
}

void CRunController::ApplyPendingSelection() {
    if (!m_pendingSelection || m_runActive) {
        return;
    }
    const PendingSelection selection = *m_pendingSelection;
    m_pendingSelection.reset();
    // Through the start worker, so it never runs beside a start request's own selection.
    StartRequest request;
    request.productName = selection.productName;
    request.force = selection.force;
    request.selectionOnly = true;
    {
        std::lock_guard lock(m_queueMutex);
        // A stopping station drops the pending selection silently.
        if (m_stopping) {
            return;
        }
        m_queue.push_back(request);
    }
    m_queueChanged.notify_all();
}

// ---- runs

void CRunController::StartRun() {
    // A run going on is ended by its own rules first, never replaced.
    if (m_runActive || !RunEventApplies(m_run.state(), RunEvent::StartRun)) {
        // Also refused when the state machine does not allow a start from the current state.
        return;
    }
    m_runStamp = StampText(m_clock.localNow());
    // The range is in tenths of a second. Example: a 30 s limit gives 300 steps.
    m_progressRange = m_station.inspectionTimeLimit() * 10;
    m_display.showProgress(m_progressRange, 0, QString());
    m_elapsedSeconds = 0;
    m_run.elapsed_s.store(0.0f);
    m_pictures.ClearRunImagePaths();
    // Each sensor's pass picture may be saved once per run.
    m_pictureSaved[0] = m_pictureSaved[1] = false;
    m_evaluation.ResetEvaluation();
    m_display.clearSpectrogram();
    m_station.clearHistoryQueues();
    m_run.inspectionState.store(NextInspectionState(m_run.state(), RunEvent::StartRun));
    m_runSensorName = m_currentSensorName;
    m_runInspectionId = m_inspectionId;
    m_runActive = true;
    // A StartRun without a start request gets m_nextRun's empty value, entry 0.
    m_runEntry = m_nextRun.entry;
    m_runRemote = m_nextRun.remote;
    m_runMissionId = m_nextRun.missionId;
    m_station.beginRunRecording({m_runStamp, m_barcode}, m_runSensorName);
    m_timers.stop(kTimerReady);
    m_display.showResultText(QStringLiteral("검사진행 중"), 42, kYellow);
    m_elapsedTenths = 0;
    // Elapsed time is measured from this tick, not by counting timer fires, so late ticks do not
    // slow the run clock.
    m_clockStart = m_clock.tickMs();
    m_timers.start(kTimerInspectionClock, kInspectionClock_ms, false);
    emit runStarted(m_barcode);
}

void CRunController::OnInspectionClock() {
    // A tick that arrives after the run ended stops the timer instead of advancing anything.
    if (!m_runActive) {
        m_timers.stop(kTimerInspectionClock);
        return;
    }
    const CSensorSettingsStore::Snapshot settings = m_station.sensorSettings();
    const ClockTickPlan tick =
        PlanClockTick(m_clock.tickMs() - m_clockStart, settings->picture_save_time, m_pictureSaved,
                      m_station.inspectionTimeLimit());
    m_elapsedTenths = tick.elapsedTenths;
    m_run.elapsed_s.store(tick.elapsed_s);
    m_display.showProgress(m_progressRange, tick.elapsedTenths, ElapsedText(tick.elapsed_s));
    m_tower.ShowRunning(tick.elapsedTenths);
    const RunPictureNames names{m_runStamp, m_barcode};
    // The planner sees the saved flags and asks for each sensor's picture at most once. The flag
    // is set before saving, so a failed save is not retried.
    for (int index = 0; index < 2; ++index) {
        if (tick.savePassPicture[index]) {
            m_pictureSaved[index] = true;
            m_pictures.SavePassPictures(index, names);
        }
    }
    // Kept for PlanStartRequest's restart guard, which ignores a request in the first
    // kRestartGuard_s seconds of a run.
    m_elapsedSeconds = tick.elapsedSeconds;
    if (tick.finish) {
        FinishRun();
    }
}

void CRunController::FinishRun() {
    // Cleared first, so a start request planned after this sees no active run.
    m_runActive = false;
    m_run.inspectionState.store(kInspectionFinishing);
    m_timers.stop(kTimerInspectionClock);
    m_timers.start(kTimerReady, kReadyDelay_ms, true);

    const CSensorSettingsStore::Snapshot settings = m_station.sensorSettings();
    const RunPictureNames names{m_runStamp, m_barcode};
    // The latch is read once, so pictures, lamps, the verdict text and the outcome all agree.
    const bool latched = m_evaluation.NgLatched();
    m_pictures.SaveNgPictures(latched, settings->inspection_mode, names);
    // The blob of this run must be this run's picture, even when none was saved on the way.
    m_pictures.EnsureRunTopPicture(names);

    // Only inspection mode 1 turns a latch into NG. In other modes the run shows OK, but the latch
    // still appears in the outcome.
    const bool ng = settings->inspection_mode == 1 && latched;
    m_tower.ShowVerdict(ng);
    if (ng) {
        m_display.showResultText(QStringLiteral("NG"), 90, QColor(225, 75, 75));
    } else {
        // An OK run clears the NG time and peak before they are read into the outcome below.
        m_evaluation.ClearNgTimeAndPeak();
        m_display.showResultText(QStringLiteral("OK"), 70, QColor(75, 225, 75));
    }

    RunOutcome outcome;
    outcome.sensor_name = m_runSensorName;
    outcome.barcode = m_barcode;
    outcome.run_stamp = m_runStamp;
    outcome.inspection_id = m_runInspectionId;
    outcome.top_inspection_mode = settings->inspection_mode;
    outcome.top_ng_latch = latched ? 1 : 0;
    outcome.top_ng_time = m_evaluation.NgTime();
    outcome.top_peak_level = m_evaluation.PeakLevel();
    outcome.top_image_path = m_pictures.TopImagePath();
    outcome.bottom_image_path = m_pictures.BottomImagePath();
    outcome.top_picture_path = m_pictures.TopPicturePath();
    outcome.top_wave_path = m_station.finishRunRecording(ng, names);
    outcome.mission_id = m_runMissionId;
    outcome.temp_files = m_pictures.RunTempFiles();
    m_station.journalFinishedRun(m_runEntry, outcome);
    // Zeroed after journaling, so no other ending path can close the same entry again.
    m_runEntry = 0;
    EndRunDisplay();
}

void CRunController::StopInspection(const std::optional<QString>& serverMissionId) {
    // Only an active run that the state machine allows to stop is stopped. Anything else returns
    // without journaling.
    if (!m_runActive || !RunEventApplies(m_run.state(), RunEvent::Stop)) {
        return;
    }
    m_run.inspectionState.store(NextInspectionState(m_run.state(), RunEvent::Stop));
    m_timers.stop(kTimerInspectionClock);
    m_station.dropRunRecording();
    m_display.showResultText(QStringLiteral("검사중지"), 42, kYellow);
    m_timers.start(kTimerReady, kReadyDelay_ms, true);
    // The server's own stop of this run is answered by its acknowledgement.
    const bool answeredByStop = serverMissionId && *serverMissionId == m_runMissionId;
    EndRunWithoutVerdict(serverMissionId ? QStringLiteral("stopped by the control server")
                                         : QStringLiteral("stopped on the station"),
                         m_runRemote && !answeredByStop);
    EndRunDisplay();
}

void CRunController::OnCameraLinkLost() {
    if (!m_runActive) {
        return;
    }
    // What the camera did not send cannot pass: the run ends as stopped and nothing is
    // recorded; its start is reported as not completed.
    m_timers.stop(kTimerInspectionClock);
    m_station.dropRunRecording();
    DebugLogf("[Run] Camera link lost during the run %s at %.1f s: stopped, nothing recorded",
              m_barcode.toUtf8().constData(), static_cast<double>(m_run.elapsed_s.load()));
    m_display.showResultText(QStringLiteral("검사중지"), 42, kYellow);
    m_timers.start(kTimerReady, kReadyDelay_ms, true);
    m_run.inspectionState.store(kInspectionIdle);
    EndRunWithoutVerdict(QStringLiteral("camera link lost"), m_runRemote);
    EndRun(false);
}

void CRunController::EndRunWithoutVerdict(const QString& reason, bool reportDue) {
    m_runActive = false;
    // The running lamp is written by the clock only: nothing else switches it off.
    m_tower.AllOff();
    m_station.journalRunWithoutVerdict(m_runEntry, reason, reportDue);
    m_runEntry = 0;
}

void CRunController::EndRunDisplay() {
    EndRun(true);
}

void CRunController::EndRun(bool setFinishing) {
    if (setFinishing) {
        // Finishing holds until the ready timer moves the state on in OnReady.
        m_run.inspectionState.store(kInspectionFinishing);
    }
    m_elapsedSeconds = 0;
    m_run.elapsed_s.store(0.0f);
    // A latched NG keeps its graph on screen until OnReady clears the latch.
    if (!m_evaluation.NgLatched()) {
        m_display.resetGraph();
    }
    m_display.showProgress(m_progressRange, 0, QString());
    emit runEnded();
    // The pending selection is queued last, after runEnded and with m_runActive already false, so
    // ApplyPendingSelection does not put it back.
    if (m_pendingSelection) {
        ApplyPendingSelection();
    }
}

void CRunController::OnReady() {
    m_timers.stop(kTimerReady);
    // The latch is cleared only here, after the ready delay, so the NG stays visible in the
    // meantime.
    m_run.inspectionState.store(NextInspectionState(m_run.state(), RunEvent::ReadyTimer));
    m_evaluation.ClearNgLatch();
    m_display.showResultText(QStringLiteral("검사대기 중"), 48, kYellow);
}

// ---- status and head

void CRunController::OnEquipmentStatus() {
    m_status.camera = m_station.cameraConnected() ? 1 : 0;
    m_status.cpu = m_cpu.Sample();
    m_status.temperature = 0.0f;
    m_status.beacon = m_tower.BeaconState();
    // Without a status poll function the pan-tilt reads 0. Missing angle functions read 0.0.
    m_status.panTilt = m_head.pollStatus && m_head.pollStatus() ? 1 : 0;
    m_status.pan_deg = m_head.panDegrees ? m_head.panDegrees() : 0.0;
    m_status.tilt_deg = m_head.tiltDegrees ? m_head.tiltDegrees() : 0.0;
    emit equipmentStatusReady(m_status);
}

void CRunController::StartPanTiltInit() {
    m_panTiltInitCount = 0;
    m_timers.start(kTimerPanTiltInit, kPanTiltInit_ms, false);
}

void CRunController::OnPanTiltInit() {
    ++m_panTiltInitCount;
    // Example: with kPanTiltCompleteAfter at N, tick N+1 stops the timer and reports completion.
    // The move command goes out once, at kPanTiltMoveTick.
    if (m_panTiltInitCount > kPanTiltCompleteAfter) {
        m_timers.stop(kTimerPanTiltInit);
        DebugLogf("[End] TIMER_MAIN_INIT_PAN_TILT : %d", m_panTiltInitCount);
        emit panTiltInitComplete();
    } else if (m_panTiltInitCount == kPanTiltMoveTick) {
        DebugLogf("[ING] TIMER_MAIN_INIT_PAN_TILT : %d, Set PAN = 0, Tilt = 45",
                  m_panTiltInitCount);
        if (m_head.moveTo) {
            m_head.moveTo('N', 0, 45);
        }
    } else {
        DebugLogf("[ING] TIMER_MAIN_INIT_PAN_TILT : %d", m_panTiltInitCount);
    }
}

// ---- shutdown

void CRunController::Shutdown() {
    {
        std::lock_guard lock(m_queueMutex);
        // A repeated call after the worker was joined returns at once. The first call always
        // continues.
        if (m_stopping && !m_startWorker.joinable()) {
            return;
        }
        m_stopping = true;
    }
    // Every timer is stopped, so no tick can start or advance a run during shutdown.
    for (int id : {kTimerSelectProduct, kTimerInspectionClock, kTimerReady, kTimerEquipmentStatus,
                   kTimerPanTiltInit}) {
        m_timers.stop(id);
    }
    // An active run ends without a verdict and its recording is dropped.
    if (m_runActive) {
        m_timers.stop(kTimerInspectionClock);
        m_station.dropRunRecording();
        EndRunWithoutVerdict(QStringLiteral("the station stopped during the run"), m_runRemote);
    }
    m_ui.close();
    // This wakes the worker, which sees m_stopping and ends every queued request without a
    // verdict.
    m_queueChanged.notify_all();
    if (!m_startWorker.joinable()) {
        return;
    }
    const auto started = std::chrono::steady_clock::now();
    bool reported = false;
    QTimer limit;
    limit.start(kEventWait_ms);
    while (true) {
        {
            std::lock_guard lock(m_queueMutex);
            if (m_serving == 0) {
                break;
            }
        }
        // If the request in progress takes longer than 2 s, one log line explains the wait.
        if (!reported && std::chrono::steady_clock::now() - started > std::chrono::seconds(2)) {
            DebugLog(QStringLiteral(
                "[Shutdown] Waiting for the start request in progress (database and ping limits)"));
            reported = true;
        }
        // The request may be starting the camera link, which the UI thread carries out.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
    }
    // The worker is joined only once nothing is being served. It then wakes in its wait, finds
    // m_stopping set and returns.
    m_startWorker.join();
}
