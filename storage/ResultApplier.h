#pragma once
// Applies the journal's ended runs to their targets, off the UI thread: the local row with its
// counters and the picture blob are written by a thread of its own, which tries again after a
// failure (1 s, then twice as long each time up to 30 s) for as long as it takes, also after a
// restart; results are applied in the order the runs ended. The report to the control server is
// handed out once the row was tried (or at the latest 3 s after the run's end, whatever the
// database does), and is marked done when the control link says it was written.
//
// The thread shares only the journal and copies of what it needs, so at shutdown it may be left
// to end on its own after a bounded wait (a database call in progress ends within the
// connection's time limits).

#include "storage/DbProfile.h"
#include "storage/ResultJournal.h"
#include "storage/ResultRecorder.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <memory>

class CResultApplier : public QObject {
    Q_OBJECT
  public:
    static constexpr int kFirstRetry_ms = 1000;
    static constexpr int kLongestRetry_ms = 30000;
    static constexpr int kReportGrace_ms = 3000;

    struct Parts {
        std::shared_ptr<CResultJournal> journal;
        // The profiles as the station has them at each try (a settings page may change them).
        std::function<DbProfile()> local;
        std::function<DbProfile()> bridge;
    };
    explicit CResultApplier(Parts parts, QObject* parent = nullptr);
    // Stops with a bounded wait.
    ~CResultApplier() override;

    // Starts the thread and hands out the reports still due from before (UI thread).
    void Start();
    // An entry that has just ended (UI thread): applied at once, whatever the back-off.
    void Submit(qint64 entryId);
    // The control link wrote the entry's report whole (UI thread).
    void ReportWritten(qint64 entryId);
    // Ends the thread; waits at most `limit_ms`, then leaves it to end on its own with one log
    // line. Returns how many threads were left (0 or 1).
    int Stop(int limit_ms);

    // Finished runs whose row is not recorded yet.
    int HeldRows() const;
    // The longest time a result waited between its run's end and its row (ms), this process.
    qint64 LongestHold_ms() const;

  signals:
    // After a row was applied: the result list and the counters follow (UI thread).
    void rowApplied(const RunOutcome& run, const RowApplied& applied);
    // A report to send with the entry's id as its token (UI thread).
    void reportDue(const JournalEntry& entry);
    void heldRowsChanged(int held);

  private:
    struct Shared;
    void HandOutReport(qint64 entryId);
    void OnRowTried(qint64 entryId);

    Parts m_parts;
    std::shared_ptr<Shared> m_shared;
    QSet<qint64> m_reportsHandedOut;
};
