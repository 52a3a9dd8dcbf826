#pragma once

// The home screen's notice that the account data or the notices could not be refreshed, with
// the action that reads them again.

#include <QString>
#include <QWidget>
#include <optional>

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::xboard {

class XbPlanNoticeCard;

// What the notice is shown from. A read that failed keeps its error while it is read again.
struct XbSyncNoticeInputs {
  bool accountFailed = false;
  bool accountLoading = false;
  bool noticesFailed = false;
  bool noticesLoading = false;
  // No network interface.
  bool offline = false;
};

struct XbSyncNoticeContent {
  QString title;
  QString message;
  QString actionLabel;
  // False: the action is shown disabled.
  bool actionEnabled = false;
  bool operator==(const XbSyncNoticeContent&) const = default;
};

// None while neither read failed.
std::optional<XbSyncNoticeContent> homeSyncNoticeContent(const XbSyncNoticeInputs& inputs);

// Follows the account read, the notices and the network interface of `container`; hides itself
// while nothing failed. Its action reads again each failed read that is not running already.
class XbHomeSyncNotice : public QWidget {
 public:
  XbHomeSyncNotice(container::ProviderContainer& container, bool compact, QWidget* parent = nullptr);

  const std::optional<XbSyncNoticeContent>& content() const { return _content; }
  // The card shown now, or null.
  XbPlanNoticeCard* card() const { return _card; }

 protected:
  bool event(QEvent* event) override;

 private:
  void _refresh();
  void _showAgain();
  void _refreshFailedReads();

  container::WidgetWatcher* _providers;
  bool _compact;
  std::optional<XbSyncNoticeContent> _content;
  XbPlanNoticeCard* _card = nullptr;
  // The notice hid itself; it shows itself again when something fails.
  bool _hiddenByItself = false;
};

}  // namespace korvel::xboard
