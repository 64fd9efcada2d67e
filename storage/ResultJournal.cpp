/*
 * Keeps each inspection run as a SQLite row so that its result survives a restart until its local
 * row, picture blob and report are all written. A run goes from state 0 to state 1, with its
 * outcome stored as compact JSON, or to state 2 with a reason; three done flags track the targets,
 * and the row is deleted once state is not 0 and all three are set. The recording and query
 * methods each take m_mutex and use one connection; Open must come first, and when no file can be
 * opened an in-memory database takes its place until the process ends. Statement wraps prepare,
 * bind, step and finalise, and EntryFrom reads rows in kEntryColumns order.
 */
#include "storage/ResultJournal.h"

#include "app/DebugLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <sqlite3.h>

namespace {

// While another connection holds a lock, a call waits up to 5 s before it fails as busy.
constexpr int kBusyTimeout_ms = 5000;

// A positive time is used as given; 0 or less means the current time.
qint64 NowMs(qint64 given) {
    return given > 0 ? given : QDateTime::currentMSecsSinceEpoch();
}

// Floats are stored as JSON doubles; OutcomeFromJson reads the same keys back.
QByteArray OutcomeJson(const RunOutcome& run) {
    QJsonObject o;
    o["sensor_name"] = run.sensor_name;
    o["barcode"] = run.barcode;
    o["run_stamp"] = run.run_stamp;
    o["inspection_id"] = run.inspection_id;
    o["top_inspection_mode"] = run.top_inspection_mode;
    o["top_ng_latch"] = run.top_ng_latch;
    o["top_ng_time"] = static_cast<double>(run.top_ng_time);
    o["top_peak_level"] = static_cast<double>(run.top_peak_level);
    o["top_image_path"] = run.top_image_path;
    o["bottom_image_path"] = run.bottom_image_path;
    o["top_picture_path"] = run.top_picture_path;
    o["top_wave_path"] = run.top_wave_path;
    o["product_name"] = run.product_name;
    o["base_tool_name"] = run.base_tool_name;
    o["plant_id"] = run.plant_id;
    o["ugv_id"] = run.ugv_id;
    o["day"] = run.day;
    o["mission_id"] = run.mission_id;
    o["temp_files"] = QJsonArray::fromStringList(run.temp_files);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A malformed document gives an empty object, so every field takes its default: an empty string, 0
// or an empty list.
RunOutcome OutcomeFromJson(const QByteArray& json) {
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    RunOutcome run;
    run.sensor_name = o["sensor_name"].toString();
    run.barcode = o["barcode"].toString();
    run.run_stamp = o["run_stamp"].toString();
    run.inspection_id = o["inspection_id"].toInt();
    run.top_inspection_mode = o["top_inspection_mode"].toInt();
    run.top_ng_latch = o["top_ng_latch"].toInt();
    run.top_ng_time = static_cast<float>(o["top_ng_time"].toDouble());
    run.top_peak_level = static_cast<float>(o["top_peak_level"].toDouble());
    run.top_image_path = o["top_image_path"].toString();
    run.bottom_image_path = o["bottom_image_path"].toString();
    run.top_picture_path = o["top_picture_path"].toString();
    run.top_wave_path = o["top_wave_path"].toString();
    run.product_name = o["product_name"].toString();
    run.base_tool_name = o["base_tool_name"].toString();
    run.plant_id = o["plant_id"].toString();
    run.ugv_id = o["ugv_id"].toString();
    run.day = o["day"].toString();
    run.mission_id = o["mission_id"].toString();
    for (const QJsonValue& file : o["temp_files"].toArray()) {
        run.temp_files << file.toString();
    }
    return run;
}

// One prepared statement, finalised on every path.
class Statement {
  public:
    // On a failed prepare the handle stays null: binds do nothing and step returns SQLITE_ERROR,
    // so callers check only step or run.
    Statement(sqlite3* db, const char* sql) : m_db(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK) {
            DebugLogf("[Result Journal] %s: %s", sql, sqlite3_errmsg(db));
            m_statement = nullptr;
        }
    }
    // Finalising a null statement is a no-op in SQLite, so this covers the failed-prepare case as
    // well.
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_statement != nullptr; }
    Statement& bind(int index, qint64 value) {
        if (m_statement) {
            sqlite3_bind_int64(m_statement, index, value);
        }
        return *this;
    }
    Statement& bind(int index, const QString& text) { return bind(index, text.toUtf8()); }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the temporary QByteArray from toUtf8 may
    // die right after the call.
    Statement& bind(int index, const QByteArray& bytes) {
        if (m_statement) {
            sqlite3_bind_text(m_statement, index, bytes.constData(), static_cast<int>(bytes.size()),
                              SQLITE_TRANSIENT);
        }
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step() {
        if (!m_statement) {
            return SQLITE_ERROR;
        }
        const int result = sqlite3_step(m_statement);
        if (result != SQLITE_ROW && result != SQLITE_DONE) {
            DebugLogf("[Result Journal] %s", sqlite3_errmsg(m_db));
        }
        return result;
    }
    // A statement that returns a row counts as not run.
    bool run() { return step() == SQLITE_DONE; }
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    QByteArray bytes(int column) const {
        // The blob pointer is fetched before the byte count, as SQLite requires; a NULL column
        // gives an empty array.
        const auto* data = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
        return QByteArray(data, sqlite3_column_bytes(m_statement, column));
    }
    QString text(int column) const { return QString::fromUtf8(bytes(column)); }

  private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

// The order must match the column indexes 0 to 12 in EntryFrom.
constexpr char kEntryColumns[] =
    "id, run_key, state, remote, mission_id, inspection_id, outcome, reason, row_done, "
    "blob_done, report_done, started_ms, ended_ms";

JournalEntry EntryFrom(const Statement& row) {
    JournalEntry entry;
    entry.id = row.integer(0);
    entry.key = row.text(1);
    entry.state = static_cast<JournalEntry::State>(row.integer(2));
    entry.remote = row.integer(3) != 0;
    entry.missionId = row.text(4);
    entry.inspectionId = static_cast<int>(row.integer(5));
    entry.outcome = OutcomeFromJson(row.bytes(6));
    entry.reason = row.text(7);
    entry.rowDone = row.integer(8) != 0;
    entry.blobDone = row.integer(9) != 0;
    entry.reportDone = row.integer(10) != 0;
    entry.startedMs = row.integer(11);
    entry.endedMs = row.integer(12);
    return entry;
}

}  // namespace

// Order of choice: STATION_RESULT_JOURNAL as given, then XDG_STATE_HOME, then the home directory
// plus /.local/state; with HOME as /home/u and no variables set this gives
// /home/u/.local/state/acoustic-station/result-journal.sqlite.
QString CResultJournal::DefaultPath() {
    const QString given = qEnvironmentVariable("STATION_RESULT_JOURNAL");
    if (!given.isEmpty()) {
        return given;
    }
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty()) {
        state = QDir::homePath() + QStringLiteral("/.local/state");
    }
    return state + QStringLiteral("/acoustic-station/result-journal.sqlite");
}

