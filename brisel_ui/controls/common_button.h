#pragma once

// The kit's one button machinery: a `ButtonStyle` is a bag of optional values, several of
// them per interaction state; `ButtonThemeData` holds one style per button kind and
// `ButtonTheme` hands it down the tree. Each button resolves every property as its own
// value, else the theme's, else its kind's default, state by state, and draws the result
// with the press surface.

#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/theme/theme_data.h"
#include "brisel_ui/controls/button_background.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/core/scope.h"

class QStaticText;

namespace brisel {
class Tooltip;
}

namespace brisel {

// A value per set of interaction states; empty when the style does not set it, and a set
// one may still yield nothing for some states.
template <class T>
using StateValue = std::function<std::optional<T>(const WidgetStates&)>;

// A condition of an ordered state value: one state, or any.
// A disabled button's label: faded, yet legible (2.5:1) on the light page and on the
// disabled fill.
inline constexpr double kDisabledLabelOpacity = 0.48;

enum class StateCondition { any, hovered, focused, pressed, selected, disabled };
bool satisfies(const WidgetStates& states, StateCondition condition);

// The same value in every state.
template <class T>
StateValue<T> allStates(T value) {
  return [value](const WidgetStates&) { return std::optional<T>(value); };
}
// The value of the first condition the states satisfy; nothing when none does.
template <class T>
StateValue<T> byStates(std::vector<std::pair<StateCondition, T>> entries) {
  return [entries = std::move(entries)](const WidgetStates& states) -> std::optional<T> {
    for (const auto& [condition, value] : entries)
      if (satisfies(states, condition)) return value;
    return std::nullopt;
  };
}


struct ButtonStyle {
  StateValue<Color> foregroundColor;
  StateValue<Color> backgroundColor;
  // Composited over the fill when its alpha is not 0; a hover value turns the hover tint off.
  StateValue<Color> overlayColor;
  std::optional<TextStyle> textStyle;
  StateValue<BorderSide> side;
  std::optional<CornerRadii> shape;
  std::optional<QMarginsF> padding;
  std::optional<QSizeF> minimumSize;
  // An infinite or NaN component leaves that axis free.
  std::optional<QSizeF> fixedSize;
  std::optional<QSizeF> maximumSize;
  std::optional<double> iconSize;
  std::optional<VisualDensity> visualDensity;
  std::optional<TapTargetSize> tapTargetSize;
  ButtonBackground backgroundBuilder;
  std::optional<PressLook> pressLook;
  std::optional<bool> ringStandsOff;

  // This style's values where present, else `other`'s; field by field, no deep merge.
  ButtonStyle merge(const std::optional<ButtonStyle>& other) const;
};

// What `buttonStyleFrom` takes; the colour pairs become disabled-then-any state values.
struct ButtonStyleOptions {
  std::optional<Color> foregroundColor;
  std::optional<Color> disabledForegroundColor;
  std::optional<Color> backgroundColor;
  std::optional<Color> disabledBackgroundColor;
  ButtonBackground backgroundBuilder;
  std::optional<QSizeF> fixedSize;
  std::optional<double> iconSize;
  std::optional<QSizeF> minimumSize;
  std::optional<QMarginsF> padding;
  std::optional<PressLook> pressLook;
  std::optional<bool> ringStandsOff;
  std::optional<TapTargetSize> tapTargetSize;
  std::optional<TextStyle> textStyle;
  std::optional<VisualDensity> visualDensity;
};
ButtonStyle buttonStyleFrom(const ButtonStyleOptions& options);

// What a visual density makes of a button's padding and minimum size: 4 px a step; a positive
// horizontal step widens each side, a vertical one moves top and bottom either way, never
// below 0; the minimum grows or shrinks by the steps within [0, maximum].
QMarginsF densityAdjustedPadding(const QMarginsF& padding, const VisualDensity& density);
QSizeF densityAdjustedMinimum(const QSizeF& minimum, const VisualDensity& density,
                              const QSizeF& maximum = QSizeF(qInf(), qInf()));

struct ButtonThemeData {
  std::optional<ButtonStyle> icon;
  std::optional<ButtonStyle> text;
  std::optional<ButtonStyle> filled;
  std::optional<ButtonStyle> outlined;

  struct Changes {
    std::optional<ButtonStyle> filled;
    std::optional<ButtonStyle> icon;
    std::optional<ButtonStyle> text;
  };
  // Each given style replaces its slot; `outlined` is always kept.
  ButtonThemeData copyWith(const Changes& changes) const;
  // Per slot, this slot merged over the other's when present, else the other's.
  ButtonThemeData merge(const ButtonThemeData& other) const;
};
using ButtonThemeDataPtr = std::shared_ptr<const ButtonThemeData>;

// The button theme of a subtree. Readers refresh when it is given another object.
class ButtonTheme final : public InheritedValue<ButtonTheme, ButtonThemeDataPtr> {
 public:
  using InheritedValue::InheritedValue;
  // The nearest data, followed; all slots empty without a scope.
  static ButtonThemeData of(ScopeWatcher& watcher);
};

// A button theme for a subtree made of `data` over the theme above the host: own values win
// field by field, the ambient theme fills the gaps. Follows the theme above.
class MergedButtonTheme final : public QObject {
 public:
  MergedButtonTheme(QWidget* host, ButtonThemeData data);
  const ButtonThemeData& data() const { return _data; }

