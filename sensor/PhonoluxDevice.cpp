/*
 * Starts and stops the camera link and its decoding worker thread, always carrying the work out on
 * the UI thread through `m_uiThread` while the calling thread waits up to 10 s. A start resets the
 * decoder and ring, connects, raises the run and alive flags and, for sensor index 0, launches the
 * worker with a bundle of shared references. The worker reports framing loss through a callback
 * that queues `onFramingLost` back to the UI thread, tagged with the link generation. A stop
 * lowers the run flag, waits up to 500 ms for the worker to clear its alive flag, then sends the
 * stop command and closes after sending.
 */
#include "sensor/PhonoluxDevice.h"

#include "app/DebugLog.h"
#include "app/StationDialogs.h"
#include "app/Utilities.h"
#include "sensor/CameraProtocol.h"
#include "sensor/SensorHost.h"
#include "sensor/SensorWorker.h"

#include <QMetaObject>
#include <QtGlobal>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>

namespace {
constexpr int kWorkerNiceLevel = -2;
}

CPhonoluxDevice::CPhonoluxDevice(SensorHost& host, QObject* parent)
    : QObject(parent), m_host(host), m_socket(m_ring, this), m_uiThread(this) {
    connect(&m_socket, &CConectSocket::closed, this, &CPhonoluxDevice::ConnectionLost);
}

CPhonoluxDevice::~CPhonoluxDevice() {
    // A thread still waiting for a start or stop is answered; nothing runs for it any more.
    m_uiThread.close();
    // The run flag is cleared and the consumer woken, so a worker waiting on the ring sees the
    // flag and `joinWorker` can return; the socket is closed last, after the worker that sends
    // through it is gone.
    m_run.exchange(0);
    m_ring.WakeConsumer();
    joinWorker();
    m_socket.Close();
}

void CPhonoluxDevice::setPipeline(SensorPipeline* pipeline) {
    // `m_pipeline` is therefore never null, and the worker dereferences it without a check.
    m_pipeline = pipeline != nullptr ? pipeline : &m_idlePipeline;
}

