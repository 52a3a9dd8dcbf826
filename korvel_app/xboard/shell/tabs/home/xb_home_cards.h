#pragma once

// The home tab's small cards, each answering one question: how fast traffic flows and how long
// a request takes (XbSpeedCard), which line is in use (XbLineCard), which address the outside
// sees (XbIpCard), and whether the plan is about to expire or run out of traffic (XbExpiryCard,
// XbTrafficNotice). They keep nothing of their own and follow the provider container.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "korvel_app/models/enums.h"
#include "platform/container/providers.h"
#include "platform/records/datetime.h"

namespace brisel {
class ScopeWatcher;
}
namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::xboard {

class XbPlanNoticeCard;

// ---- texts ----

struct XbLeadingFlag {
  // Two regional indicator symbols, or empty.
  QString flag;
  QString rest;
  bool operator==(const XbLeadingFlag&) const = default;
};
// A leading flag (two regional indicators) split from a line name; the rest trimmed, or the
// whole name when nothing else is left.
XbLeadingFlag splitLeadingFlag(const QString& name);
// The flag of a two-letter country code; none for anything else.
std::optional<QString> flagEmojiOf(const std::optional<std::string>& countryCode);
// The Chinese name of a country code from the panel's table, else the code upper-cased; none
// without a code.
std::optional<QString> countryNameOf(const std::optional<std::string>& countryCode);

struct XbIpStatus {
  bool loading = false;
  bool failed = false;
  std::optional<std::string> ip;
  std::optional<std::string> countryCode;
  bool hasIp() const { return ip && !ip->empty(); }
  bool operator==(const XbIpStatus&) const = default;
};
struct XbIpCardTexts {
  QString label;
  QString value;
  bool operator==(const XbIpCardTexts&) const = default;
};
XbIpCardTexts xbIpCardTexts(const XbIpStatus& status);

struct XbPlanNotice {
  QString title;
  QString body;
  bool urgent = false;
  bool expired = false;
  bool operator==(const XbPlanNotice&) const = default;
};
// None when more than 7 days are left. `stale`: the account data is an old copy.
std::optional<XbPlanNotice> expiryNoticeTexts(const DateTime& expiredAt, const DateTime& now, bool stale);
// 80, 95 or 100 (exhausted); none below 80 % or without a total.
std::optional<int> trafficNoticeLevel(std::int64_t used, std::int64_t total);
std::optional<XbPlanNotice> trafficNoticeTexts(std::int64_t used, std::int64_t total, bool stale);

// The exit address as the cards read it.
class XbNetworkAdapter {
 public:
  static XbIpStatus status(container::WidgetWatcher& watcher);
};

// ---- cards ----

// Download, upload and latency side by side (the narrow layout).
class XbSpeedCard : public QWidget {
 public:
  XbSpeedCard(container::ProviderContainer& container, std::optional<std::int64_t> latency, QWidget* parent = nullptr);
  void setLatency(std::optional<std::int64_t> latency);
  // Value and unit of download, upload and latency.
  QString metricText(int index) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<std::int64_t> _latency;
  container::WidgetWatcher* _providers;
  brisel::ScopeWatcher* _theme;
  QString _values[3];
  QString _units[3];
};

// The line in use; a tap anywhere shows its group on the nodes tab.
class XbLineCard : public QWidget {
 public:
  using TapToNodes = std::function<void(std::optional<std::string> group, std::optional<std::string> line)>;
  XbLineCard(container::ProviderContainer& container, bool noLinesHint, TapToNodes onTapToNodes, bool wide,
             QWidget* parent = nullptr);
  void setNoLinesHint(bool hint);

  const QString& title() const { return _title; }
  const QString& subtitle() const { return _subtitle; }
  const QString& flag() const { return _flag; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void _refresh();
  QFont _font(double size, int weight) const;

  bool _noLinesHint;
  TapToNodes _onTapToNodes;
  bool _wide;
  container::WidgetWatcher* _providers;
  brisel::ScopeWatcher* _theme;
  std::optional<std::string> _group;
  std::optional<std::string> _line;
  QString _title;
  QString _subtitle;
  QString _flag;
  bool _pressed = false;
};

// The exit address with its flag, country and refresh button.
class XbIpCard : public QWidget {
 public:
  XbIpCard(container::ProviderContainer& container, bool embedded, QWidget* parent = nullptr);
  const XbIpCardTexts& texts() const { return _texts; }
  // The refresh button's box; empty while a lookup runs ("刷新中…" is shown, disabled).
  QRectF refreshRect() const;
  bool refreshing() const { return _status.loading; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void _refresh();
  QFont _font(double size, int weight) const;

  container::ProviderContainer* _container;
  bool _embedded;
  container::WidgetWatcher* _providers;
  brisel::ScopeWatcher* _theme;
  XbIpStatus _status;
  XbIpCardTexts _texts;
  std::optional<QString> _flagText;
};

// A plan notice, hidden while there is nothing to say; stale account data is said so and offers
// no action.
class XbPlanNoticeSlot : public QWidget {
 public:
  enum class Kind { expiry, traffic };
  XbPlanNoticeSlot(container::ProviderContainer& container, bool wide, Kind kind, std::function<void()> onAction,
                   QWidget* parent = nullptr);
  const std::optional<XbPlanNotice>& notice() const { return _notice; }
  XbPlanNoticeCard* card() const { return _card; }

 private:
  void _refresh();
  bool _wide;
  Kind _kind;
  std::function<void()> _onAction;
  container::WidgetWatcher* _providers;
  std::optional<XbPlanNotice> _notice;
  XbPlanNoticeCard* _card = nullptr;
};

// The plan's expiry ("去续费" opens the shop for a renewal).
class XbExpiryCard final : public XbPlanNoticeSlot {
 public:
  XbExpiryCard(container::ProviderContainer& container, bool wide, std::function<void()> onRenew,
               QWidget* parent = nullptr)
      : XbPlanNoticeSlot(container, wide, Kind::expiry, std::move(onRenew), parent) {}
};

// The plan's traffic ("重置流量" starts the nodes tab's reset).
class XbTrafficNotice final : public XbPlanNoticeSlot {
 public:
  XbTrafficNotice(container::ProviderContainer& container, bool wide, std::function<void()> onReset,
                  QWidget* parent = nullptr)
      : XbPlanNoticeSlot(container, wide, Kind::traffic, std::move(onReset), parent) {}
};

// The time the plan notices measure from; tests override it.
extern const container::Provider<std::function<DateTime()>> expiryClockProvider;

}  // namespace korvel::xboard
