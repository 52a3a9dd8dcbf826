#pragma once

// Choosing a file in the toolkit's own file dialog as a user does, for tests that open one.

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <chrono>

#include "platform/testsupport/event_loop.h"

namespace korvel::testing {

// The file dialog shown over `window` within the safety timeout, or null.
inline QFileDialog* shownFileDialog(QWidget& window) {
  QFileDialog* dialog = nullptr;
  const bool shown = processEventsUntil(
      [&] {
        dialog = window.findChild<QFileDialog*>();
        return dialog && dialog->isVisible();
      },
      kSafetyTimeout);
  return shown ? dialog : nullptr;
}

// Names `path` in `dialog` and clicks "Open"; true once the dialog has taken it and gone.
inline bool chooseInFileDialog(QFileDialog* dialog, const QString& path) {
  using namespace std::chrono_literals;
  const QPointer<QFileDialog> shown(dialog);
  const QPointer<QDialogButtonBox> box(dialog ? dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
                                              : nullptr);
  if (!box) return false;
  const auto open = [&] { return shown && shown->isVisible(); };
  // As the user does: the file is named and "Open" clicked once the dialog enables it (only once
  // its folder has loaded and it sees the name again; a Return may go to the name's completer).
  shown->selectFile(path);
  QPushButton* accept = nullptr;
  processEventsUntil(
      [&] {
        accept = box ? box->button(QDialogButtonBox::Open) : nullptr;
        return accept && accept->isEnabled();
      },
      2s);
  if (accept && accept->isEnabled()) QTest::mouseClick(accept, Qt::LeftButton);
  processEventsUntil([&] { return !open(); }, 2s);
  // On a busy machine the folder model may still be loading, or stand in another folder: the
  // whole path goes into the name field, which the dialog takes as it is, and the dialog is
  // accepted as its button would (it checks the named file on disk).
  for (int attempt = 0; attempt < 4 && open(); ++attempt) {
    if (auto* name = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(path);
    QMetaObject::invokeMethod(shown.data(), "accept");
    processEventsUntil([&] { return !open(); }, 2s);
  }
  return !open();
}

}  // namespace korvel::testing