CResultJournal::CResultJournal() = default;

CResultJournal::~CResultJournal() {
    std::lock_guard lock(m_mutex);
    Close();
}

// Callers hold the mutex; a null m_db afterwards makes every other method return its empty value.
void CResultJournal::Close() {
    if (m_db != nullptr) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

bool CResultJournal::Exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        DebugLogf("[Result Journal] %s: %s", sql, message != nullptr ? message : "?");
        sqlite3_free(message);
        return false;
    }
    return true;
}

bool CResultJournal::CreateSchema() {
    return Exec(
        "CREATE TABLE IF NOT EXISTS runs ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " run_key TEXT NOT NULL UNIQUE,"
        " state INTEGER NOT NULL,"
        " remote INTEGER NOT NULL,"
        " mission_id TEXT NOT NULL,"
        " inspection_id INTEGER NOT NULL,"
        " outcome TEXT NOT NULL DEFAULT '',"
        " reason TEXT NOT NULL DEFAULT '',"
        " row_done INTEGER NOT NULL DEFAULT 0,"
        " blob_done INTEGER NOT NULL DEFAULT 0,"
        " report_done INTEGER NOT NULL DEFAULT 0,"
        " started_ms INTEGER NOT NULL,"
        " ended_ms INTEGER NOT NULL DEFAULT 0)");
}

// SQLite may hand back a connection even when the open fails, so the error is read from it before
// Close.
bool CResultJournal::OpenFile(const QString& path, QString* error) {
    const QByteArray name = QFile::encodeName(path);
    if (sqlite3_open_v2(name.constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        if (error) {
            *error = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "out of memory");
        }
        Close();
        return false;
    }
    sqlite3_busy_timeout(m_db, kBusyTimeout_ms);
    // Every commit reaches the disk before the call returns: a result journaled is a result kept.
    const bool ready = Exec("PRAGMA journal_mode=WAL") && Exec("PRAGMA synchronous=FULL") &&
                       CreateSchema() && Exec("SELECT count(*) FROM runs");
    if (!ready) {
        if (error) {
            *error = QString::fromUtf8(sqlite3_errmsg(m_db));
        }
        Close();
        return false;
    }
    return true;
}

