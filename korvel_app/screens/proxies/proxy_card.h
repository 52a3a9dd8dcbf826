#pragma once

// One member of a proxy group on the proxies page: its name, its type (or, for a member that
// is a group, where that group routes), its last delay or the state of its delay test, and
// marks for the selected and the preferred proxy. A tap selects it in its group; the delay
// starts a test. Cards are recycled: `bind` gives a card another member.

#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "brisel_ui/colour/color.h"
#include "korvel_app/models/clash_config.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/models/state.h"
#include "korvel_app/screens/components/emoji_text.h"

namespace brisel {
class ActivityIndicator;
class Card;
class ContextMenuRegion;
class ScopeWatcher;
class SelectionBadge;
class Tooltip;
}  // namespace brisel

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::screens::proxies {

// The group type named exactly (case-sensitive) by `name`, or none.
std::optional<models::GroupType> groupTypeByName(std::string_view name);
// Groups that choose their proxy themselves: URLTest and Fallback.
bool isComputedGroupType(models::GroupType type);
// Whether the user may pick a proxy in a group of this type.
bool isSelectableGroupType(models::GroupType type);
// Whether a member may be copied into the local proxies: not a built-in policy, not a group,
// and, in a custom profile, only one that comes from a provider (the others are local already).
bool mayAddToLocalProxies(const models::Proxy& proxy, bool customProfile);

namespace detail {

// The description of a member: its type, and for a group the proxy it finally routes to in
// parentheses when that is another name.
QString proxyDescText(const models::Proxy& proxy, const std::string& routedName);

// How a known delay reads: "Timeout" for −1, "Failed" below 1, else milliseconds; the tone
// is the error colour for the two failures, warning above 599 ms, success otherwise.
enum class DelayTone { error, warning, success };
struct DelayLook {
  QString text;
  DelayTone tone = DelayTone::success;
};
DelayLook delayLookOf(std::int64_t delay);

class ProxyDesc : public EmojiText {
 public:
  ProxyDesc(container::ProviderContainer& container, QWidget* parent = nullptr);
  void setProxy(const models::Proxy& proxy);

 private:
  void refresh();
  models::Proxy _proxy;
  container::WidgetWatcher* _state;
};

// The delay of a proxy under a test URL: a spinner while its test runs, a dimmed clock while
// it waits, a lightning button before any test, else the delay in its colour; a press (or
// Enter and Space with focus) starts a test.
class DelayText : public QWidget {
 public:
  DelayText(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~DelayText() override;

  void setProxy(const models::Proxy& proxy, const std::optional<std::string>& testUrl);
  void setAlignment(Qt::Alignment alignment);
  // On a selected card's primary fill the tones do not read: the content takes `onPrimary`.
  void setOnSelected(bool onSelected);

  std::optional<std::int64_t> delay() const { return _delay; }
  std::optional<models::DelayTestPhase> phase() const { return _phase; }
  // What is drawn: the delay's text (empty for an icon) and its colour by its tone.
  QString shownText() const;
  std::optional<brisel::Color> textColor() const;
  // The content's rectangle in the widget.
  QRectF contentRect() const;
  void startTest();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void refresh();
  void refreshScopes();
  double lineHeight() const;
  void placeSpinner();

  container::ProviderContainer& _container;
  models::Proxy _proxy;
  std::optional<std::string> _testUrl;
  bool _bound = false;
  Qt::Alignment _alignment = Qt::AlignRight | Qt::AlignVCenter;
  std::optional<std::int64_t> _delay;
  std::optional<models::DelayTestPhase> _phase;
  double _caption2 = 13;
  brisel::TextStyle _style;
  brisel::Color _error, _warning, _success, _icon, _focus;
  brisel::ActivityIndicator* _spinner = nullptr;
  brisel::Color _onSelected;
  bool _selectedLook = false;
  bool _pressed = false;
  container::WidgetWatcher* _state;
  brisel::ScopeWatcher* _scopes;
};

}  // namespace detail

// What a card shows.
struct ProxyCardData {
  std::string groupName;
  models::Proxy proxy;
  models::GroupType groupType = models::GroupType::Selector;
  models::ProxyCardType cardType = models::ProxyCardType::standard;
  std::optional<std::string> testUrl;
  bool operator==(const ProxyCardData&) const = default;
};

class ProxyCard : public QWidget {
 public:
  explicit ProxyCard(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~ProxyCard() override;

  void bind(const ProxyCardData& data);
  const ProxyCardData& data() const { return _data; }

  bool isSelected() const { return _selected; }
  bool isPreferred() const { return _preferred; }
  // Selection by its rules: a warning for groups that cannot be selected; in URLTest and
  // Fallback groups a second pick of the preferred proxy clears the preference.
  void select();
  // The menu's "Add to local proxies": the copy runs on its own; a failure shows as a banner.
  void addToLocalProxies();

  brisel::Card* card() const { return _card; }
  EmojiText* title() const { return _title; }
  // The type text of the standard and compact cards, and its tooltip (empty unless it is cut).
  EmojiText* typeText() const { return _type; }
  QString typeTooltip() const;
  detail::ProxyDesc* desc() const { return _desc; }
  detail::DelayText* delayText() const { return _delay; }
  brisel::ContextMenuRegion* menuRegion() const { return _region; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Content;
  void refresh();
  void relayoutContent();
  void refreshTypeTooltip();

  container::ProviderContainer& _container;
  ProxyCardData _data;
  bool _bound = false;
  bool _selected = false;
  bool _preferred = false;
  brisel::ContextMenuRegion* _region;
  brisel::Card* _card;
  Content* _content;
  EmojiText* _title;
  EmojiText* _type;
  detail::ProxyDesc* _desc;
  brisel::Tooltip* _typeTooltip;
  detail::DelayText* _delay;
  brisel::SelectionBadge* _badge;
  container::WidgetWatcher* _state;
  brisel::ScopeWatcher* _scopes;
};

}  // namespace korvel::screens::proxies
