#pragma once
// A process the soak starts, stops and starts again: its standard output and error are appended
// to one log file that outlives it (with a marker line before each start), its pid is kept in a
// file that the soak's watchdog reads, and every wait for it has a limit.

#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace soak {

// The pids of the processes the soak runs, one a line; the watchdog kills them when the soak
// itself dies. The file exists only while the soak runs.
class PidFile {
  public:
    explicit PidFile(QString path);
    void add(qint64 pid);
    void remove(qint64 pid);
    // The soak ended in order: nothing is left for the watchdog.
    void disarm();
    QString path() const { return m_path; }

  private:
    void write();

    QString m_path;
    QSet<qint64> m_pids;
};

class SoakProcess {
  public:
    SoakProcess(QString name, QString program, QStringList arguments, QString logPath,
                PidFile& pids);
    ~SoakProcess();
    SoakProcess(const SoakProcess&) = delete;
    SoakProcess& operator=(const SoakProcess&) = delete;

    void setEnvironment(const QProcessEnvironment& environment) { m_environment = environment; }
    void setArguments(const QStringList& arguments) { m_arguments = arguments; }
    // False when it could not be started (within 10 s).
    bool start();
    bool running() const;
    qint64 pid() const;
    void signal(int number);
    void type(const QString& line);
    // SIGKILL, then waits (at most 5 s) for the end.
    void kill();
    // SIGTERM, waits at most `graceMs` (running the event loop), then kills.
    void stop(int graceMs);
    // "exited with status N" or "was killed by signal N" for the last run, or "is running".
    QString ending() const;

    QString name() const { return m_name; }
    QString logPath() const { return m_logPath; }
    int starts() const { return m_starts; }

  private:
    void forget();

    QString m_name;
    QString m_program;
    QStringList m_arguments;
    QString m_logPath;
    PidFile& m_pids;
    QProcessEnvironment m_environment;
    std::unique_ptr<QProcess> m_process;
    qint64 m_pid = 0;
    int m_starts = 0;
};

// Appends one line to a log that a running process also appends to (each write is whole).
void AppendLine(const QString& path, const QString& line);
// The file's text from byte `offset` on.
QString ReadFrom(const QString& path, qint64 offset = 0);
qint64 FileSize(const QString& path);

}  // namespace soak
