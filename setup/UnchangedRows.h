#pragma once
// A save whose statement the servers accepted but that found no row (a product or sensor row
// that is not there) changed nothing; the pages say so instead of looking successful.

#include "storage/DbAccess.h"

#include <QString>

#include <optional>

// The operator's text when the outcome found no row in the web or the bridge database, naming
// the databases; nullopt when every applied statement found its row.
std::optional<QString> UnchangedRowsText(const QString& what, const DualWriteOutcome& outcome);

// Shows that text with the page's caption and writes it as one log line. True when something
// was unchanged.
bool ReportUnchangedRows(const QString& caption, const QString& what,
                         const DualWriteOutcome& outcome);
