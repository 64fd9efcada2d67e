#pragma once
// The station's own durable record of its runs, on its own disk (SQLite in WAL mode with
// synchronous FULL): each start request before it is served, each finished run's outcome before
// any statement reaches a database, and which of a run's targets have been applied (the local
// row with its counters, the picture blob, the report to the control server). What was not
// applied survives a crash or a stop of the station and is applied after its next start.
//
//   RecordStart ----------> Started --RecordFinished-----> Finished     (row, blob, report due)
//                                   --RecordNotCompleted-> NotCompleted (report due when remote)
//   (opened again while Started: the station stopped under it) ------> NotCompleted
//
// An entry whose targets are all done is removed. Every call is safe from any thread.

#include "storage/RunOutcome.h"

#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

struct sqlite3;

struct JournalEntry {
    enum class State { Started = 0, Finished = 1, NotCompleted = 2 };
    qint64 id = 0;
    // Unique across journals and stations; the databases keep it as the mark of an applied
    // target, so a target applied once is never applied twice.
    QString key;
    State state = State::Started;
    // The control server was told of the start (INSPECTION_START_ACK) and expects its report.
    bool remote = false;
    QString missionId;
    int inspectionId = 0;
    RunOutcome outcome;  // Finished only
    QString reason;      // NotCompleted: why the start has no verdict
    bool rowDone = false;
    bool blobDone = false;
    bool reportDone = false;
    qint64 startedMs = 0;  // ms since the epoch
    qint64 endedMs = 0;
};

enum class JournalTarget { Row, Blob, Report };

class CResultJournal {
  public:
    // STATION_RESULT_JOURNAL, else $XDG_STATE_HOME (default ~/.local/state) +
    // "/acoustic-station/result-journal.sqlite".
    static QString DefaultPath();

    CResultJournal();
    ~CResultJournal();
    CResultJournal(const CResultJournal&) = delete;
    CResultJournal& operator=(const CResultJournal&) = delete;

    // Opens (creating the folder and the file when missing). A file that cannot be read as a
    // journal is moved aside and a new one made. Starts found still open are ended as not
    // completed ("the station stopped"). False with `error` when no file could be used; the
    // journal then keeps its entries in memory only.
    bool Open(const QString& path, QString* error = nullptr);
    bool IsDurable() const;
    QString Path() const;

    // A start request, before it is served; its entry id.
    qint64 RecordStart(bool remote, const QString& missionId, int inspectionId, qint64 nowMs = 0);
    // The run's outcome; an id of 0 (or one not found) journals a run without a recorded start.
    // Returns the entry id.
    qint64 RecordFinished(qint64 id, const RunOutcome& outcome, qint64 nowMs = 0);
    // A start that ended without a verdict; its report is due when `reportDue` (and the start
    // was remote).
    void RecordNotCompleted(qint64 id, const QString& reason, bool reportDue, qint64 nowMs = 0);
    // Marks one target done; an entry with every target done is removed.
    void MarkDone(qint64 id, JournalTarget target);

    std::optional<JournalEntry> Entry(qint64 id) const;
    // Ended entries with a target still to do, oldest first.
    std::vector<JournalEntry> Pending() const;
    // Finished runs whose row is not recorded yet.
    int HeldRows() const;
    // Entries of any state (tests, diagnostics).
    int Count() const;

  private:
    bool OpenFile(const QString& path, QString* error);
    bool CreateSchema();
    void EndOpenStarts();
    bool Exec(const char* sql);
    void Close();

    mutable std::mutex m_mutex;
    sqlite3* m_db = nullptr;
    QString m_path;
    bool m_durable = false;
};
