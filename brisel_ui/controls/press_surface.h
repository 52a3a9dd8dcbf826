#pragma once

#include <QAccessibleWidget>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/controls/card_surface.h"
#include "brisel_ui/core/widget_states.h"

namespace brisel {

class PressSparkles;
class ScopeWatcher;

// The side of the keyboard focus ring: 2 px in the scheme's primary colour, inside the
// outline, or outside it with a 1 px gap when it stands off.
BorderSide focusBorderSide(const ColorScheme& scheme, bool standsOff = false);

// The kit's pressable surface: buttons, cards, chips and pressable rows are drawn by one. A
// press arms at once, or after 150 ms inside a scroll area that can scroll, so that a
// drag of the list never flashes the rows it starts on; a release is a tap, a drag beyond
// the slop cancels. It tracks hover and focus (the focus ring shows only while focus moved by
// keyboard), answers Enter, Space and assistive technology, and keeps an optional states
// controller in step. Colour changes fade from what is on screen.
//
// The content is either a child widget, laid out inside the padding, or what a subclass
// paints in `paintContent`.
class PressSurface : public QWidget {
 public:
  static constexpr std::chrono::milliseconds kShowPressDelay{150};

  // What the content is drawn with: the foreground as the palette transition shows it now.
  struct ContentStyle {
    std::optional<Color> foreground;
    std::optional<double> iconSize;
    std::optional<TextStyle> textStyle;
    friend bool operator==(const ContentStyle&, const ContentStyle&) = default;
  };

  explicit PressSurface(QWidget* parent = nullptr);
  ~PressSurface() override;

  // Fill; transparent when none.
  void setColor(std::optional<Color> color);
  // A rounded superellipse with these corners.
  void setShape(const CornerRadii& shape);
  const CornerRadii& shape() const;
  void setPressLook(PressLook look);
  PressLook pressLook() const;
  // The border shown while no focus ring shows.
  void setSide(std::optional<BorderSide> side);
  // Replaces the primary colour of the focus ring.
  void setFocusRingColor(std::optional<Color> color);
  void setRingStandsOff(bool standsOff);
  void setForegroundColor(std::optional<Color> color);
  // The ink and sparkle colour; the foreground, then `onSurface`, when none. Drawn at 0.1.
  void setOverlayColor(std::optional<Color> color);
  void setIconSize(std::optional<double> size);
  void setTextStyle(std::optional<TextStyle> style);
  void setPadding(const QMarginsF& padding);
  void setSizeConstraints(const BoxConstraints& constraints);
  // The tap target: the surface is centred in a box at least this large, all of it hittable.
  void setMinSize(QSizeF size);
  // Null disables the surface.
  void setOnPressed(std::function<void()> onPressed);
  // Disables the surface although it has an action.
  void setInert(bool inert);
  void setSelected(bool selected);
  // Not owned; kept in step with pressed, focused, hovered (when tracked) and disabled.
  void setStatesController(WidgetStatesController* controller);
  void setTracksHover(bool tracks);
  // The `onSurface` hover highlight at 0.04 (never with the look `none`).
  void setHoverHighlight(bool on);
  // Raw keys of the surface, before its own; true when used.
  void setOnKeyEvent(std::function<bool(QKeyEvent*)> handler);
  void setTightChild(bool tight);
  void setClipChild(bool clip);
  // The content widget; the surface takes ownership.
  void setChild(QWidget* child);
  QWidget* child() const;

  // An action, and not inert.
  bool isActive() const;
  // The press value, 0 released … 1 pressed.
  double pressValue() const;
  bool isShowPressPending() const;
  bool isHovered() const;
  bool focusRingShown() const;
  // Where the surface is painted, in the widget's coordinates.
  QRectF surfaceRect() const;
  // The fill and side as the palette transition shows them now, before hover and press.
  Color shownFill() const;
  std::optional<BorderSide> shownSide() const;
  // The hover colour and the ink colour (at alpha 0.1) in force.
  Color hoverColor() const;
  Color pressColor() const;
  const PressSparkles& sparkles() const;
  // The bytes of the still picture it keeps of its fill, side and keyed content.
  qsizetype keptPictureBytes() const;

  // Draws hover, press and the keyboard focus ring as if they were real, on top of the real
  // ones: galleries and screenshots show controls in every state this way.
  void setShownStates(const WidgetStates& states);

  // Keyboard and assistive-technology activation: a full press flash, then the action.
  void activate();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  // The content a subclass paints inside `contentRect`.
  virtual void paintContent(QPainter& painter, const QRectF& contentRect, const ContentStyle& style);
  // The size the painted content wants under `constraints`.
  virtual QSizeF contentSize(const BoxConstraints& constraints) const;
  // For painted content that changes only when the subclass says so: a key that changes with
  // everything `paintContent` shows besides the content style. While the surface is still, its
  // content is then kept in the picture of its fill, one blit per paint. None (the default)
  // paints the content at every paint.
  virtual std::optional<std::uint64_t> stillContentKey() const { return std::nullopt; }
  // Lays out again after the painted content changed its size.
  void contentChanged();
  // The theme's scheme, followed.
  const ColorScheme& colorScheme() const;
  ScopeWatcher& scopeWatcher() const;
  // Called when the scopes a subclass reads through `scopeWatcher` changed; refresh there.
  virtual void refreshFromScopes() {}

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Private;
  std::unique_ptr<Private> d;
};

// Offers the surface's action to assistive technology while it is active. A surface that
// paints parts of its own that act can extend it with their interfaces.
class AccessiblePressSurface : public QAccessibleWidget {
 public:
  explicit AccessiblePressSurface(PressSurface* surface);

  QAccessible::State state() const override;
  QStringList actionNames() const override;
  void doAction(const QString& name) override;

 protected:
  PressSurface* surface() const;
};

}  // namespace brisel