 private:
  void refresh();

  ButtonThemeData _data;
  ButtonTheme* _scope;
  ScopeWatcher* _watcher;
};

// Icon buttons of a compact size: horizontal padding 4, icons 20 × the damped text scale,
// density (−2, −2), shrink-wrapped tap target.
MergedButtonTheme* makeMinIconButtonTheme(QWidget* host);
// Filled buttons of a compact size: horizontal padding 8, density (−2, −2), shrink-wrapped.
MergedButtonTheme* makeMinFilledButtonTheme(QWidget* host);

// Draws an icon of `size` centred in the rect, in a colour.
using ButtonIcon = std::function<void(QPainter& painter, const QRectF& rect, Color color)>;
// A kit glyph as a button icon, at `fill` (0 … 1).
ButtonIcon glyphButtonIcon(GlyphPtr glyph, double fill = 0);

enum class ButtonKind { icon, text, filled, outlined };

// A kit button: text, filled, outlined or icon. Labels use the subheadline style,
// emphasized; the accessible name is the label (or the tooltip of an icon button).
class StyledButton : public PressSurface {
 public:
  StyledButton(ButtonKind kind, QWidget* parent = nullptr);
  ~StyledButton() override;

  ButtonKind kind() const { return _kind; }
  void setStyle(std::optional<ButtonStyle> style);
  void setText(const QString& text);
  const QString& text() const { return _text; }
  void setIcon(ButtonIcon icon);
  // Icon buttons: the icon while selected, when given.
  void setSelectedIcon(ButtonIcon icon);
  void setSelected(bool selected);
  void setOnPressed(std::function<void()> onPressed);
  void setTooltip(const QString& tooltip);
  // Icon buttons: the filled variant.
  void setFilled(bool filled);
  void setIconSize(std::optional<double> size);
  void setPadding(std::optional<QMarginsF> padding);

  const WidgetStatesController& statesController() const { return _states; }

  // What the button resolved for its current states, for tests and the gallery.
  struct Resolved {
    std::optional<Color> foreground;
    Color background;
    std::optional<BorderSide> side;
    CornerRadii shape;
    QMarginsF padding;
    BoxConstraints constraints;
    QSizeF tapTarget;
    std::optional<double> iconSize;
    TextStyle textStyle;
    PressLook pressLook = PressLook::tint;
    bool ringStandsOff = false;
    bool hoverTint = true;
    double iconGap = 8;
  };
  const Resolved& resolved() const { return _resolved; }

  // The default style of a kind for a theme and a text scale.
  static ButtonStyle defaultStyle(ButtonKind kind, const ThemeData& theme, double textScale, bool hasIcon,
                                  bool filled);
  // The scaled padding: one-, two- or three-times insets by the factor.
  static QMarginsF scaledPadding(const QMarginsF& one, const QMarginsF& two, const QMarginsF& three, double f);

 protected:
  void paintContent(QPainter& painter, const QRectF& contentRect, const ContentStyle& style) override;
  QSizeF contentSize(const BoxConstraints& constraints) const override;
  void refreshFromScopes() override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void resolve();
  const ButtonIcon& shownIcon() const;

  ButtonKind _kind;
  std::optional<ButtonStyle> _own;
  std::optional<ButtonStyle> _themeStyle;
  ButtonStyle _default;
  QString _text;
  QString _tooltip;
  Tooltip* _bubble = nullptr;
  ButtonIcon _icon;
  ButtonIcon _selectedIcon;
  bool _filled = false;
  bool _selected = false;
  std::optional<double> _ownIconSize;
  std::optional<QMarginsF> _ownPadding;
  ThemeDataPtr _theme;
  double _textScale = 1;
  WidgetStatesController _states;
  korvel::Subscription _statesListener;
  Resolved _resolved;
  ButtonBackground _background;
  bool _resolving = false;
  // The label laid out once per text and font, and the content's natural size.
  mutable std::optional<QSizeF> _naturalSize;
  std::unique_ptr<QStaticText> _label;
};

class TextButton final : public StyledButton {
 public:
  explicit TextButton(const QString& text = {}, QWidget* parent = nullptr);
};

class FilledButton final : public StyledButton {
 public:
  explicit FilledButton(const QString& text = {}, QWidget* parent = nullptr);
};

class OutlinedButton final : public StyledButton {
 public:
  explicit OutlinedButton(const QString& text = {}, QWidget* parent = nullptr);
};

class IconButton final : public StyledButton {
 public:
  explicit IconButton(ButtonIcon icon = {}, QWidget* parent = nullptr);
};

}  // namespace brisel
