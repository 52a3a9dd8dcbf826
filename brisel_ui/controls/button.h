#pragma once

// Tonal buttons: the theme for rows of tonal icon and filled buttons (toolbars, button
// groups), the pill-shaped tonal button, and the tonal button group with its sliding hover
// mark.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "brisel_ui/glass/liquid_glass_style.h"
#include "brisel_ui/controls/common_button.h"
#include "platform/records/enums.h"

namespace brisel {

class ElasticPress;
class PressedGlass;
class Spring;
namespace detail {
class GooPaneLink;
}
class TickerProvider;
class WidgetTickerProvider;

// Sizes of tonal buttons: the side of a square icon button and the height of a filled one,
// and the icon size.
KORVEL_ENUM(TonalButtonSize, bar, docked, section, compact)
double tonalExtentOf(TonalButtonSize size);
double tonalIconSizeOf(TonalButtonSize size);

// Whether the buttons below sit on glass. Readers refresh when the flag changes.
class GlassButtons final : public InheritedValue<GlassButtons, bool> {
 public:
  using InheritedValue::InheritedValue;
};
// False without a scope.
bool glassButtonsOf(ScopeWatcher& watcher);

// The tonal styles for the icon and filled buttons of the host's subtree. `grouped` buttons
// sit on a shared backdrop: transparent, in `onSurface`, the focus ring inside. Follows the
// theme, the surface level and the button theme above.
class TonalButtonTheme final : public QObject {
 public:
  TonalButtonTheme(QWidget* host, bool grouped, bool glass, TonalButtonSize size);

  // The styles for a scheme, a level colour and the flags. Inside a goo surface (`goo`, looked
  // for only when not grouped) the icon buttons become its panes; on glass, buttons get glass
  // panes: the control style in primary while selected (icons) or enabled (filled), the pane
  // style otherwise.
  static ButtonThemeData styles(const ColorScheme& scheme, Color levelColor, bool grouped, bool glass,
                                TonalButtonSize size, const ButtonThemeData& ambient, bool goo = false);

 private:
  void refresh();

  bool _grouped;
  bool _glass;
  TonalButtonSize _size;
  GlassButtons* _glassScope;
  ButtonTheme* _buttons;
  ScopeWatcher* _watcher;
};

// A pill-shaped tonal button in the colour of the level below, with a glyph and a label;
// it swells on press.
class TonalButton final : public StyledButton {
 public:
  // The glyph is drawn solid (fill 1).
  TonalButton(TonalButtonSize size, const QString& label, GlyphPtr glyph = nullptr, QWidget* parent = nullptr);

 protected:
  void refreshFromScopes() override;

 private:
  TonalButtonSize _size;
  ElasticPress* _elastic;
};

// A button that swells and stretches on press instead of showing a press look: its own
// press looks are switched off for every button kind below the host.
class ElasticButton final : public QWidget {
 public:
  explicit ElasticButton(QWidget* parent = nullptr);

  // The button, laid over the whole host; the host takes ownership.
  void setButton(StyledButton* button);
  StyledButton* button() const { return _button; }
  ElasticPress* elasticPress() const { return _elastic; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  StyledButton* _button = nullptr;
  ElasticPress* _elastic = nullptr;
};

class HoverMark;

// The hover mark of a group, for the buttons below. Readers refresh when it is another mark.
class HoverMarkScope final : public InheritedValue<HoverMarkScope, HoverMark*> {
 public:
  using InheritedValue::InheritedValue;
};

// One highlight that slides from button to button under the mouse, in the group's space.
class HoverMark final : public ChangeNotifier {
 public:
  HoverMark(QWidget* group, TickerProvider& tickers);
  ~HoverMark() override;

  void moveTo(QWidget* slot);
  void leave(QWidget* slot);

  QWidget* slot() const { return _slot; }
  double fade() const;
  double slide() const;
  // The slot's rectangle in the group, cut by clipping ancestors, deflated by 2 × 4.
  std::optional<QRectF> targetRect() const;
  // What to paint now; remembered as the last rectangle.
  std::optional<QRectF> currentRect();

 private:
  QWidget* _group;
  std::unique_ptr<Spring> _slide;
  std::unique_ptr<Spring> _fade;
  korvel::Subscription _motion[2];
  QPointer<QWidget> _slot;
  std::optional<QRectF> _fromRect;
  std::optional<QRectF> _lastRect;
};

// Hover wrapper of tonal buttons: the mark of the group above moves to `slot`, or, without a
// group, the nearest elastic press counts a hover.
void hoverSlotEnter(QWidget* slot, bool enabled);
void hoverSlotExit(QWidget* slot);

// A row of tonal buttons on one backdrop: a pane of the goo surface above, else a glass pane
// (below glass buttons) that shows pressed while the primary button holds a press inside the
// group, else a pill in the colour of the level below. With two or more buttons a single hover
// mark slides between them. The whole group swells on press.
class TonalButtonGroup final : public QWidget {
 public:
  TonalButtonGroup(TonalButtonSize size, QWidget* parent = nullptr);
  ~TonalButtonGroup() override;

  // Appends a button; the group takes ownership.
  void addButton(StyledButton* button);
  const std::vector<StyledButton*>& buttons() const { return _buttons; }
  HoverMark* hoverMark() const { return _mark.get(); }
  ElasticPress* elasticPress() const { return _elastic; }
  // The glass backdrop, when the group sits below glass buttons.
  PressedGlass* glass() const { return _glass; }
  // Whether the group is a pane of a goo surface.
  bool onGoo() const { return _goo != nullptr; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void relayout();
  void refreshBackdrop();

  TonalButtonSize _size;
  std::vector<StyledButton*> _buttons;
  WidgetTickerProvider* _tickers;
  std::unique_ptr<HoverMark> _mark;
  HoverMarkScope* _markScope = nullptr;
  korvel::Subscription _markRepaint;
  ScopeWatcher* _watcher;
  Color _fill;
  Color _markColor;
  ElasticPress* _elastic;
  PressedGlass* _glass = nullptr;
  detail::GooPaneLink* _goo = nullptr;
  std::optional<LiquidGlassStyle> _paneStyle;
  // The press that holds the glass pressed, while the primary button is down.
  bool _pointerDown = false;
};

}  // namespace brisel
