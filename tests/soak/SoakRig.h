#pragma once
// The soak's machinery around the real station: its settings from the environment, its clock of
// pending actions, its log, the MariaDB service it stops and freezes, and the clicks and keys it
// gives the station's screen.

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <list>
#include <map>
#include <memory>

namespace soak {

struct SoakSettings {
    quint32 seed = 0;
    int seconds = 150;
    // How long, after the last start, the soak waits for final reports and held results.
    int settleSeconds = 30;
    QString out;
    bool keepRows = false;

    // STATION_SOAK_SEED, STATION_SOAK_SECONDS, STATION_SOAK_SETTLE_SECONDS, STATION_SOAK_OUT,
    // STATION_SOAK_KEEP_ROWS=1.
    static SoakSettings FromEnvironment();
};

// Pending actions by due time; the soak's one loop runs them between turns of the event loop, so
// no disturbance waits for another.
class Timeline {
  public:
    Timeline();
    qint64 nowMs() const { return m_clock.elapsed(); }
    void after(qint64 delayMs, std::function<void()> action);
    // Polls `ready` every 100 ms; runs `then` once it holds, or `late` when `limitMs` pass first.
    void when(std::function<bool()> ready, qint64 limitMs, std::function<void()> then,
              std::function<void()> late);
    // Runs due actions and the event loop for `ms`.
    void pump(int ms);

  private:
    void runDue();

    QElapsedTimer m_clock;
    std::multimap<qint64, std::function<void()>> m_actions;
};

// soak.log: every start and disturbance with the soak's time, also written as a marker line into
// the station's and the control server's logs so their lines can be placed in the soak.
class SoakLog {
  public:
    SoakLog(QString path, const Timeline& timeline);
    void addMarkedLog(const QString& path) { m_marked << path; }
    void write(const QString& text);
    // Also on standard output.
    void say(const QString& text);

  private:
    QString m_path;
    const Timeline& m_timeline;
    QStringList m_marked;
};

// External commands run to their end in the background, each with a time limit.
class Commands {
  public:
    void run(const QString& program, const QStringList& arguments, int limitMs,
             std::function<void(bool ok)> done);
    // Runs to the end here (the event loop turns); false on a failure or after the limit.
    static bool RunNow(const QString& program, const QStringList& arguments, int limitMs,
                       QString* output = nullptr);

  private:
    std::list<std::unique_ptr<QProcess>> m_running;
};

// The MariaDB server of this machine, stopped, frozen and restarted by the soak. Only one change
// at a time; whatever state it is left in, the destructor brings it back.
class DatabaseService {
  public:
    enum class State { Up, Stopping, Down, Starting, Frozen, Restarting };

    DatabaseService(Timeline& timeline, SoakLog& log, QString frozenFile);
    ~DatabaseService();
    State state() const { return m_state; }
    bool up() const { return m_state == State::Up; }

    void stop();
    void start();
    void restart();
    bool freeze();
    void thaw();
    // Here and now: thawed, started and answering, within `limitMs`.
    bool ensureUp(int limitMs);
    // The server answers a ping (5 s at most).
    static bool Answers();

  private:
    void waitUntilAnswering();

    Timeline& m_timeline;
    SoakLog& m_log;
    QString m_frozenFile;
    Commands m_commands;
    State m_state = State::Up;
    qint64 m_frozenPid = 0;
};

// Clicks and keys on the station's 1920 x 1080 screen through xdotool. The positions are those of
// the station's fixed layout.
class Screen {
  public:
    explicit Screen(QString display);
    void showInspection();
    void showSetup();
    // A row of the Setup tab's engine list (1 = the first product of the bridge database).
    void clickEngineRow(int row);
    // "저장" on the inspection-area page, then the question's confirm and, should it still be
    // open, its cancel.
    void clickSave();
    void confirmQuestion();
    void cancelQuestion();
    void key(const QString& name);
    // Return on whatever sits in the middle of the screen: an open message box (they wait for
    // their OK) closes as an operator would close it; the pages swallow the key.
    void closeMessageBox();

    // Rows of the engine list a click can reach without scrolling.
    static constexpr int kVisibleEngineRows = 28;

  private:
    void click(int x, int y);

    QString m_display;
};

}  // namespace soak
