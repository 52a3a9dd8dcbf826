#pragma once

// What the user sees when the start fails before the root view: the error and where it
// happened as selectable text, with "Clear data", "Copy" and "Exit".

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "brisel_ui/app/app.h"

namespace korvel::startup {

struct StartupFailure;

using AsyncAction = std::function<QCoro::Task<void>()>;
// Asks to confirm the reset; true only when confirmed.
using ConfirmAction = std::function<QCoro::Task<bool>(QWidget* over)>;

class InitErrorScreen : public QWidget {
 public:
  InitErrorScreen(QString error, QString stackTrace, AsyncAction clearData, AsyncAction exit,
                  QWidget* parent = nullptr);
  ~InitErrorScreen() override;

  // By default the kit's alert over the screen.
  void setConfirm(ConfirmAction confirm);
  // The start failed because the data folder `dir` cannot be written: the explanation names
  // it and what to do, since clearing the data cannot help.
  void setUnwritableDataDirectory(const QString& dir);
  QString tipText() const;
  // The details as copied: "=== ERROR ===\n<error>\n\n=== STACK TRACE ===\n<stack trace>".
  QString detailsText() const;
  bool isBusy() const;
  // The notice at the bottom, while shown.
  std::optional<QString> noticeText() const;

  void runClear();
  void runCopy();
  void runExit();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Private;
  void _placeNotice();

  std::unique_ptr<Private> _d;
};

// The failure application: the kit's root with the screen as its home, titled "Vornix",
// themed light and dark from the seed 0xFF007AFF and following the system's brightness.
class InitErrorApp final : public brisel::BriselApp {
 public:
  InitErrorApp(const StartupFailure& failure, AsyncAction clearData, AsyncAction exit, QWidget* parent = nullptr);

  InitErrorScreen* screen() const;
};

// Sizes the failure window to 680 x 580 and centres it on the display under the pointer
// (unless it is visible already), shows and focuses it; closing it runs `exit`.
void showInitFailureWindow(QWidget& window, std::function<void()> exit);

// The standard failure presentation: the failure application in `window` (a main window
// takes it as its central widget), or in a window of its own; clearing the data resets the
// process's data (clearAppData) and both ways out end the process.
void showInitFailure(const StartupFailure& failure, QWidget* window = nullptr);

// Ends the process with exit code 0.
QCoro::Task<void> exitAfterInitFailure();

}  // namespace korvel::startup
