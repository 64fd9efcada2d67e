/*
 * Runs a background writer that takes ended runs from the shared journal and writes each one's
 * local row and picture, in journal order, while the UI-thread object hands out report requests.
 * The worker reaches only a Shared block through its own shared_ptr copy, so the block outlives
 * the applier if the thread is detached at stop. Submit sets the wake flag and notifies the
 * condition variable; run then walks Pending(), applies rows and pictures each under its own
 * back-off, and posts results back as queued calls. Stop clears the owner and the profile getters
 * under the mutex before it waits, so a thread that outlives the wait posts nothing and reads no
 * profile.
 */
#include "storage/ResultApplier.h"

#include "app/DebugLog.h"
#include "app/StationDialogs.h"
#include "storage/DbAccess.h"

#include <QDateTime>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// One database's retry state: after a failure everything for that database waits, so results
// keep their order and an outage costs one message, not one per run.
struct TargetRetry {
    // run() resets this to the zero time point when it wants an immediate try, and due() treats
    // that as already reached.
    Clock::time_point nextTry{};
    int delay_ms = CResultApplier::kFirstRetry_ms;
    bool outageReported = false;

    bool due(Clock::time_point now) const { return now >= nextTry; }
    // Doubles the delay for the next failure and caps it: successive waits are 1, 2, 4, 8 and 16
    // s, then 30 s, because 16 s doubled is 32 s and exceeds kLongestRetry_ms.
    void failed(Clock::time_point now) {
        nextTry = now + std::chrono::milliseconds(delay_ms);
        delay_ms = std::min(delay_ms * 2, CResultApplier::kLongestRetry_ms);
    }
    // Clearing outageReported lets the next outage bring its own message again.
    void succeeded() {
        nextTry = {};
        delay_ms = CResultApplier::kFirstRetry_ms;
        outageReported = false;
    }
};

// Used only in the log lines of held rows and pictures; other statuses give an empty string.
const char* StatusText(ApplyStatus status) {
    switch (status) {
        case ApplyStatus::Unreachable:
            return "database unreachable";
        case ApplyStatus::Failed:
            return "statement failed";
        default:
            return "";
    }
}

}  // namespace

// The mutex guards the flags, owner, getters and thread handle; held and longestHold_ms are
// atomics that are read without it.
struct CResultApplier::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    // Nobody listens any more: the thread posts nothing and asks for no profile.
    bool closed = false;
    // Set by Submit and cleared by run, which then makes both targets due at once.
    bool wake = false;
    // Set by run as its last step; Stop waits on it to choose between join and detach.
    bool ended = false;
    CResultApplier* owner = nullptr;
    std::function<DbProfile()> local;
    std::function<DbProfile()> bridge;
    std::shared_ptr<CResultJournal> journal;
    // The count last posted, so heldRowsChanged goes out only when it changes.
    std::atomic<int> held{0};
    std::atomic<qint64> longestHold_ms{0};
    std::thread thread;

    // Runs `work` on the owner's thread, unless the owner has gone.
    void post(std::function<void(CResultApplier&)> work) {
        // Holding the mutex while queueing means Stop cannot clear owner between the check and the
        // call; the queued lambda has target as its context object, so Qt drops it if that object
        // is destroyed first.
        std::lock_guard lock(mutex);
        if (closed || owner == nullptr) {
            return;
        }
        CResultApplier* target = owner;
        QMetaObject::invokeMethod(
            target, [target, work = std::move(work)] { work(*target); }, Qt::QueuedConnection);
    }
    // The operator's message, shown by the UI thread: this thread never waits for a dialog, and
    // says nothing once the station has gone.
    void tell(const QString& caption, const QString& text) {
        post([caption, text](CResultApplier&) { ShowMessage(caption, text); });
    }
    // The getter runs on this thread under the mutex; nullopt (closed, or no getter) makes the
    // caller treat the target as blocked.
    std::optional<DbProfile> profile(bool localProfile) {
        std::lock_guard lock(mutex);
        if (closed) {
            return std::nullopt;
        }
        const auto& get = localProfile ? local : bridge;
        return get ? std::optional<DbProfile>(get()) : std::nullopt;
    }
    // Checked between entries so a stop ends the pass without trying the remaining entries.
    bool stopRequested() {
        std::lock_guard lock(mutex);
        return stopping;
    }
    void run();
    void applyRow(const JournalEntry& entry, TargetRetry& retry, bool& blocked);
    void applyPicture(const JournalEntry& entry, TargetRetry& retry, bool& blocked);
};

