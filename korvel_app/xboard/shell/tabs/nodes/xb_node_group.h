#pragma once

// One proxy group of the nodes tab: its lines as rows (one column, or two on the wide layout),
// each with its delay read-out and the check mark of the chosen line, and the group's own
// delay test above them. The rows are a virtual list: a group of thousands builds only what
// is in view.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/lists/brisel_list.h"
#include "korvel_app/xboard/shell/adapters/xb_nodes_adapter.h"
#include "platform/base/subscription.h"

class QVariantAnimation;

namespace brisel {
class ScopeWatcher;
}

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::xboard {

class XbSpinner;
class XbEmojiText;
class XbTag;
class XbGroupDelayAction;

namespace detail {

// A node's delay: a spinner while it is tested (or queued), a bolt before any test, else
// "超时" or the measured milliseconds in red, amber (above 599 ms) or green. A tap tests the
// node once; a tap while it is tested does nothing.
class DelayText : public QWidget {
 public:
  enum class Look { spinner, bolt, value };

  DelayText(container::ProviderContainer& container, QWidget* parent = nullptr);

  // Another node: a test running for the one before no longer shows here.
  void setNode(const std::string& name, const std::string& type, const std::optional<std::string>& testUrl,
               bool compactUnit = false);
  // Drawn over a chosen row's tint rather than the plain surface.
  void setOnSelected(bool onSelected) {
    if (onSelected == _onSelected) return;
    _onSelected = onSelected;
    update();
  }
  Look look() const { return _look; }
  // The text shown with Look::value.
  const QString& text() const { return _text; }
  QColor textColor() const;
  bool testing() const { return _testing; }
  // A tap: tests the node unless it is being tested already.
  void test();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void refresh();

  container::ProviderContainer& _container;
  container::WidgetWatcher* _watcher;
  brisel::ScopeWatcher* _scopes;
  XbSpinner* _spinner;
  std::string _name;
  std::string _type;
  std::optional<std::string> _testUrl;
  bool _compactUnit = false;
  bool _onSelected = false;
  bool _testing = false;
  // Grows with each node bound, so that a test ending for an earlier one leaves this alone.
  std::uint64_t _binding = 0;
  Look _look = Look::bolt;
  QString _text;
  std::int64_t _delay = 0;
  bool _pressed = false;
};

// One line of a group: its name, the "自动" tag on the automatic pick, its delay and the check
// mark when chosen. A tap chooses it, where the group lets the user choose.
class NodeRow : public QWidget {
 public:
  struct Data {
    XbNodeItem item;
    bool selected = false;
    bool grid = false;
    bool autoPicked = false;
    std::function<void()> onTap;
  };

  NodeRow(container::ProviderContainer& container, QWidget* parent = nullptr);

  void setData(Data data);
  const Data& data() const { return _data; }
  DelayText* delayText() const { return _delay; }
  XbTag* autoTag() const { return _tag; }
  XbEmojiText* nameText() const { return _name; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  double verticalPadding() const;
  int nameWidthFor(int width) const;
  void place();

  Data _data;
  brisel::ScopeWatcher* _scopes;
  XbEmojiText* _name;
  XbTag* _tag;
  // The colour the tag was made with for the chosen row.
  std::optional<brisel::Color> _tagInk;
  DelayText* _delay;
  bool _pressed = false;
};

// Ends the shared cooldown, so that a group test may run at once.
void resetGroupDelayCooldown();

}  // namespace detail

class XbNodeGroup : public brisel::BriselListView {
 public:
  struct Props {
    XbGroupSummary group;
    int columns = 1;
    bool showDelayAction = false;
    // The line to bring into the middle of the list.
    std::optional<std::string> focusName;
    // Grows when the same line must be brought into view again.
    int focusRevision = 0;
  };

  static constexpr std::chrono::milliseconds kFocusScroll{320};

  XbNodeGroup(container::ProviderContainer& container, Props props, QWidget* parent = nullptr);
  ~XbNodeGroup() override;

  // New values for the same group (the tab makes a new group view for another group).
  void setProps(Props props);
  const Props& props() const { return _props; }

  // The group test above the rows; null without one.
  XbGroupDelayAction* delayAction() const { return _action; }
  // The live row of a node, or null while it is out of view.
  detail::NodeRow* nodeRowOf(const std::string& name) const;
  // The list item that holds a node (the group test, when shown, is item 0).
  std::optional<std::size_t> listIndexOf(const std::string& name) const;
  // The list is still moving towards its focused line.
  bool focusScrolling() const;

 protected:
  void showEvent(QShowEvent* event) override;
  // A turn of the wheel takes the list from the focus scroll.
  void wheelEvent(QWheelEvent* event) override;

 private:
  class ListRow;

  void refresh();
  void bindRow(QWidget* row, std::size_t index);
  void applyLayout();
  void scheduleScrollToTarget();
  void scrollToTarget();
  std::size_t rowCount() const;

  container::ProviderContainer* _container;
  Props _props;
  container::WidgetWatcher* _watcher;
  XbGroupDelayAction* _action = nullptr;
  std::optional<std::string> _selected;
  bool _automatic = false;
  QVariantAnimation* _focusScroll = nullptr;
  // A focus asked for while hidden.
  bool _focusPending = false;
};

// The group-wide delay test as a text button: "测延迟", the running count ("测延迟 3/12"), or
// the seconds left of the cooldown that every group shares ("测延迟 12s"). A press while the
// cooldown runs explains it with a toast.
class XbGroupDelayAction : public QWidget {
 public:
  static constexpr int kCooldownSeconds = 60;

  XbGroupDelayAction(container::ProviderContainer& container, XbGroupSummary group, QWidget* parent = nullptr);
  ~XbGroupDelayAction() override;

  void setGroup(XbGroupSummary group);
  const XbGroupSummary& group() const { return _group; }
  QString label() const;
  bool running() const { return _progress.contains(_group.name); }
  bool cooling() const { return !running() && _remaining > 0; }
  // Pressable: not running and the group has lines.
  bool pressable() const;
  void press();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  struct Progress {
    int done = 0;
    int total = 0;
  };
  void cooldownChanged();
  void syncTicker();
  void refreshLook();

  container::ProviderContainer& _container;
  XbGroupSummary _group;
  std::map<std::string, Progress> _progress;
  Subscription _ticker;
  Subscription _cooldown;
  int _remaining = 0;
  XbSpinner* _spinner;
  brisel::ScopeWatcher* _scopes;
  bool _pressed = false;
};

// Seconds left of the group-test cooldown shared by every group of the process; 0 before the
// first group test has ended.
int cooldownRemaining();

}  // namespace korvel::xboard
