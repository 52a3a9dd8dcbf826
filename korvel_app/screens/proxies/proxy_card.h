#pragma once

// One member of a proxy group on the proxies page: its name, its type (or, for a member that
// is a group, where that group routes), its last delay or the state of its delay test, and
// marks for the selected and the preferred proxy. A tap selects it in its group; the delay
// starts a test. Cards are recycled: `bind` gives a card another member. A page shows many
// cards at once, so the card paints its texts itself, laid out once per text, style and width
// and kept as a picture while they stay; only the delay, which takes presses and focus, and the
// badge are widgets of their own.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/paint/kept_picture.h"
#include "brisel_ui/text/emoji_font.h"
#include "korvel_app/models/clash_config.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/models/state.h"
#include "korvel_app/screens/components/emoji_text.h"

namespace brisel {
class ActivityIndicator;
class Card;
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
  // Hands the drawing to the card it lies on: the widget then paints nothing itself and calls
  // `onChanged` whenever what it shows changes; `paintContent` draws it at the widget's origin.
  void setPaintedBy(std::function<void()> onChanged);
  void paintContent(QPainter& painter) const;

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
  // What it shows changed: the kept picture is painted anew.
  void changed();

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
  std::uint64_t _revision = 0;
  // With the text drawn: a change of language reads anew without a change of state.
  brisel::KeptPicture<std::pair<std::uint64_t, QString>> _picture;
  std::function<void()> _paintedBy;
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

// The card is its own context-menu region, around the pressable face.
class ProxyCard : public brisel::ContextMenuRegion {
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

  brisel::Card* card() const;
  detail::DelayText* delayText() const { return _delay; }
  brisel::ContextMenuRegion* menuRegion() { return this; }

  // What the card paints, in the coordinates of `card()`: the box inside its padding, the
  // title's box and lines as drawn, and the second line, which is the type of standard and
  // compact cards and the description of loose ones.
  QRect contentBox() const;
  QRect titleBox() const { return _titleBox; }
  QStringList titleLines() const;
  QRect secondBox() const { return _secondBox; }
  QString secondText() const;
  bool isSecondCut() const;
  // The type's tooltip: its whole text while it is cut, else empty.
  QString typeTooltip() const;

 private:
  class Face;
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
  void changed();
  void paintContent(QPainter& painter);
  void paintTexts(QPainter& painter, QPoint origin) const;

  container::ProviderContainer& _container;
  ProxyCardData _data;
  bool _bound = false;
  bool _selected = false;
  bool _preferred = false;
  Face* _card;
  PaintedText _title;
  PaintedText _type;
  PaintedText _desc;
  std::optional<brisel::EmojiFontData> _emoji;
  QRect _content;
  QRect _titleBox;
  QRect _secondBox;
  // The texts and the delay as painted, blitted while nothing they show changes.
  std::uint64_t _revision = 0;
  brisel::KeptPicture<std::pair<std::uint64_t, QString>> _picture;
  // Over the type while it is cut, for its tooltip; made the first time it is.
  QWidget* _typeTip = nullptr;
  brisel::Tooltip* _typeTooltip = nullptr;
  detail::DelayText* _delay;
  brisel::SelectionBadge* _badge;
  container::WidgetWatcher* _state;
  brisel::ScopeWatcher* _scopes;
};

}  // namespace korvel::screens::proxies
