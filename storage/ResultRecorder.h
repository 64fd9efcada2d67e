#pragma once
// Recording finished runs: the t_inspection row with its day counters in the local database and
// the result picture blob in the bridge database, each applied once whatever is retried (the
// database keeps the journal key of every applied result in t_result_journal, written in the
// same transaction), and today's result list and counters on the screen.

#include "app/StationConfig.h"
#include "storage/DayCounterStore.h"
#include "storage/DbConnection.h"
#include "storage/DbProfile.h"
#include "storage/InspectionResultHost.h"
#include "storage/ProductRecord.h"
#include "storage/RunOutcome.h"
#include "storage/StationDbProfiles.h"

// What applying a result to one database did.
enum class ApplyStatus {
    Applied,
    AlreadyApplied,  // its mark was there: applied before (a retry after a lost answer, a restart)
    Skipped,         // nothing to apply (no picture, another sensor than "Top")
    Rejected,        // the server refused the row itself: retrying cannot help
    Unreachable,     // no connection
    Failed,          // the connection or a statement failed: try again later
};

struct SummaryCounts {
    uint16_t total = 0;
    uint16_t pass = 0;
    uint16_t ng = 0;
};

struct RowApplied {
    ApplyStatus status = ApplyStatus::Failed;
    SummaryCounts product;  // the run's product and day after the run (Applied only)
    SummaryCounts today;    // the 'Today' row of the run's day
    QString error;
};

struct PictureApplied {
    ApplyStatus status = ApplyStatus::Failed;
    QString error;
};

class CResultRecorder {
  public:
    CResultRecorder(const StationDbProfiles& profiles, CDayCounterStore& counters,
                    const ProductRecord& record, InspectionResultHost& host);

    // The t_inspection row, the product's and the 'Today' summary rows of the run's day (created
    // when missing, then counted up), and the mark `key`, in one transaction of the local
    // database. Any thread; shows no dialog.
    static RowApplied ApplyResultRow(const DbProfile& local, const QString& key,
                                     const RunOutcome& run);
    // The Top picture's JPEG as a blob into t_inspection_result with the mark `key`, in one
    // transaction of the bridge database. A picture that cannot be read or is empty is skipped
    // with its debug line; no empty blob is stored. Any thread; shows no dialog.
    static PictureApplied ApplyResultPicture(const DbProfile& bridge, const QString& key,
                                             const RunOutcome& run);

    // After ApplyResultRow applied the row (UI thread): the result list row and, for today, the
    // counters from the summary rows as they are now.
    void ShowRecordedResult(const RunOutcome& run, const RowApplied& applied);
    void LoadTodayResults();

    // The t_inspection insert of a run (4096-byte buffer).
    static QByteArray ResultInsertStatement(const CDbConnection& connection, const RunOutcome& run);

  private:
    const StationDbProfiles& m_profiles;
    CDayCounterStore& m_counters;
    const ProductRecord& m_record;
    InspectionResultHost& m_host;
};