// Opening the file moves m_durable to true. A file that exists but fails to open is renamed with a
// timestamp suffix, and its -wal and -shm files are removed so the fresh file cannot pick them up.
bool CResultJournal::Open(const QString& path, QString* error) {
    std::lock_guard lock(m_mutex);
    Close();
    m_path = path;
    m_durable = false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString why;
    bool opened = OpenFile(path, &why);
    if (!opened && QFileInfo::exists(path)) {
        // An unreadable journal must not stop the station from recording new results; the file
        // is kept beside for whoever wants to look into it.
        const QString aside =
            path + QStringLiteral(".unreadable-") +
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QFile::rename(path, aside);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        DebugLog(QStringLiteral("[Result Journal] %1 could not be read (%2); moved to %3")
                     .arg(path, why, aside));
        opened = OpenFile(path, &why);
    }
    if (!opened) {
        if (error) {
            *error = why;
        }
        // Results still flow to the databases; only a restart would lose what is held.
        OpenFile(QStringLiteral(":memory:"), nullptr);
        return false;
    }
    m_durable = true;
    // Only a file-backed journal can hold runs from an earlier process, so only it is cleaned up
    // here.
    EndOpenStarts();
    return true;
}

bool CResultJournal::IsDurable() const {
    std::lock_guard lock(m_mutex);
    return m_durable;
}

QString CResultJournal::Path() const {
    std::lock_guard lock(m_mutex);
    return m_path;
}

// Runs still in state 0 belonged to a process that stopped mid-run: they become state 2 with row
// and picture done, and report_done is 1 - remote, so a remote run (remote 1) still owes its
// report while a local one owes nothing. Fully done rows are purged afterwards.
void CResultJournal::EndOpenStarts() {
    Statement end(m_db,
                  "UPDATE runs SET state = 2, reason = 'the station stopped during the run', "
                  "row_done = 1, blob_done = 1, report_done = 1 - remote, ended_ms = ? "
                  "WHERE state = 0");
    end.bind(1, QDateTime::currentMSecsSinceEpoch()).run();
    const int ended = sqlite3_changes(m_db);
    if (ended > 0) {
        DebugLogf("[Result Journal] %d start(s) open when the station stopped: not completed",
                  ended);
    }
    Exec(
        "DELETE FROM runs WHERE state <> 0 AND row_done = 1 AND blob_done = 1 AND "
        "report_done = 1");
}

// Each run gets a fresh UUID as run_key; the result is the new id, or 0 when there is no database
// or the insert failed.
qint64 CResultJournal::RecordStart(bool remote, const QString& missionId, int inspectionId,
                                   qint64 nowMs) {
    std::lock_guard lock(m_mutex);
    if (m_db == nullptr) {
        return 0;
    }
    Statement insert(m_db,
                     "INSERT INTO runs(run_key, state, remote, mission_id, inspection_id, "
                     "started_ms) VALUES (?, 0, ?, ?, ?, ?)");
    insert.bind(1, QUuid::createUuid().toString(QUuid::WithoutBraces))
        .bind(2, remote ? 1 : 0)
        .bind(3, missionId)
        .bind(4, inspectionId)
        .bind(5, NowMs(nowMs));
    return insert.run() ? sqlite3_last_insert_rowid(m_db) : 0;
}

qint64 CResultJournal::RecordFinished(qint64 id, const RunOutcome& outcome, qint64 nowMs) {
    std::lock_guard lock(m_mutex);
    if (m_db == nullptr) {
        return 0;
    }
    // Another sensor than "Top" has no picture blob.
    const int blobDone = outcome.sensor_name == QLatin1String("Top") ? 0 : 1;
    Statement finish(m_db,
                     "UPDATE runs SET state = 1, outcome = ?, row_done = 0, blob_done = ?, "
                     "report_done = 0, ended_ms = ? WHERE id = ? AND state = 0");
    finish.bind(1, OutcomeJson(outcome)).bind(2, blobDone).bind(3, NowMs(nowMs)).bind(4, id);
    // The started row is finished only if id is positive and it is still in state 0; otherwise a
    // new finished row is inserted with remote 0 and with the mission and inspection taken from
    // the outcome, so a result is kept even without a start record.
    if (id > 0 && finish.run() && sqlite3_changes(m_db) == 1) {
        return id;
    }
    Statement insert(
        m_db,
        "INSERT INTO runs(run_key, state, remote, mission_id, inspection_id, "
        "outcome, blob_done, started_ms, ended_ms) VALUES (?, 1, 0, ?, ?, ?, ?, ?, ?)");
    const qint64 now = NowMs(nowMs);
    insert.bind(1, QUuid::createUuid().toString(QUuid::WithoutBraces))
        .bind(2, outcome.mission_id)
        .bind(3, outcome.inspection_id)
        .bind(4, OutcomeJson(outcome))
        .bind(5, blobDone)
        .bind(6, now)
        .bind(7, now);
    return insert.run() ? sqlite3_last_insert_rowid(m_db) : 0;
}

