#pragma once

// The header of a proxy group in the list layout: the group's icon, name and selected proxy,
// and its actions (scroll to the selected proxy, delay test, fold). It is drawn on its own
// surface that joins the group's body while unfolded and lifts with a shadow while it floats
// pinned over the cards; above it a backdrop hides what scrolls under the pinned header.

#include <QWidget>
#include <functional>
#include <string>

#include "brisel_ui/colour/color.h"
#include "korvel_app/models/clash_config.h"
#include "korvel_app/models/enums.h"

namespace brisel {
class ActivityIndicator;
class Card;
class IconButton;
class ScopeWatcher;
class StyledText;
class SurfaceScope;
class TonalButtonGroup;
}  // namespace brisel

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::screens {
class EmojiText;
class CommonTargetIcon;
class GroupMonogram;
}  // namespace korvel::screens

namespace korvel::screens::proxies {

namespace detail {

// The group's name over the name of its selected proxy (nothing when it has none).
class GroupSummary : public QWidget {
 public:
  GroupSummary(container::ProviderContainer& container, QWidget* parent = nullptr);
  void setGroupName(const std::string& name);
  QString selectedText() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  std::string _name;
  EmojiText* _title;
  EmojiText* _selected;
  container::WidgetWatcher* _state;
  brisel::ScopeWatcher* _scopes;
};

// Unfolded: scroll-to-selected and delay test (busy while testing); folded: the summary text
// (the group type's name). Then the fold toggle.
class GroupActions : public QWidget {
 public:
  explicit GroupActions(QWidget* parent = nullptr);

  void setState(bool expanded, bool testing, const QString& summary, double turns);
  void setActions(std::function<void()> scrollToSelected, std::function<void()> delayTest,
                  std::function<void()> toggle);

  brisel::IconButton* scrollButton() const { return _scroll; }
  brisel::IconButton* delayButton() const { return _delay; }
  brisel::IconButton* toggleButton() const { return _toggle; }
  bool isExpanded() const { return _expanded; }
  bool isTesting() const { return _testing; }
  QString summary() const;

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayout();
  void refreshScopes();

  bool _expanded = false;
  bool _testing = false;
  double _turns = 0;
  std::function<void()> _onScroll, _onDelay, _onToggle;
  brisel::TonalButtonGroup* _group;
  brisel::IconButton* _scroll;
  brisel::IconButton* _delay;
  brisel::ActivityIndicator* _spinner;
  brisel::StyledText* _summary;
  QWidget* _toggleHost;
  brisel::IconButton* _toggle;
  brisel::ScopeWatcher* _scopes;
};

}  // namespace detail

// What the list hands a header at each layout.
struct GroupHeaderState {
  bool unfolded = false;
  bool fullyUnfolded = false;
  // The unfold animation's curved value, 0 … 1: the fold toggle turns with it.
  double unfold = 0;
  double floating = 0;
  double lift = 0;
  double backdropHeight = 0;
  brisel::Color backdropColor;
  friend bool operator==(const GroupHeaderState&, const GroupHeaderState&) = default;
};

class ListHeader : public QWidget {
 public:
  ListHeader(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~ListHeader() override;

  void setGroup(const models::Group& group, models::ProxiesIconStyle iconStyle);
  void setHeaderState(const GroupHeaderState& state, double headerHeight);
  void setActions(std::function<void(const std::string&)> toggle, std::function<void(const std::string&)> scrollToSelected,
                  std::function<void(const std::string&)> delayTest);

  const models::Group& group() const { return _group; }
  const GroupHeaderState& headerState() const { return _state; }
  bool isTesting() const { return _testing; }
  // Where the header's own surface lies (below the backdrop).
  QRectF surfaceRect() const;
  brisel::Card* card() const { return _card; }
  detail::GroupActions* actions() const { return _actions; }
  detail::GroupSummary* summary() const { return _summary; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Row;
  void paintIconTile(QPainter& painter);
  // Watches what the header follows; applyActions only hands the actions what it knows.
  void refresh();
  void applyActions();
  void refreshLook();
  void relayout();

  models::Group _group;
  models::ProxiesIconStyle _iconStyle = models::ProxiesIconStyle::filled;
  GroupHeaderState _state;
  double _headerHeight = 0;
  bool _testing = false;
  bool _dark = false;
  brisel::Color _surface;
  brisel::Color _iconTile;
  brisel::Color _primary;
  brisel::Color _shadow;
  double _damped = 1;
  std::function<void(const std::string&)> _toggle, _scrollToSelected, _delayTest;
  brisel::SurfaceScope* _level;
  brisel::Card* _card;
  Row* _row;
  // The group's icon, with its monogram as the fallback.
  CommonTargetIcon* _iconView;
  GroupMonogram* _icon;
  detail::GroupSummary* _summary;
  detail::GroupActions* _actions;
  container::WidgetWatcher* _watcher;
  brisel::ScopeWatcher* _scopes;
};

}  // namespace korvel::screens::proxies
