#pragma once

#include <QMarginsF>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "brisel_ui/colour/color.h"

namespace brisel {

struct ButtonStyle;
class LiquidGlass;
struct ColorScheme;
class ThemeData;

// The text-button style of an alert action: the default action filled with `primary`, the
// destructive one in red on the base, the others in `onSurface` on the base (`base` is the
// divider colour under glass, else the level colour). Disabled wins over every other state.
ButtonStyle alertActionStyle(const ThemeData& theme, bool isDefault, bool isDestructive, Color base);

// The row of an alert's actions. Two actions whose natural widths each fit in half the width
// (less the 8 px gap) sit side by side, the first at the leading edge; otherwise every action
// is stacked 8 px apart, the first at the bottom below the others in their own order.
class AlertActions : public QWidget {
 public:
  static constexpr double kGap = 8;

  explicit AlertActions(QWidget* parent = nullptr);

  // The actions, in order; the row takes ownership.
  void setActions(std::vector<QWidget*> actions);
  const std::vector<QWidget*>& actions() const { return _actions; }

  // Whether two actions lie side by side at `width`.
  bool sideBySideAt(double width) const;
  // The height the row takes at `width`.
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }
  // The widest action's natural width.
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void layoutActions();

  std::vector<QWidget*> _actions;
};

// The line between sections of a menu: 17 px tall with a 1 px line in `onSurface` at 0.14 in
// its middle.
class Divider : public QWidget {
 public:
  static constexpr int kHeight = 17;
  explicit Divider(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {0, kHeight}; }
  // The colour of the line now.
  Color lineColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  class ScopeWatcher* _watcher;
};

// The kit's alert: a centred rounded card with a title, scrolling content and its actions.
// A `form` alert has a left-aligned headline title and wider margins; `destructive` marks its
// last action as the destructive one instead of the default one. The widget fills the area
// it is given (the overlay) and centres the card in it, 40 px from the sides and 24 from the
// top and bottom at least.
class AlertDialog : public QWidget {
 public:
  explicit AlertDialog(QWidget* parent = nullptr);
  ~AlertDialog() override;

  void setTitle(const QString& title);
  // The content; the dialog takes ownership. Text shows in the subheadline style.
  void setContent(QWidget* content);
  // A plain message as the content.
  void setMessage(const QString& message);
  // The actions, in order, normally text buttons; each is restyled as an alert action. The
  // dialog takes ownership.
  void setActions(std::vector<QWidget*> actions);
  void setContentPadding(std::optional<QMarginsF> padding);
  void setForm(bool form);
  void setDestructive(bool destructive);

  // Which action is emphasized as the default, and which is destructive: the last one, one
  // or the other.
  bool isDefaultAction(std::size_t index) const;
  bool isDestructiveAction(std::size_t index) const;

  // The card, in the widget's coordinates.
  QRectF surfaceRect() const;
  // The card's glass pane while glass is on, else null; it follows the card, not the margin
  // around it.
  LiquidGlass* glassPane() const;
  // The widest the content may be.
  double contentMaxWidth() const;
  AlertActions* actionsRow() const;
  // The action as given, inside its restyling wrapper.
  QWidget* action(std::size_t index) const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Private;
  std::unique_ptr<Private> d;
};

}  // namespace brisel
