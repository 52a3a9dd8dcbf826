#pragma once

// One member of a proxy group on the proxies page: its name, its type (or, for a member that
// is a group, where that group routes), its last delay or the state of its delay test, and
// marks for the selected and the preferred proxy. A tap selects it in its group; the delay
// starts a test. Cards are recycled: `bind` gives a card another member. A page shows many
// cards at once, so a card is one widget: it paints the texts and the delay, laid out once per
// text, style and width and kept with its fill as one picture while they stay; the delay takes
// its presses, keys and focus through the card. Only the badge of the selected or preferred
// proxy is a widget of its own.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/text/emoji_font.h"
#include "korvel_app/models/clash_config.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/models/state.h"
#include "korvel_app/screens/components/emoji_text.h"

namespace brisel {
class ActivityIndicator;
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

// The delay of a proxy under a test URL: a spinner while its test runs, a dimmed clock while
// it waits, a lightning button before any test, else the delay in its colour; a press (or
// Enter and Space while it holds the focus) starts a test. It is no widget: its card paints it
// in a box of its own, passes it the presses and keys that land there, and offers it to
// assistive technology as a button of its own.
class DelayText {
 public:
  // The state is followed through `host`, the card it lies on; `onChanged` runs whenever what
  // it shows changes.
  DelayText(container::ProviderContainer& container, QWidget& host, std::function<void()> onChanged);
  ~DelayText();
  DelayText(const DelayText&) = delete;
  DelayText& operator=(const DelayText&) = delete;

  void setProxy(const models::Proxy& proxy, const std::optional<std::string>& testUrl);
  void setAlignment(Qt::Alignment alignment);
  // On a selected card's primary fill the tones do not read: the content takes `onPrimary`.
  void setOnSelected(bool onSelected);
  // The colours, style and line height of the theme and text scale in force.
  void refreshScopes(brisel::ScopeWatcher& scopes);
  // Its box, in the coordinates of its card; the whole box takes the tap.
  void setGeometry(const QRect& box);
  const QRect& geometry() const { return _box; }

  std::optional<std::int64_t> delay() const { return _delay; }
  std::optional<models::DelayTestPhase> phase() const { return _phase; }
  // What is drawn: the delay's text (empty for an icon) and its colour by its tone.
  QString shownText() const;
  std::optional<brisel::Color> textColor() const;
  // "Delay test" before any test, else empty.
  QString toolTip() const;
  // The content's rectangle in its box.
  QRectF contentRect() const;
  // The focus of its card, held by the delay rather than the card: taken by a press on the box,
  // and shown by a ring around the content.
  bool hasFocus() const;
  void setFocused(bool focused);
  bool isFocused() const { return _focused; }
  void startTest();
  // Draws it at its box, in the card's coordinates.
  void paint(QPainter& painter) const;

 private:
  void refresh();
  void placeSpinner();
  void changed();

  container::ProviderContainer& _container;
  QWidget& _host;
  std::function<void()> _onChanged;
  models::Proxy _proxy;
  std::optional<std::string> _testUrl;
  bool _bound = false;
  Qt::Alignment _alignment = Qt::AlignRight | Qt::AlignVCenter;
  QRect _box;
  std::optional<std::int64_t> _delay;
  std::optional<models::DelayTestPhase> _phase;
  double _caption2 = 13;
  brisel::TextStyle _style;
  brisel::Color _error, _warning, _success, _icon, _focus;
  brisel::Color _onSelected;
  bool _selectedLook = false;
  bool _focused = false;
  // On the card, which may go first: made the first time a test runs.
  QPointer<brisel::ActivityIndicator> _spinner;
  QPointer<container::WidgetWatcher> _state;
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

// The card is one widget: the pressable surface, holding its context menu and painting its
// texts and delay.
class ProxyCard : public brisel::Card {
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

  brisel::Card* card() { return this; }
  detail::DelayText* delayText() const { return _delay.get(); }
  brisel::ContextMenuHook* contextMenu() const { return _menu; }

  // What the card paints: the box inside its padding, the title's box and lines as drawn, and
  // the second line, which is the type of standard and compact cards and the description of
  // loose ones.
  QRect contentBox() const;
  QRect titleBox() const { return _titleBox; }
  QStringList titleLines() const;
  QRect secondBox() const { return _secondBox; }
  QString secondText() const;
  bool isSecondCut() const;
  // The type's tooltip: its whole text while it is cut, else empty.
  QString typeTooltip() const;

 protected:
  void refreshFromScopes() override;
  // What the card paints changes with this key.
  std::optional<std::uint64_t> stillContentKey() const override;
  void paintContent(QPainter& painter, const QRectF& contentRect, const ContentStyle& style) override;
  void resizeEvent(QResizeEvent* event) override;
  // The delay's presses, keys and focus are its own.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;

 private:
  class AccessibleDelay;
  class AccessibleCard;
  // A text the card paints, with its lines kept until the text, the style, the line limit or
  // the width changes.
  struct PaintedText {
    QString text;
    brisel::TextStyle style;
    int maxLines = 1;
    mutable std::unique_ptr<EmojiTextLines> lines;
  };
  void refresh();
  void relayoutContent();
  void refreshTypeTooltip();
  void setPainted(PaintedText& painted, const QString& text, const brisel::TextStyle& style, int maxLines);
  const EmojiTextLines& linesOf(const PaintedText& painted, double width) const;
  const PaintedText& second() const;
  void placeBadge();
  void changed();
  bool onDelay(QPointF position) const;

  container::ProviderContainer& _container;
  ProxyCardData _data;
  bool _bound = false;
  bool _selected = false;
  bool _preferred = false;
  bool _delayPressed = false;
  PaintedText _title;
  PaintedText _type;
  PaintedText _desc;
  std::optional<brisel::EmojiFontData> _emoji;
  QRect _content;
  QRect _titleBox;
  QRect _secondBox;
  // Counts the changes of what the card paints. The delay's text is watched besides: a change
  // of language reads anew without a change of state.
  mutable std::uint64_t _revision = 0;
  mutable QString _paintedDelay;
  // Over the type while it is cut, for its tooltip; made the first time it is.
  QWidget* _typeTip = nullptr;
  brisel::Tooltip* _typeTooltip = nullptr;
  brisel::ContextMenuHook* _menu;
  // Shared with its accessible button, which may outlive it.
  std::shared_ptr<detail::DelayText> _delay;
  // Made the first time the card is selected or preferred.
  brisel::SelectionBadge* _badge = nullptr;
  container::WidgetWatcher* _state;
};

}  // namespace korvel::screens::proxies
