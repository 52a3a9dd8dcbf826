#pragma once

// The panel shell's navigation surfaces: the bottom bar of the narrow layout and the navigation
// rail of the wide one, with its brand, account chip and version label. Both only show a
// selection; the shell owns it and passes the new index back.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "brisel_ui/icons/glyph.h"
#include "korvel_app/xboard/models/xb_domain_subscription.h"
#include "platform/base/subscription.h"
#include "platform/records/datetime.h"

class QScrollArea;

namespace brisel {
class AnimationController;
class ScopeWatcher;
class WidgetTickerProvider;
}
namespace korvel::container {
class ProviderContainer;
}
namespace korvel::screens {
class EmojiText;
}

namespace korvel::xboard {

// One entry of the bar and the rail. The icon is drawn as an outline while the entry is not
// selected, the selected icon solid while it is.
struct XbBottomBarItem {
  brisel::GlyphPtr icon;
  brisel::GlyphPtr selectedIcon;
  QString label;
};

// The shell's five entries in tab order: 首页, 节点, 商店, 我的, 设置. The bar shows the first four.
const std::vector<XbBottomBarItem>& xbShellItems();
inline constexpr int kXbBottomBarItemCount = 4;

// One slot of the bar: the icon in its pill over the label. The pill's tint follows the
// selection in 180 ms, the icon's scale in 260 ms; at once under reduced motion.
class XbBottomBarSlot : public QWidget {
 public:
  struct Props {
    XbBottomBarItem item;
    bool selected = false;
    std::function<void()> onTap;
  };
  explicit XbBottomBarSlot(Props props, QWidget* parent = nullptr);
  ~XbBottomBarSlot() override;

  bool selected() const { return _props.selected; }
  void setSelected(bool selected);
  const XbBottomBarItem& item() const { return _props.item; }
  // The pill's tint (0 … 1) and the icon's scale as they stand now.
  double pillValue() const;
  double iconScale() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Props _props;
  brisel::WidgetTickerProvider* _tickers;
  std::unique_ptr<brisel::AnimationController> _pill;
  std::unique_ptr<brisel::AnimationController> _scale;
  Subscription _pillTicks;
  Subscription _scaleTicks;
  brisel::ScopeWatcher* _watcher;
  bool _pressed = false;
  QPointF _pressAt;
};

class XbBottomBar : public QWidget {
 public:
  struct Props {
    int selectedIndex = 0;
    // Called with the index of the tapped slot.
    std::function<void(int)> onItem;
    // The system's inset below the bar; the bar keeps at least 12 clear under its slots.
    double bottomInset = 0;
  };
  explicit XbBottomBar(Props props, QWidget* parent = nullptr);

  int selectedIndex() const { return _props.selectedIndex; }
  void setSelectedIndex(int index);
  XbBottomBarSlot* slotAt(int index) const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Props _props;
  std::vector<XbBottomBarSlot*> _slots;
  brisel::ScopeWatcher* _watcher;
};

namespace detail {

// One entry of the rail: 52 high, the icon at the left, the label centred over the width.
class RailItem final : public QWidget {
 public:
  RailItem(XbBottomBarItem item, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);

  bool selected() const { return _selected; }
  void setSelected(bool selected);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  XbBottomBarItem _item;
  bool _selected;
  std::function<void()> _onTap;
  bool _pressed = false;
  brisel::ScopeWatcher* _watcher;
};

// What the account chip shows for the sign-in and the account read.
struct AccountChipContent {
  QString title;
  QString subtitle;
  // The account, when its data is present.
  std::optional<XbDomainSubscription> record;
};

// The account chip: a card whose tap calls the account action in every state.
class RailAccountChip final : public QWidget {
 public:
  RailAccountChip(container::ProviderContainer* container, std::function<void()> onAccount,
                  std::function<DateTime()> now, QWidget* parent = nullptr);

  const AccountChipContent& content() const { return _content; }
  // The traffic row ("已用 N%") and its bar's ratio; empty without an account.
  QString trafficText() const;
  double trafficRatio() const;
  // The expiry row's state ("已过期", "剩余…") and date ("MM-DD 到期"); empty without an expiry.
  QString expiryState() const;
  QString expiryDate() const;
  bool expired() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void _read();
  void _place();
  // Places the texts once the chip has its size; its resize places them then.
  void _placeIfSized();
  double _rowsHeight() const;

  container::ProviderContainer* _container;
  std::function<void()> _onAccount;
  std::function<DateTime()> _now;
  AccountChipContent _content;
  screens::EmojiText* _title;
  screens::EmojiText* _subtitle;
  Subscription _auth;
  Subscription _account;
  brisel::ScopeWatcher* _watcher;
  bool _pressed = false;
};

}  // namespace detail

class XbNavRail : public QWidget {
 public:
  struct Props {
    container::ProviderContainer* container = nullptr;
    int selectedIndex = 0;
    std::function<void(int)> onItem;
    // The account chip's tap.
    std::function<void()> onAccount;
    int width = 200;
    // The local time the chip's expiry is read against.
    std::function<DateTime()> now;
  };
  explicit XbNavRail(Props props, QWidget* parent = nullptr);

  int selectedIndex() const { return _props.selectedIndex; }
  void setSelectedIndex(int index);
  detail::RailItem* itemAt(int index) const;
  detail::RailAccountChip* accountChip() const { return _chip; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Props _props;
  std::vector<detail::RailItem*> _items;
  detail::RailAccountChip* _chip;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace korvel::xboard
