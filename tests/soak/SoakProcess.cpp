/*
 * Keeps the soak's child processes and its pid file in step. Each start of a SoakProcess appends a
 * marker line to the log, then launches the program with stdout and stderr merged and appended to
 * that same log, and adds its pid to the shared PidFile. The PidFile rewrites its whole file on
 * every change. A pid leaves the set when its process emits finished, or when forget finds it no
 * longer running. AppendLine, ReadFrom and FileSize let the soak write into logs that children are
 * also appending to, and read them back.
 */
#include "tests/soak/SoakProcess.h"

#include "tests/sensor/CameraSimProcess.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace soak {

// Writes at once, so an empty file exists from construction on, before any pid is added.
PidFile::PidFile(QString path) : m_path(std::move(path)) {
    write();
}

void PidFile::add(qint64 pid) {
    m_pids.insert(pid);
    write();
}

void PidFile::remove(qint64 pid) {
    m_pids.remove(pid);
    write();
}

void PidFile::disarm() {
    m_pids.clear();
    QFile::remove(m_path);
}

// QSaveFile commits by replacing the file whole, so a reader sees the old list or the new one and
// never half of one. If open fails, the file keeps its previous contents.
void PidFile::write() {
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    for (const qint64 pid : m_pids) {
        file.write(QByteArray::number(pid) + '\n');
    }
    file.commit();
}

SoakProcess::SoakProcess(QString name, QString program, QStringList arguments, QString logPath,
                         PidFile& pids)
    : m_name(std::move(name)),
      m_program(std::move(program)),
      m_arguments(std::move(arguments)),
      m_logPath(std::move(logPath)),
      m_pids(pids),
      m_environment(QProcessEnvironment::systemEnvironment()) {}

SoakProcess::~SoakProcess() {
    if (running()) {
        kill();
    }
}

// Returns true at once if a run is still going. forget drops the previous run's pid first. The
// marker line is appended before start, so it comes ahead of the new run's output in the log.
// m_starts also counts attempts that then fail to start.
bool SoakProcess::start() {
    if (running()) {
        return true;
    }
    forget();
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(m_program);
    m_process->setArguments(m_arguments);
    m_process->setProcessEnvironment(m_environment);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardOutputFile(m_logPath, QIODevice::Append);
    ++m_starts;
    AppendLine(m_logPath, QStringLiteral("== soak: %1 start %2 at %3")
                              .arg(m_name)
                              .arg(m_starts)
                              .arg(QDateTime::currentDateTime().toString("HH:mm:ss.zzz")));
    m_process->start();
    // On failure m_pid is still 0, since forget cleared it, so no pid is added to the file.
    if (!m_process->waitForStarted(10000)) {
        return false;
    }
    m_pid = m_process->processId();
    m_pids.add(m_pid);
    // A pid of a process that ended is never left for the watchdog to kill.
    QObject::connect(m_process.get(), &QProcess::finished,
                     [this, pid = m_pid] { m_pids.remove(pid); });
    return true;
}

bool SoakProcess::running() const {
    return m_process && m_process->state() != QProcess::NotRunning;
}

qint64 SoakProcess::pid() const {
    return running() ? m_pid : 0;
}

// Sends with kill(2) directly, so any signal number can be used, not only the two that QProcess
// offers.
void SoakProcess::signal(int number) {
    if (running() && m_pid > 0) {
        ::kill(static_cast<pid_t>(m_pid), number);
    }
}

void SoakProcess::type(const QString& line) {
    if (running()) {
        m_process->write((line + u'\n').toUtf8());
    }
}

void SoakProcess::kill() {
    if (!running()) {
        forget();
        return;
    }
    m_process->kill();
    m_process->waitForFinished(5000);
    forget();
}

// terminate sends SIGTERM. If the process has not ended within graceMs, kill sends SIGKILL and
// waits up to 5 s more.
void SoakProcess::stop(int graceMs) {
    if (!running()) {
        forget();
        return;
    }
    m_process->terminate();
    if (!WaitUntil([&] { return !running(); }, graceMs)) {
        kill();
        return;
    }
    forget();
}

// A CrashExit is reported without a signal number, since QProcess does not give one here.
QString SoakProcess::ending() const {
    if (!m_process) {
        return QStringLiteral("never ran");
    }
    if (running()) {
        return QStringLiteral("is running");
    }
    if (m_process->exitStatus() == QProcess::CrashExit) {
        return QStringLiteral("was killed by a signal");
    }
    return QStringLiteral("exited with status %1").arg(m_process->exitCode());
}

// A pid whose process is still running stays in the file, so the watchdog can still kill it.
void SoakProcess::forget() {
    if (m_pid > 0 && !running()) {
        m_pids.remove(m_pid);
        m_pid = 0;
    }
}

// Creates the file with mode 0644 if it is missing. If the file cannot be opened, the line is
// dropped without notice.
void AppendLine(const QString& path, const QString& line) {
    // One write of the whole line with O_APPEND, so it never lands inside another writer's line.
    const QByteArray bytes = (line + u'\n').toUtf8();
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0) {
        return;
    }
    [[maybe_unused]] const ssize_t n = ::write(fd, bytes.constData(), bytes.size());
    ::close(fd);
}

// Returns empty text when the file cannot be opened or the seek fails. Passing an earlier FileSize
// as the offset yields only what was appended since then.
QString ReadFrom(const QString& path, qint64 offset) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

qint64 FileSize(const QString& path) {
    return QFileInfo(path).size();
}

}  // namespace soak
