#pragma once
// What a disturbance soak leaves behind, read back: the control server's log (every frame both
// ways, over all of its restarts) and the rows the station wrote; and the one invariant checked
// over that whole history. Plain functions over text and values, so that the checker itself is
// tested without a station.

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace soak {

// One frame as control-sim printed it: its direction, CMD_ID and leaf elements.
struct LoggedFrame {
    bool fromStation = false;
    QString command;
    QMap<QString, QString> fields;
};

std::vector<LoggedFrame> ReadControlLog(const QString& text);

struct Start {
    QString mission;
    QString inspectionId;
    QString engine;
};

// INSPECTION_COMPLETE (result 0 or 1) or INSPECTION_STOP_ACK (result -1).
struct FinalReport {
    QString command;
    QString mission;
    QString inspectionId;
    int result = -1;
    bool isCompletion() const { return result >= 0; }
};

struct History {
    std::vector<Start> starts;  // INSPECTION_START frames that went out
    QStringList acknowledged;   // MISSION_ID of each INSPECTION_START_ACK
    std::vector<FinalReport> reports;
};

History ReadHistory(const QString& controlLog);

struct RecordedRow {
    QString product;
    int error = 0;
    QString pictureTop;
    QString pictureBottom;
    // Seconds from the run's latest possible end (its start plus the product's inspection time)
    // to the row's creation; nullopt when the row does not tell.
    std::optional<double> lagSeconds;
};

struct Blob {
    QString inspectionId;
    int result = 0;
};

struct Counters {
    long long total = 0;
    long long pass = 0;
    long long ng = 0;
    bool operator==(const Counters&) const = default;
};

struct Records {
    std::vector<RecordedRow> rows;  // every t_inspection row of the soak's products
    // Every t_inspection_result row of the soak's inspection ids and of any id a completion names.
    std::vector<Blob> blobs;
    Counters productSummary;  // the soak products' t_summary rows, added up
    // The change of the 'Today' row over the soak; nullopt when it cannot be compared (the date
    // changed meanwhile).
    std::optional<Counters> todayChange;
    // F2 presses: each may start a run that reports with an empty MISSION_ID.
    int keyStarts = 0;
};

struct Violation {
    QString kind;
    QString detail;
};

struct Verdict {
    int startsSent = 0;
    int acknowledged = 0;
    int completions = 0;
    int ngCompletions = 0;
    int keyCompletions = 0;  // completions with an empty MISSION_ID (runs started with F2)
    int stopAcks = 0;        // starts that ended without a verdict
    int rows = 0;
    int ngRows = 0;
    int blobs = 0;
    int unacknowledgedStarts = 0;     // sent, but no INSPECTION_START_ACK was logged
    int reportsWithoutLoggedAck = 0;  // a final report for a start whose ACK was not logged
    std::optional<double> longestLagSeconds;
    std::vector<Violation> violations;
};

// Returns what is wrong with the picture file at the path, or an empty text when it is a JPEG that
// decodes.
using PictureCheck = std::function<QString(const QString& path)>;

Verdict Check(const History& history, const Records& records, const PictureCheck& picture);

// The violation kinds, in the order the report lists them.
QStringList ViolationKinds();

}  // namespace soak