// Applied, AlreadyApplied and Rejected all mark the row done, so a refused row is not tried again.
// Any other status blocks rows for the rest of the pass and schedules a retry. Either way
// OnRowTried is posted, except when no profile was available.
void CResultApplier::Shared::applyRow(const JournalEntry& entry, TargetRetry& retry,
                                      bool& blocked) {
    const std::optional<DbProfile> profile = this->profile(true);
    if (!profile) {
        blocked = true;
        return;
    }
    const RowApplied applied = CResultRecorder::ApplyResultRow(*profile, entry.key, entry.outcome);
    const qint64 id = entry.id;
    switch (applied.status) {
        case ApplyStatus::Applied:
        case ApplyStatus::AlreadyApplied:
        case ApplyStatus::Rejected: {
            journal->MarkDone(id, JournalTarget::Row);
            const qint64 waited = QDateTime::currentMSecsSinceEpoch() - entry.endedMs;
            qint64 longest = longestHold_ms.load();
            // compare_exchange_weak reloads longest on failure, so the loop ends once the stored
            // value is at least waited, even with another writer.
            while (waited > longest && !longestHold_ms.compare_exchange_weak(longest, waited)) {
            }
            // Logs slow results: with the run ended 5000 ms ago, waited is 5000, above 2000, so it
            // logs 5.0 s; the endedMs check leaves out entries without an end time.
            if (retry.outageReported || (entry.endedMs > 0 && waited > kFirstRetry_ms * 2)) {
                DebugLog(QStringLiteral("[Result Journal] Held result %1 (%2) recorded after %3 s")
                             .arg(entry.outcome.barcode, entry.outcome.product_name)
                             .arg(QString::number(static_cast<double>(waited) / 1000.0, 'f', 1)));
            }
            // Reset before the messages are posted, so the next failure starts again at 1 s and
            // brings a new message.
            retry.succeeded();
            if (applied.status == ApplyStatus::Rejected) {
                // The row itself is refused: the operator sees why, and the run's report and
                // picture still follow.
                const QString error = applied.error;
                post([error](CResultApplier&) {
                    ReportQueryFailure(QStringLiteral("[ERROR]검사결과 Local DB 입력 실패"), error);
                });
            }
            // Emitted for Rejected as well, so the result list and counters follow every row that
            // is done.
            post([entry, applied](CResultApplier& owner) {
                emit owner.rowApplied(entry.outcome, applied);
            });
            break;
        }
        default: {
            blocked = true;
            // The delay is read before failed() doubles it, so the log gives the wait just
            // scheduled: 1.0 s on the first failure, after which delay_ms becomes 2000.
            const int wait_ms = retry.delay_ms;
            retry.failed(Clock::now());
            DebugLog(QStringLiteral("[Result Journal] Result %1 held: %2 (%3); next try in %4 s")
                         .arg(entry.outcome.barcode, QLatin1String(StatusText(applied.status)),
                              applied.error)
                         .arg(wait_ms / 1000.0, 0, 'f', 1));
            // One message per outage; only succeeded() clears the flag.
            if (!retry.outageReported) {
                retry.outageReported = true;
                tell(QStringLiteral("검사결과"), ConnectionFailedText());
            }
            break;
        }
    }
    // Posted after a failure too: the report waits for the row's first try, not for its success.
    post([id](CResultApplier& owner) { owner.OnRowTried(id); });
}

// Uses the bridge profile. Only Failed and Unreachable block; any other status, Rejected included,
// marks the picture done, so a refused picture is logged once and dropped.
void CResultApplier::Shared::applyPicture(const JournalEntry& entry, TargetRetry& retry,
                                          bool& blocked) {
    const std::optional<DbProfile> profile = this->profile(false);
    if (!profile) {
        blocked = true;
        return;
    }
    const PictureApplied applied =
        CResultRecorder::ApplyResultPicture(*profile, entry.key, entry.outcome);
    switch (applied.status) {
        case ApplyStatus::Failed:
        case ApplyStatus::Unreachable:
            blocked = true;
            retry.failed(Clock::now());
            DebugLog(QStringLiteral("[Result Journal] Picture of %1 held: %2 (%3)")
                         .arg(entry.outcome.barcode, QLatin1String(StatusText(applied.status)),
                              applied.error));
            if (!retry.outageReported) {
                retry.outageReported = true;
                tell(QStringLiteral("검사결과"),
                     QStringLiteral("Web 데이터베이스 연결에 실패했습니다."));
            }
            break;
        default:
            if (applied.status == ApplyStatus::Rejected) {
                DebugLog(QStringLiteral("[Result Journal] Picture of %1 refused: %2")
                             .arg(entry.outcome.barcode, applied.error));
            }
            retry.succeeded();
            journal->MarkDone(entry.id, JournalTarget::Blob);
            break;
    }
}

