#pragma once

// The export of the kept log lines: one text line per record, written to a temporary file
// and offered through the save dialog.

#include <QDate>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/common.h"

namespace korvel::screens {

// Each record as "Log(logLevel: LogLevel.<level>, payload: <payload>, dateTime: <dateTime>)",
// the lines joined by "\n" with none after the last. Blocking: built in a worker.
std::string encodeLogs(const std::vector<models::Log>& logs);

// "Vornix_<year>-<month>-<day>.log".
QString logExportFileName(const QDate& date);

// Offers the file at `sourcePath` under `suggestedName` and deletes it; the saved place, or
// none when the user cancelled.
using SaveExportFile = std::function<QCoro::Task<std::optional<QString>>(QString suggestedName, QString sourcePath)>;

// Encodes `logs` in a worker, writes the text to a new file in `tempDir` and hands it to
// `save` named for `today`: true when the user saved, false when the dialog was cancelled. A
// failing step is raised.
QCoro::Task<bool> exportLogs(std::vector<models::Log> logs, QString tempDir, QDate today, SaveExportFile save);

}  // namespace korvel::screens
