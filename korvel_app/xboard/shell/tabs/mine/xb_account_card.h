#pragma once

// What the account tab shows of the signed-in account: the card with plan, e-mail, traffic,
// expiry and reset lines, whose figures count up when the tab is opened; the last account of
// this sign-in (or the one kept on disk) that stands in while the read loads or failed; and the
// invitation commission rate with its badge.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "korvel_app/xboard/models/xb_domain_subscription.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/shell/xb_account_display.h"
#include "platform/container/providers.h"

namespace brisel {
class AnimationController;
class WidgetTickerProvider;
}  // namespace brisel

namespace korvel::xboard {

class XbEmojiText;

inline constexpr double kBytesPerGigabyte = 1073741824.0;

// used / total within 0 … 1; 0 without a total.
double accountUsageRatio(const XbDomainSubscription& account);
inline bool isHighUsage(double ratio) { return ratio >= 0.9; }
// The used gigabytes times `fill`, one decimal: "12.5".
QString accountUsedFigure(const XbDomainSubscription& account, double fill);
// "/ 100.0 GB".
QString accountTotalFigure(const XbDomainSubscription& account);
// "已用 " + floor(ratio × 1000 × fill) / 10 with one decimal + "%".
QString accountPercentText(double ratio, double fill);
// "长期有效" (a plan without an expiry), "已过期 …" or "到期 …（剩余…）"; none without a plan,
// which has nothing to expire.
std::optional<QString> accountExpiryLine(const XbDomainSubscription& account, DateTime now);
// The traffic-reset line; none when the account says nothing usable of its reset.
std::optional<QString> accountResetLine(const XbDomainSubscription& account, DateTime now);

// The invitation commission rate in percent; none signed out or when the read failed (a
// recoverable failure is read again when the network comes back).
extern const container::FutureProvider<std::optional<std::int64_t>> rebateRateProvider;

// "返 N%" in the primary colour, then a chevron.
class XbRebateBadge : public XbPainted {
 public:
  explicit XbRebateBadge(std::int64_t rate, QWidget* parent = nullptr);
  QString text() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::int64_t _rate;
};

class XbAccountCard : public QWidget {
 public:
  static constexpr std::chrono::milliseconds kFill{700};
  struct Props {
    XbDomainSubscription display;
    // The account tab is the shell's current tab.
    bool active = false;
    bool wide = false;
    // The stale card answers no input.
    bool stale = false;
    std::function<DateTime()> now;
    // Default: the system clipboard.
    std::function<void(const QString&)> copy;
  };

  explicit XbAccountCard(Props props, QWidget* parent = nullptr);
  ~XbAccountCard() override;

  // A card turned active again counts up again.
  void setProps(Props props);
  const Props& props() const { return _props; }
  double fill() const;
  bool isFilling() const;

  // The texts as painted now.
  QString usedText() const;
  QString totalText() const;
  QString percentText() const;
  std::optional<QString> expiryText() const;
  std::optional<QString> resetText() const;
  bool highUsage() const;
  QRectF copyButtonRect() const;
  QRectF progressTrackRect() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void _play();
  void _place();
  int _planHeight(int width) const;
  double _inset() const { return _props.wide ? 22 : 18; }
  DateTime _now() const;

  Props _props;
  brisel::ScopeWatcher* _watcher;
  brisel::WidgetTickerProvider* _tickers;
  std::unique_ptr<brisel::AnimationController> _fill;
  Subscription _fillListen;
  XbEmojiText* _plan;
  bool _playOnShow = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::xboard