void CResultApplier::Shared::run() {
    TargetRetry rowRetry;
    TargetRetry pictureRetry;
    // Nothing to wait for before the first pass: what the journal held from before goes first.
    bool passDue = true;
    Clock::time_point nextPass = Clock::now();
    for (;;) {
        {
            std::unique_lock lock(mutex);
            // When nothing is pending the wait has no deadline and only Submit or Stop ends it.
            const auto ready = [this] { return stopping || wake; };
            if (passDue) {
                changed.wait_until(lock, nextPass, ready);
            } else {
                changed.wait(lock, ready);
            }
            if (stopping) {
                break;
            }
            if (wake) {
                // A new result is tried at once: the database may be back.
                rowRetry.nextTry = pictureRetry.nextTry = {};
                wake = false;
            }
        }
        const auto now = Clock::now();
        // Blocked flags are set once per pass; after a row fails, every later entry's row is
        // skipped in this pass, which keeps rows in journal order.
        bool rowBlocked = !rowRetry.due(now);
        bool pictureBlocked = !pictureRetry.due(now);
        bool rowsLeft = false;
        bool picturesLeft = false;
        for (const JournalEntry& entry : journal->Pending()) {
            if (stopRequested()) {
                break;
            }
            bool rowDone = entry.rowDone;
            bool pictureDone = entry.blobDone;
            if (!rowDone) {
                // Pictures are tried independently of rows, so a database outage on the row target
                // does not hold back pictures.
                if (rowBlocked) {
                    // An earlier result waits: this one is not written before it.
                    const qint64 id = entry.id;
                    // Posted on every pass for a skipped entry; HandOutReport's set keeps the
                    // report to one hand-out.
                    post([id](CResultApplier& owner) { owner.OnRowTried(id); });
                } else {
                    applyRow(entry, rowRetry, rowBlocked);
                    rowDone = !rowBlocked;
                }
            }
            if (!pictureDone && !pictureBlocked) {
                applyPicture(entry, pictureRetry, pictureBlocked);
                pictureDone = !pictureBlocked;
            }
            rowsLeft = rowsLeft || !rowDone;
            picturesLeft = picturesLeft || !pictureDone;
            // Temporary files are removed only after both targets are done, since the picture
            // write may still need them.
            if (rowDone && pictureDone) {
                for (const QString& file : entry.outcome.temp_files) {
                    QFile::remove(file);
                }
            }
        }
        const int held = journal->HeldRows();
        // exchange stores the new count and returns the old one, so the signal fires only on a
        // change.
        if (held != this->held.exchange(held)) {
            post([held](CResultApplier& owner) { emit owner.heldRowsChanged(held); });
        }
        // With nothing left, the next wait is untimed.
        passDue = rowsLeft || picturesLeft;
        if (passDue) {
            // The next pass is the earliest retry among the targets with work left; the 100 ms
            // floor keeps a due time already in the past from turning the loop into a busy one.
            const auto due = rowsLeft && picturesLeft
                                 ? std::min(rowRetry.nextTry, pictureRetry.nextTry)
                             : rowsLeft ? rowRetry.nextTry
                                        : pictureRetry.nextTry;
            nextPass = std::max(due, Clock::now() + std::chrono::milliseconds(100));
        }
    }
    // Set under the mutex and notified, so Stop's predicate wait sees it.
    std::lock_guard lock(mutex);
    ended = true;
    changed.notify_all();
}

