#include "codeloom/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace korvel::codeloom {

namespace {

QCoro::Task<bool> writeSystemClipboard(QString text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) co_return false;
  clipboard->setText(text);
  // A platform that refused the data does not give it back.
  const QMimeData* data = clipboard->mimeData();
  co_return data && data->hasText() && data->text() == text;
}

QCoro::Task<std::optional<QString>> readSystemClipboard() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) co_return std::nullopt;
  const QMimeData* data = clipboard->mimeData();
  if (!data || !data->hasText()) co_return std::nullopt;
  co_return data->text();
}

}  // namespace

ClipboardAccess systemClipboard() { return {writeSystemClipboard, readSystemClipboard}; }

}  // namespace korvel::codeloom
