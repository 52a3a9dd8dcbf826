#pragma once

// Application-wide actions that belong to no one screen: turning the proxy on and off from
// anywhere, the traffic poll of the run-time ticker, the two tray settings, stepping through
// the outbound modes, and the application update: the checks, the offer, the verified
// download into the update directory, its cancellation, and what installing means here.

#include <cstdint>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/common/update.h"
#include "korvel_app/providers/action.h"
#include "platform/http/http_client.h"

namespace korvel::providers {

// Event-loop thread only.
class CommonAction : public container::Notifier<void> {
 public:
  void build() override {}

  // Starts the proxy when it is stopped and stops it otherwise; the first start before the
  // application has initialised initialises it. Failures become an error banner.
  QCoro::Task<> toggleRunning();

  // Asks the core for the current and the total traffic at once, appends the current sample
  // to the traffic buffer and stores the total. A failed call is logged and skipped; a poll
  // while the previous one still runs does nothing.
  QCoro::Task<> pollTraffic();

  // Flip the tray's speed statistics and its monochrome icon.
  void updateSpeedStatistics();
  void updateMonochromeTrayIcon();
  // The next outbound mode in the order rule, global, direct (then rule again), whatever the
  // tray offers.
  void cycleMode();
  // Opens the page of the newest release of the application in the browser; nothing is
  // downloaded inside the application.
  void openLatestReleasePage();

  // ---- the application update ----
  // The user-started check (the About page): nothing while a check runs; otherwise the
  // check under the busy flag `checkUpdate`, titled "Check for updates" (a failure is shown
  // as a dialog), then promptUpdate with isUser.
  QCoro::Task<> checkForUpdate();
  // The check at start-up: false when the setting is off or the check fails (logged);
  // otherwise the offer, and whether there was a newer release.
  QCoro::Task<bool> autoCheckForUpdate();
  // Offers a newer release ("New version found" with its notes). Confirmed: the download of
  // its asset when this build installs one, else the release page. "Don't remind me again"
  // of an automatic check turns the start-up check off. No release: a user-started check
  // says the app is up to date.
  QCoro::Task<> promptUpdate(std::optional<common::Release> release, bool isUser = false);
  // Downloads and verifies release asset `fileName` of `tag` into the update directory,
  // publishing the progress in updateDownloadStateProvider; nothing while one runs or waits.
  // A failure clears the state and the directory and, unless cancelled, is offered the
  // release page (showUpdateFailure).
  QCoro::Task<> downloadUpdate(std::string tag, std::string fileName);
  // Ends the running download silently.
  void cancelUpdateDownload();
  // A ready update: this desktop cannot install by itself, so the release page is opened for
  // the user's own installation. Nothing unless an update is ready.
  void installUpdate();
  // Forgets a ready update and deletes its files.
  void discardUpdate();
  // "Update failed" with `message`; confirming opens the release page.
  QCoro::Task<> showUpdateFailure(std::string message);

 private:
  bool _polling = false;
  // The running download's token, and the count of downloads started, which tells whether
  // the token is still a finishing download's own.
  std::optional<http::CancelToken> _updateToken;
  std::uint64_t _updateDownloads = 0;
};

// How often a download publishes its progress: every hundredth of the total, or every MiB
// while the total is unknown (below 1).
std::int64_t updateProgressStep(std::int64_t total);
// Whether bytes received since the last publication call for a new one.
bool isUpdateProgressDue(std::int64_t received, std::int64_t lastPublished, std::int64_t total);

}  // namespace korvel::providers
