#include "host/question_box.h"

#include <QMessageBox>

#include "platform/async/completer.h"

using korvel::async::Completer;

namespace vornix {

QCoro::Task<std::optional<bool>> askYesNo(QWidget* parent, QString title, QString text) {
  auto* box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // The answer is taken as the box finishes, not through a queued call on the box: closing
  // deletes it, and a call queued on a deleted object never arrives.
  Completer<int> answered;
  QObject::connect(box, &QMessageBox::finished, [answered](int result) mutable { answered.complete(result); });
  QObject::connect(box, &QObject::destroyed, [answered]() mutable { answered.complete(-1); });
  box->open();
  const int answer = co_await answered;
  if (answer == QMessageBox::Yes) co_return true;
  if (answer == QMessageBox::No) co_return false;
  co_return std::nullopt;
}

}  // namespace vornix