void CPhonoluxDevice::joinWorker() {
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

int CPhonoluxDevice::CameraPort(int productPort) {
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("STATION_CAMERA_PORT", &ok);
    // With STATION_CAMERA_PORT=14000 this returns 14000; if it is unset, not a number, 0 or 70000,
    // `productPort` is returned.
    return ok && port > 0 && port < 65536 ? port : productPort;
}

bool CPhonoluxDevice::Start() {
    bool up = false;
    // When the UI thread does not take the call in time, or the caller has been closed, `up` stays
    // false; only the first case is logged.
    if (!m_uiThread.call([this, &up] { up = startOnUiThread(); }, kUiThreadWaitMs) &&
        !m_uiThread.isClosed()) {
        DebugLogf("[Sensor] Start not carried out: the UI thread did not take it within %d ms",
                  kUiThreadWaitMs);
    }
    return up;
}

bool CPhonoluxDevice::startOnUiThread() {
    // A worker that outlived the wait of an earlier Stop is finished first.
    joinWorker();
    m_decoder.reset();
    m_ring.reset();
    m_decoder.frames().ngSpectrumStamp = 0;

    const CSensorSettingsStore::Snapshot settings = m_settings.snapshot();
    if (settings->ip_addr.isEmpty()) {
        DebugLog(QStringLiteral("[Sensor] No camera address: the link is not started"));
        return false;
    }
    const int port = CameraPort(settings->port);
    if (!m_socket.Connect(settings->ip_addr, port)) {
        m_socket.SetConnected(false);
        // A camera that answers the ping may not listen yet (it boots after the PC): the link is
        // down, and the lamps say so.
        DebugLog(QStringLiteral("[Sensor] %1:%2 took no connection: the camera link is down")
                     .arg(settings->ip_addr)
                     .arg(port));
        return false;
    }
    m_socket.SetConnected(true);
    m_linkUp.store(true);
    // Each successful connect gets a new generation, which the framing-lost callback captures.
    const unsigned generation = ++m_linkGeneration;

    m_run.exchange(1);
    m_alive.exchange(1);
    if (settings->sensor_index != 0) {
        return true;
    }
    SensorWorkerLinks links{m_ring,
                            m_decoder,
                            m_spectrogram,
                            m_waveform,
                            m_settings,
                            m_host,
                            *m_pipeline,
                            m_sequence,
                            m_run,
                            m_alive,
                            [this](const QByteArray& command) { return m_socket.Send(command); },
                            [this, generation](const QString&) {
                                // This runs on the worker thread; `onFramingLost` is queued
                                // because `m_linkGeneration` is read and changed only on the UI
                                // thread.
                                QMetaObject::invokeMethod(
                                    this, [this, generation] { onFramingLost(generation); },
                                    Qt::QueuedConnection);
                            }};
    m_worker = std::thread([this, links] {
        pthread_setname_np(pthread_self(), "sensor-worker");
        // Decoding must keep pace with the camera; without the privilege the thread stays at
        // the normal level.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNiceLevel);
        {
            CSensorWorker worker(links);
            worker.Run();
        }
        // The alive flag is 0 now; a Stop waiting for it is told at once.
        { std::lock_guard lock(m_workerExitMutex); }
        m_workerExited.notify_all();
    });
    return true;
}

bool CPhonoluxDevice::Stop() {
    bool found = false;
    if (!m_uiThread.call([this, &found] { found = stopOnUiThread(); }, kUiThreadWaitMs) &&
        !m_uiThread.isClosed()) {
        DebugLogf("[Sensor] Stop not carried out: the UI thread did not take it within %d ms",
                  kUiThreadWaitMs);
    }
    return found;
}

bool CPhonoluxDevice::stopOnUiThread() {
    m_host.onLinkStopped();
    bool found = false;
    // A run flag of 1 means a start succeeded and no stop has run since.
    if (m_run.load() == 1) {
        found = true;
        m_run.exchange(0);
        m_ring.WakeConsumer();
        const uint32_t started = TickCountMs();
        int polls = 0;
        std::unique_lock lock(m_workerExitMutex);
        while (m_alive.load() != 0) {
            // The unsigned difference stays right across a tick wraparound: if `started` is
            // 0xFFFFFF00 and the tick is now 0x100, elapsed is 0x200, which is 512.
            const uint32_t elapsed = TickCountMs() - started;
            if (elapsed >= static_cast<uint32_t>(kStopWaitMs)) {
                DebugLogf("T.E Count[%d] = %d, t = %d", m_settings.snapshot()->sensor_index, polls,
                          static_cast<int>(elapsed));
                break;
            }
            m_run.exchange(0);
            ++polls;
            // This waits only for the time still left; at 120 ms elapsed it waits at most 380 ms.
            // It returns early once alive reads 0.
            m_workerExited.wait_for(lock, std::chrono::milliseconds(kStopWaitMs - elapsed),
                                    [this] { return m_alive.load() == 0; });
        }
        lock.unlock();
        // A worker that outlived the wait is not joined here; the next start joins it before it
        // resets anything.
        if (m_alive.load() == 0) {
            joinWorker();
        }
    }
    // The stop command goes out even when no worker was found; `Send` just returns false on a
    // closed socket.
    m_socket.Send(camera::EncodeCommand(camera::kIdStop, camera::NextSequence(m_sequence)));
    // The command is sent before the close, so the camera can read it before the stream ends.
    m_socket.CloseAfterSending();
    // With this cleared, a late `ConnectionLost` for the stopped link does nothing.
    m_linkUp.store(false);
    return found;
}

bool CPhonoluxDevice::SendMeasuringParameters() {
    const CSensorSettingsStore::Snapshot settings = m_settings.snapshot();
    return m_socket.Send(
        camera::EncodeCommand(camera::kIdSetParameters, camera::NextSequence(m_sequence),
                              camera::MeasuringParametersPayload(
                                  settings->distance, settings->freq_min, settings->freq_max)));
}

bool CPhonoluxDevice::SendBrightness(int brightness) {
    // The new brightness is published even if the send then fails.
    m_settings.update([brightness](SensorSettings& settings) { settings.brightness = brightness; });
    return m_socket.Send(camera::EncodeCommand(camera::kIdSetParameters,
                                               camera::NextSequence(m_sequence),
                                               camera::BrightnessPayload(brightness)));
}

void CPhonoluxDevice::onFramingLost(unsigned linkGeneration) {
    if (linkGeneration != m_linkGeneration) {
        return;  // the link it was reported for has been stopped and another started since
    }
    // The connected flag drops before the lost procedure runs, matching the socket's own close
    // path.
    m_socket.SetConnected(false);
    ConnectionLost();
}

void CPhonoluxDevice::ConnectionLost() {
    // Both the socket's `closed` signal and a framing loss can report the same link; only the
    // first one passes this check.
    if (!m_linkUp.exchange(false)) {
        return;
    }
    Stop();
    // The run learns of it first: the message below waits for the operator, and a run must not
    // go on counting time without a camera meanwhile.
    m_host.onSensorConnectionLost();
    ShowMessage(QStringLiteral("네크워크 연결 해제"),
                QStringLiteral("센서와 네크워크 연결을 확인하고 다시 시작해 주세요."));
    emit connectionLost();
}
