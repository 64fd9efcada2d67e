/*
 * Supplies the pieces that drive the soak. Settings come from STATION_SOAK_* variables. A Timeline
 * runs delayed and polled actions from a single-threaded pump. A log stamps each line with wall
 * time and soak time. Commands run programs in the background or blocking, DatabaseService
 * controls MariaDB, and Screen clicks fixed screen positions with xdotool. Timeline::pump runs due
 * actions and processes Qt events, so it drives the scheduled actions, the background command
 * callbacks and the state changes of DatabaseService. ensureUp keeps pumping until the database
 * answers.
 */
#include "tests/soak/SoakRig.h"

#include "tests/sensor/CameraSimProcess.h"
#include "tests/soak/SoakProcess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

#include <signal.h>

#include <cstdio>

namespace soak {

namespace {

// Falls back when the variable is unset, not a number, zero or negative.
int EnvironmentNumber(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// Fixed places of the station's screen (its window, tabs and pages never move).
constexpr int kInspectionTabX = 40;
constexpr int kSetupTabX = 104;
constexpr int kTabY = 49;
constexpr int kEngineColumnX = 835;
constexpr int kFirstEngineRowY = 164;
constexpr int kEngineRowPitch = 30;
constexpr int kSaveX = 1804;
constexpr int kSaveY = 555;
constexpr int kQuestionConfirmX = 884;
constexpr int kQuestionCancelX = 1034;
constexpr int kQuestionButtonY = 601;
constexpr int kScreenCentreX = 960;
constexpr int kScreenCentreY = 540;

}  // namespace

// Without a readable STATION_SOAK_SEED, the seed is drawn from the system generator. The durations
// keep their defaults unless positive values are given. keepRows is set only by exactly "1".
SoakSettings SoakSettings::FromEnvironment() {
    SoakSettings settings;
    bool ok = false;
    const uint seed = qEnvironmentVariable("STATION_SOAK_SEED").toUInt(&ok);
    settings.seed = ok ? seed : QRandomGenerator::system()->generate();
    settings.seconds = EnvironmentNumber("STATION_SOAK_SECONDS", settings.seconds);
    settings.settleSeconds =
        EnvironmentNumber("STATION_SOAK_SETTLE_SECONDS", settings.settleSeconds);
    settings.out = qEnvironmentVariable("STATION_SOAK_OUT", QStringLiteral("/tmp/station-soak"));
    settings.keepRows = qEnvironmentVariable("STATION_SOAK_KEEP_ROWS") == QLatin1String("1");
    return settings;
}

Timeline::Timeline() {
    m_clock.start();
}

// Actions are keyed by due time. A negative delay is clamped to now.
void Timeline::after(qint64 delayMs, std::function<void()> action) {
    m_actions.emplace(nowMs() + std::max<qint64>(0, delayMs), std::move(action));
}

// Each poll checks ready before the deadline, so a condition that holds at the last poll still
// runs then. Exactly one of then and late runs in the end. The pending action holds the only
// strong reference, and each retry re-arms through lock after 100 ms. With a limit of 60000 that
// is about 600 polls at most.
void Timeline::when(std::function<bool()> ready, qint64 limitMs, std::function<void()> then,
                    std::function<void()> late) {
    const qint64 deadline = nowMs() + limitMs;
    // The pending action holds the poll; the poll itself only a weak reference, so it ends with
    // its last turn.
    auto poll = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> self = poll;
    *poll = [this, ready = std::move(ready), then = std::move(then), late = std::move(late),
             deadline, self] {
        if (ready()) {
            then();
        } else if (nowMs() >= deadline) {
            late();
        } else if (auto again = self.lock()) {
            after(100, [again] { (*again)(); });
        }
    };
    after(0, [poll] { (*poll)(); });
}

// The action is moved out and erased before it is called. That lets it schedule more actions
// without invalidating the loop, and one scheduled with delay 0 runs in this same pass.
void Timeline::runDue() {
    while (!m_actions.empty() && m_actions.begin()->first <= nowMs()) {
        auto action = std::move(m_actions.begin()->second);
        m_actions.erase(m_actions.begin());
        action();
    }
}

// The do-while runs one pass even for 0 ms. Each pass runs due actions, processes events for up to
// 10 ms, then sleeps 5 ms.
void Timeline::pump(int ms) {
    const qint64 end = nowMs() + ms;
    do {
        runDue();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    } while (nowMs() < end);
}

SoakLog::SoakLog(QString path, const Timeline& timeline)
    : m_path(std::move(path)), m_timeline(timeline) {}

// A line reads like "HH:mm:ss.zzz +12.3 s text", with soak time to one decimal. The same line,
// prefixed "== soak ", is also appended to every marked log, so process logs show soak events
// where they happened.
void SoakLog::write(const QString& text) {
    const QString line = QStringLiteral("%1 +%2 s %3")
                             .arg(QDateTime::currentDateTime().toString("HH:mm:ss.zzz"))
                             .arg(m_timeline.nowMs() / 1000.0, 0, 'f', 1)
                             .arg(text);
    AppendLine(m_path, line);
    for (const QString& marked : m_marked) {
        AppendLine(marked, QStringLiteral("== soak ") + line);
    }
}

void SoakLog::say(const QString& text) {
    write(text);
    std::printf("[soak] %s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// Finished processes are pruned first. done is guarded by the shared flag, so it is called once
// whether the process finishes or fails to start. The timer uses raw as its context and kills an
// overrun process, which then finishes and reports false. The output is read only to be discarded.
void Commands::run(const QString& program, const QStringList& arguments, int limitMs,
                   std::function<void(bool ok)> done) {
    m_running.remove_if(
        [](const std::unique_ptr<QProcess>& p) { return p->state() == QProcess::NotRunning; });
    auto process = std::make_unique<QProcess>();
    QProcess* raw = process.get();
    raw->setProcessChannelMode(QProcess::MergedChannels);
    auto finished = std::make_shared<bool>(false);
    QObject::connect(raw, &QProcess::finished,
                     [raw, done, finished](int code, QProcess::ExitStatus status) {
                         if (*finished) {
                             return;
                         }
                         *finished = true;
                         raw->readAll();
                         done(status == QProcess::NormalExit && code == 0);
                     });
    QObject::connect(raw, &QProcess::errorOccurred, [done, finished](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && !*finished) {
            *finished = true;
            done(false);
        }
    });
    QTimer::singleShot(limitMs, raw, [raw] {
        if (raw->state() != QProcess::NotRunning) {
            raw->kill();
        }
    });
    raw->start(program, arguments);
    m_running.push_back(std::move(process));
}

// Blocks the caller. Returns false when the program does not start within 5 s, or runs past
// limitMs and is killed. Output is still filled in when the exit code is nonzero.
bool Commands::RunNow(const QString& program, const QStringList& arguments, int limitMs,
                      QString* output) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) {
        return false;
    }
    if (!WaitUntil([&] { return process.state() == QProcess::NotRunning; }, limitMs)) {
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    if (output != nullptr) {
        *output = QString::fromUtf8(process.readAll());
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

DatabaseService::DatabaseService(Timeline& timeline, SoakLog& log, QString frozenFile)
    : m_timeline(timeline), m_log(log), m_frozenFile(std::move(frozenFile)) {}

// Tries for up to 90 s to leave the database running and answering, thawing it if frozen and
// starting it if down.
DatabaseService::~DatabaseService() {
    if (!ensureUp(90000)) {
        std::fprintf(stderr,
                     "[soak] MariaDB does not answer after the soak; start it with "
                     "'service mariadb start'\n");
    }
}

// Static so it can be passed as the condition to Timeline::when. It pings over the socket with a 3
// s connect timeout, capped at 5 s.
bool DatabaseService::Answers() {
    return Commands::RunNow(QStringLiteral("mysqladmin"),
                            {QStringLiteral("--protocol=socket"),
                             QStringLiteral("--connect-timeout=3"), QStringLiteral("ping")},
                            5000);
}

// Ends Down when the stop command ends, whether it succeeded or not.
void DatabaseService::stop() {
    m_state = State::Stopping;
    m_log.write(QStringLiteral("mariadb: stopping"));
    m_commands.run(QStringLiteral("service"), {QStringLiteral("mariadb"), QStringLiteral("stop")},
                   60000, [this](bool ok) {
                       m_log.write(ok ? QStringLiteral("mariadb: stopped")
                                      : QStringLiteral("mariadb: the stop failed"));
                       m_state = State::Down;
                   });
}

// The command's result is ignored. The state stays Starting until waitUntilAnswering sees a ping
// succeed or gives up.
void DatabaseService::start() {
    m_state = State::Starting;
    m_log.write(QStringLiteral("mariadb: starting"));
    m_commands.run(QStringLiteral("service"), {QStringLiteral("mariadb"), QStringLiteral("start")},
                   60000, [this](bool) { waitUntilAnswering(); });
}

void DatabaseService::restart() {
    m_state = State::Restarting;
    m_log.write(QStringLiteral("mariadb: restarting"));
    m_commands.run(QStringLiteral("service"),
                   {QStringLiteral("mariadb"), QStringLiteral("restart")}, 90000,
                   [this](bool) { waitUntilAnswering(); });
}

// Becomes Up on the first answer. After 60 s without one it becomes Down, which ensureUp turns
// into a new start.
void DatabaseService::waitUntilAnswering() {
    m_timeline.when(
        &DatabaseService::Answers, 60000,
        [this] {
            m_log.write(QStringLiteral("mariadb: answering"));
            m_state = State::Up;
        },
        [this] {
            m_log.write(QStringLiteral("mariadb: not answering after 60 s; starting it again"));
            m_state = State::Down;
        });
}

// Returns false when the pid file is missing or holds no positive number; toLongLong yields 0 on
// garbage. The frozen file is removed again if the signal fails.
bool DatabaseService::freeze() {
    QFile pidFile(QStringLiteral("/run/mysqld/mysqld.pid"));
    if (!pidFile.open(QIODevice::ReadOnly)) {
        return false;
    }
    const qint64 pid = pidFile.readAll().trimmed().toLongLong();
    if (pid <= 0) {
        return false;
    }
    // Written first: whatever ends the soak, its watchdog lets the server go on.
    AppendLine(m_frozenFile, QString::number(pid));
    if (::kill(static_cast<pid_t>(pid), SIGSTOP) != 0) {
        QFile::remove(m_frozenFile);
        return false;
    }
    m_frozenPid = pid;
    m_state = State::Frozen;
    m_log.write(QStringLiteral("mariadb: frozen (SIGSTOP to %1)").arg(pid));
    return true;
}

// Acts only when Frozen. The state goes straight to Up without checking SIGCONT, and ensureUp's
// ping then verifies it.
void DatabaseService::thaw() {
    if (m_state != State::Frozen) {
        return;
    }
    ::kill(static_cast<pid_t>(m_frozenPid), SIGCONT);
    QFile::remove(m_frozenFile);
    m_log.write(QStringLiteral("mariadb: going on (SIGCONT to %1)").arg(m_frozenPid));
    m_frozenPid = 0;
    m_state = State::Up;
}

// Each pass reacts to the state and then pumps 200 ms, so command callbacks and polls can move on.
// After stop() the path is Stopping, then Down, start, Starting, a poll, Up, and a ping that
// returns true. The transitional states just wait. The result is false once limitMs has passed.
bool DatabaseService::ensureUp(int limitMs) {
    QElapsedTimer clock;
    clock.start();
    thaw();
    while (clock.elapsed() < limitMs) {
        switch (m_state) {
            case State::Up:
                if (Answers()) {
                    return true;
                }
                m_state = State::Down;
                break;
            case State::Down:
                start();
                break;
            case State::Frozen:
                thaw();
                break;
            case State::Stopping:
            case State::Starting:
            case State::Restarting:
                break;
        }
        m_timeline.pump(200);
    }
    return false;
}

Screen::Screen(QString display) : m_display(std::move(display)) {}

// Waits up to 5 s for xdotool and kills it after that. A failed click is not reported.
void Screen::click(int x, int y) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess process;
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                   QStringLiteral("click"), QStringLiteral("1")});
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

void Screen::key(const QString& name) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess process;
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("xdotool"), {QStringLiteral("key"), name});
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

void Screen::closeMessageBox() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess process;
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    process.setProcessEnvironment(environment);
    // Without a window manager the key goes to the window under the pointer.
    process.start(
        QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(kScreenCentreX),
         QString::number(kScreenCentreY), QStringLiteral("key"), QStringLiteral("Return")});
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

void Screen::showInspection() {
    click(kInspectionTabX, kTabY);
}

void Screen::showSetup() {
    click(kSetupTabX, kTabY);
}

// Rows count from 1. Row 3, for example, is at y = 164 + 2 × 30 = 224.
void Screen::clickEngineRow(int row) {
    click(kEngineColumnX, kFirstEngineRowY + (row - 1) * kEngineRowPitch);
}

void Screen::clickSave() {
    click(kSaveX, kSaveY);
}

// The confirm and cancel buttons share y 601 and differ only in x.
void Screen::confirmQuestion() {
    click(kQuestionConfirmX, kQuestionButtonY);
}

void Screen::cancelQuestion() {
    click(kQuestionCancelX, kQuestionButtonY);
}

}  // namespace soak
