#include "korvel_app/screens/records/logs/log_export.h"

#include <QDir>

#include "korvel_app/common/atomic_file.h"
#include "platform/async/background.h"
#include "platform/records/enums.h"

namespace korvel::screens {

std::string encodeLogs(const std::vector<models::Log>& logs) {
  std::string text;
  for (std::size_t i = 0; i < logs.size(); ++i) {
    const models::Log& log = logs[i];
    if (i > 0) text += '\n';
    text += "Log(logLevel: LogLevel.";
    text += records::enumName(log.logLevel);
    text += ", payload: ";
    text += log.payload;
    text += ", dateTime: ";
    text += log.dateTime;
    text += ')';
  }
  return text;
}

QString logExportFileName(const QDate& date) {
  return QStringLiteral("Vornix_") + date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
}

QCoro::Task<bool> exportLogs(std::vector<models::Log> logs, QString tempDir, QDate today, SaveExportFile save) {
  auto encoding = async::runInBackground(&encodeLogs, std::move(logs));
  const std::string text = co_await std::move(encoding);
  const QString path = QDir(tempDir).filePath(QString::fromStdString(common::temporaryFileName()));
  auto writing = common::safeWriteFile(path.toStdString(), text);
  co_await std::move(writing);
  auto saving = save(logExportFileName(today), path);
  const std::optional<QString> saved = co_await std::move(saving);
  co_return saved.has_value();
}

}  // namespace korvel::screens