// A report stays owed only when the run was remote and reportDue is true: remote 1 with reportDue
// keeps the row with report_done 0; any other combination sets report_done 1 and the second
// statement deletes the row.
void CResultJournal::RecordNotCompleted(qint64 id, const QString& reason, bool reportDue,
                                        qint64 nowMs) {
    std::lock_guard lock(m_mutex);
    if (m_db == nullptr || id <= 0) {
        return;
    }
    Statement end(m_db,
                  "UPDATE runs SET state = 2, reason = ?, row_done = 1, blob_done = 1, "
                  "report_done = CASE WHEN remote = 1 AND ? = 1 THEN 0 ELSE 1 END, ended_ms = ? "
                  "WHERE id = ? AND state = 0");
    end.bind(1, reason).bind(2, reportDue ? 1 : 0).bind(3, NowMs(nowMs)).bind(4, id).run();
    Statement done(m_db, "DELETE FROM runs WHERE id = ? AND state = 2 AND report_done = 1");
    done.bind(1, id).run();
}

// An id with no row changes nothing; a started run (state 0) is never deleted here, even with all
// flags set.
void CResultJournal::MarkDone(qint64 id, JournalTarget target) {
    std::lock_guard lock(m_mutex);
    if (m_db == nullptr) {
        return;
    }
    const char* sql = target == JournalTarget::Row ? "UPDATE runs SET row_done = 1 WHERE id = ?"
                      : target == JournalTarget::Blob
                          ? "UPDATE runs SET blob_done = 1 WHERE id = ?"
                          : "UPDATE runs SET report_done = 1 WHERE id = ?";
    Statement mark(m_db, sql);
    mark.bind(1, id).run();
    Statement done(m_db,
                   "DELETE FROM runs WHERE id = ? AND state <> 0 AND row_done = 1 AND "
                   "blob_done = 1 AND report_done = 1");
    done.bind(1, id).run();
}

// nullopt also once the entry was deleted after all its targets were done.
std::optional<JournalEntry> CResultJournal::Entry(qint64 id) const {
    std::lock_guard lock(m_mutex);
    if (m_db == nullptr) {
        return std::nullopt;
    }
    Statement select(
        m_db, (QByteArray("SELECT ") + kEntryColumns + " FROM runs WHERE id = ?").constData());
    select.bind(1, id);
    if (select.step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return EntryFrom(select);
}

std::vector<JournalEntry> CResultJournal::Pending() const {
    std::lock_guard lock(m_mutex);
    std::vector<JournalEntry> entries;
    if (m_db == nullptr) {
        return entries;
    }
    // ORDER BY id gives the order in which runs were recorded, which the writer relies on to apply
    // rows in order.
    Statement select(m_db, (QByteArray("SELECT ") + kEntryColumns +
                            " FROM runs WHERE state <> 0 AND (row_done = 0 OR blob_done = 0 OR "
                            "report_done = 0) ORDER BY id")
                               .constData());
    while (select.step() == SQLITE_ROW) {
        entries.push_back(EntryFrom(select));
    }
    return entries;
}

int CResultJournal::HeldRows() const {
    std::lock_guard lock(m_mutex);
    if (m_db == nullptr) {
        return 0;
    }
    // Only finished runs count; not-completed ones are written with row_done already 1.
    Statement count(m_db, "SELECT count(*) FROM runs WHERE state = 1 AND row_done = 0");
    return count.step() == SQLITE_ROW ? static_cast<int>(count.integer(0)) : 0;
}

int CResultJournal::Count() const {
    std::lock_guard lock(m_mutex);
    if (m_db == nullptr) {
        return 0;
    }
    // Counts every row, started runs included.
    Statement count(m_db, "SELECT count(*) FROM runs");
    return count.step() == SQLITE_ROW ? static_cast<int>(count.integer(0)) : 0;
}
