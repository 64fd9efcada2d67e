/*
 * Starts the camera simulator as a child process, with "--port 0" followed by the test's own
 * arguments, and reads its standard output until it prints the loopback port it bound. The
 * destructor stops the process, so each test gets its own simulator for the object's lifetime.
 * port() stays 0 if the simulator exited or printed no port within 20 seconds. WaitUntil and
 * PumpEvents both run the Qt event loop in 10 ms slices with 2 ms sleeps: WaitUntil stops when a
 * condition holds or a limit passes, and PumpEvents runs for a fixed time.
 */
#pragma once
// Runs tools/camera-sim on a free loopback port for one test, and waits on conditions while the
// event loop runs.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <functional>

// The condition is tested before the clock, so a condition that is already true returns at once.
// False comes only after more than timeoutMs of polling.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

inline void PumpEvents(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

class CameraSimProcess {
  public:
    explicit CameraSimProcess(const QStringList& arguments) {
        // CAMERA_SIM_PATH must be defined as a string literal wherever this header is compiled.
        m_process.setProgram(QStringLiteral(CAMERA_SIM_PATH));
        // Port 0 lets the simulator pick a free port, which it then reports on standard output.
        m_process.setArguments(QStringList{"--port", "0"} + arguments);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        m_process.waitForStarted(10000);
        // Output builds up in m_output across polls because one read may bring only part of the
        // line. The pattern is matched against everything read so far.
        static const QRegularExpression listening("listening on 127\\.0\\.0\\.1:(\\d+)");
        WaitUntil(
            [&] {
                m_output += QString::fromUtf8(m_process.readAllStandardOutput());
                const QRegularExpressionMatch match = listening.match(m_output);
                if (match.hasMatch()) {
                    m_port = match.captured(1).toInt();
                }
                // The wait also ends once the process has exited, so a simulator that fails at
                // start ends it early instead of after the full 20 s.
                return m_port > 0 || m_process.state() == QProcess::NotRunning;
            },
            20000);
    }
    ~CameraSimProcess() {
        m_process.terminate();
        // If the process ignores terminate for 5 s, it is killed and awaited again.
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    int port() const { return m_port; }
    // Its resident memory now (VmRSS), 0 when it cannot be read.
    qint64 residentKiB() const {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
        if (!status.open(QIODevice::ReadOnly)) {
            return 0;
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            // The line has the form "VmRSS:   1234 kB". mid(6) drops the label, and the first
            // space-separated field is the size in KiB.
            if (line.startsWith("VmRSS:")) {
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
            }
        }
        return 0;
    }
    void write(const QByteArray& line) { m_process.write(line); }

  private:
    QProcess m_process;
    QString m_output;
    int m_port = 0;
};