CResultApplier::CResultApplier(Parts parts, QObject* parent)
    : QObject(parent), m_parts(std::move(parts)), m_shared(std::make_shared<Shared>()) {
    // Registered so these types can cross the queued signals and posts.
    qRegisterMetaType<RunOutcome>();
    qRegisterMetaType<RowApplied>();
    qRegisterMetaType<JournalEntry>();
    // Shared takes its own copies of the getters and the journal; the worker never reads m_parts.
    m_shared->owner = this;
    m_shared->local = m_parts.local;
    m_shared->bridge = m_parts.bridge;
    m_shared->journal = m_parts.journal;
}

CResultApplier::~CResultApplier() {
    // A zero limit: if the thread has not ended already, it is detached at once.
    Stop(0);
}

// Runs once; after Stop, closed keeps it from starting again. held is seeded before the thread
// starts, so the thread's first comparison is against the journal's current count. Reports still
// due from before are handed out at once, without waiting for a row try.
void CResultApplier::Start() {
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->thread.joinable() || m_shared->closed) {
            return;
        }
        m_shared->held = m_parts.journal->HeldRows();
        m_shared->thread = std::thread([shared = m_shared] { shared->run(); });
    }
    emit heldRowsChanged(m_shared->held.load());
    for (const JournalEntry& entry : m_parts.journal->Pending()) {
        if (!entry.reportDone) {
            HandOutReport(entry.id);
        }
    }
}

// An unknown id is ignored. A run that ended not completed has no row to wait for, so its report
// goes out at once; otherwise the earlier of OnRowTried and the timer hands it out, and the set
// makes the later one do nothing. The timer is bound to this, so it is dropped with the applier.
void CResultApplier::Submit(qint64 entryId) {
    const std::optional<JournalEntry> entry = m_parts.journal->Entry(entryId);
    if (!entry) {
        return;
    }
    if (entry->state == JournalEntry::State::NotCompleted) {
        HandOutReport(entryId);
    } else if (!entry->reportDone) {
        // The report waits for the row's first try, but not longer than this.
        QTimer::singleShot(kReportGrace_ms, this, [this, entryId] { HandOutReport(entryId); });
    }
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->wake = true;
    }
    m_shared->changed.notify_all();
}

void CResultApplier::OnRowTried(qint64 entryId) {
    HandOutReport(entryId);
}

// The set lasts for this process only; after a restart Start hands out the reports still marked
// not done. Entries that were deleted, whose report is done, or that are still Started get
// nothing.
void CResultApplier::HandOutReport(qint64 entryId) {
    if (m_reportsHandedOut.contains(entryId)) {
        return;
    }
    const std::optional<JournalEntry> entry = m_parts.journal->Entry(entryId);
    if (!entry || entry->reportDone || entry->state == JournalEntry::State::Started) {
        return;
    }
    m_reportsHandedOut.insert(entryId);
    emit reportDue(*entry);
}

void CResultApplier::ReportWritten(qint64 entryId) {
    // The journal deletes the entry once its row, picture and report are all done.
    m_parts.journal->MarkDone(entryId, JournalTarget::Report);
}

// Everything is cleared under one lock, so after it post and profile do nothing. Returns 0 when no
// thread ran. If ended is not set within limit_ms (negative counts as 0), the thread is detached
// and keeps Shared alive through its own shared_ptr; otherwise it is joined.
int CResultApplier::Stop(int limit_ms) {
    std::thread thread;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        m_shared->closed = true;
        m_shared->owner = nullptr;
        m_shared->local = nullptr;
        m_shared->bridge = nullptr;
        thread = std::move(m_shared->thread);
    }
    m_shared->changed.notify_all();
    if (!thread.joinable()) {
        return 0;
    }
    {
        std::unique_lock lock(m_shared->mutex);
        m_shared->changed.wait_for(lock, std::chrono::milliseconds(std::max(0, limit_ms)),
                                   [this] { return m_shared->ended; });
        if (!m_shared->ended) {
            lock.unlock();
            thread.detach();
            DebugLogf(
                "[Shutdown] The result journal's writer is still in a database call after "
                "%d ms, left to end on its own; what it has not recorded stays journaled",
                limit_ms);
            return 1;
        }
    }
    thread.join();
    return 0;
}

int CResultApplier::HeldRows() const {
    // Read from the journal, not from the count cached in Shared.
    return m_parts.journal->HeldRows();
}

qint64 CResultApplier::LongestHold_ms() const {
    return m_shared->longestHold_ms.load();
}
