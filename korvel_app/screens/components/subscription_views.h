#pragma once

// Small views of when something was last updated and how much of a subscription is used,
// shared by the profile, provider and override screens.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/theme/text_style.h"
#include "korvel_app/models/profile.h"
#include "platform/async/clock.h"

class QPainter;

namespace brisel {
class LinearProgressIndicator;
class ScopeWatcher;
class SelectionArea;
class StyledText;
class TooltipLabel;
}  // namespace brisel

namespace korvel::screens {

class AppLifecycleSource;
class TickBuilder;

// How long ago `dateTime` was. It ages by itself once a minute while its page can be seen and
// the application is in the foreground; without a time it is an empty text and starts no timer.
struct LastUpdateTimeTextOptions {
  // The content style when none.
  std::optional<brisel::AppTextStyle> style;
  bool emphasized = false;
  std::optional<brisel::Color> color;
  // The short forms ("5m ago").
  bool compact = false;
  async::Clock* clock = nullptr;
  AppLifecycleSource* lifecycle = nullptr;
};

class LastUpdateTimeText : public QWidget {
 public:
  using Options = LastUpdateTimeTextOptions;

  explicit LastUpdateTimeText(std::optional<QDateTime> dateTime, Options options = {}, QWidget* parent = nullptr);
  ~LastUpdateTimeText() override;

  QString text() const;
  // Null without a time.
  TickBuilder* ticker() const { return _ticker; }

 private:
  brisel::StyledText* makeText(const QString& text);
  // Wall time read through the view's clock, so that a test's clock ages the text as well.
  QDateTime now() const;

  std::optional<QDateTime> _dateTime;
  Options _options;
  async::Clock* _clock;
  QDateTime _wallAnchor;
  async::Clock::TimePoint _steadyAnchor;
  TickBuilder* _ticker = nullptr;
  brisel::StyledText* _empty = nullptr;
};

// The expiry text of a subscription: its local date, or "Never expires" without one.
QString subscriptionExpiryText(const models::SubscriptionInfo& info);
// Used of total traffic: "1.5GB / 100GB".
QString subscriptionUsageText(const models::SubscriptionInfo& info);

// A subscription's usage on one line (used of total, then the expiry date when both fit on the
// line) over a progress bar. Nothing when the subscription has no total.
class SubscriptionInfoView : public QWidget {
 public:
  explicit SubscriptionInfoView(models::SubscriptionInfo info, QWidget* parent = nullptr);
  ~SubscriptionInfoView() override;

  // Used of total, clamped to 0 … 1; none without a total.
  static std::optional<double> progressOf(const models::SubscriptionInfo& info);

  brisel::StyledText* usageText() const { return _usage; }
  brisel::StyledText* expiryText() const { return _expiry; }
  brisel::LinearProgressIndicator* progressBar() const { return _bar; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void relayout();

  models::SubscriptionInfo _info;
  brisel::StyledText* _usage = nullptr;
  brisel::StyledText* _expiry = nullptr;
  brisel::LinearProgressIndicator* _bar = nullptr;
  brisel::ScopeWatcher* _watcher;
};

// The same figures as a small list: used and total traffic, then the expiry.
class SubscriptionInfoDetailView : public QWidget {
 public:
  explicit SubscriptionInfoDetailView(models::SubscriptionInfo info, QWidget* parent = nullptr);
  ~SubscriptionInfoDetailView() override;

  // The values in order: used, total, expiry.
  QStringList values() const;
  brisel::SelectionArea* selectionArea() const { return _selection; }

 private:
  QStringList _values;
  brisel::SelectionArea* _selection = nullptr;
};

// A pill with an expiry date, red once the date has passed; resting on it tells what it is.
class ExpireChip : public QWidget {
 public:
  explicit ExpireChip(QDateTime expireTime, QWidget* parent = nullptr);
  ~ExpireChip() override;

  const QDateTime& expireTime() const { return _expireTime; }
  bool expired() const;

  // The chip's size for `time` in `font`: the text's width plus 16, its line plus 4.
  static QSizeF sizeFor(const QDateTime& time, const QFont& font);
  // Paints the chip for `time` into `rect`, toned by whether it has passed at `now`; also what
  // rows that draw their chips themselves use. A chip not yet passed is a tint of `primary` with
  // its date in `primaryText` (the accent as text), else in `primary`.
  static void paint(QPainter& painter, const QRectF& rect, const QDateTime& time, const QDateTime& now,
                    brisel::Color primary, brisel::Color error, const QFont& font,
                    std::optional<brisel::Color> primaryText = std::nullopt);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont chipFont() const;

  QDateTime _expireTime;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace korvel::screens
