#pragma once

// What the kit draws around a text input: the decoration a field is given, the theme defaults
// merged into it, the padding and border each state resolves to, and how a border is drawn.

#include <QFont>
#include <QMarginsF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "brisel_ui/colour/color_scheme.h"
#include "brisel_ui/text/input_decoration_theme.h"

class QPainter;
class QPainterPath;
class QWidget;

namespace brisel {

// Size limits of a decorated part; absent means unbounded.
struct SizeConstraints {
  double minWidth = 0;
  std::optional<double> maxWidth;
  double minHeight = 0;
  std::optional<double> maxHeight;

  friend bool operator==(const SizeConstraints&, const SizeConstraints&) = default;
  static SizeConstraints tight(std::optional<double> width, std::optional<double> height);
};

// The look a text field asks for. Components (prefix and suffix icons) are set on the field
// itself; here only whether they are present counts.
struct InputDecoration {
  std::optional<QString> hintText;
  std::optional<int> hintMaxLines;
  std::optional<QString> errorText;
  std::optional<int> errorMaxLines;
  std::optional<QString> counterText;
  std::optional<Color> counterColor;
  std::optional<QString> prefixText;
  std::optional<QString> suffixText;
  bool hasPrefixIcon = false;
  bool hasSuffixIcon = false;
  std::optional<SizeConstraints> prefixIconConstraints;
  std::optional<SizeConstraints> suffixIconConstraints;
  std::optional<SizeConstraints> constraints;
  std::optional<QMarginsF> contentPadding;
  std::optional<bool> isDense;
  std::optional<bool> isCollapsed;
  std::optional<bool> filled;
  std::optional<Color> fillColor;
  std::optional<Color> hoverColor;
  std::optional<InputBorder> border;
  std::optional<InputBorder> enabledBorder;
  std::optional<InputBorder> disabledBorder;
  std::optional<InputBorder> focusedBorder;
  std::optional<InputBorder> errorBorder;
  std::optional<InputBorder> focusedErrorBorder;
  bool enabled = true;

  friend bool operator==(const InputDecoration&, const InputDecoration&) = default;
};

// The decoration with what it leaves unset taken from the theme; density and collapse are the
// decoration's own (false when unset).
InputDecoration withThemeDefaults(InputDecoration decoration, const InputDecorationThemeData& theme);

// Padding around the input when the decoration sets none.
QMarginsF defaultContentPadding(bool collapsed, bool dense, bool filled, bool appBorder);

struct InputStates {
  bool focused = false;
  bool hovering = false;
};

// The border drawn for a state, with its side coloured by the state.
InputBorder resolveInputBorder(const InputDecoration& decoration, InputStates states, const ColorScheme& scheme);

// Laid-out numbers of a decorator of a given input height: padding of the input row, the
// side extra and the minimum height.
struct InputDecoratorMetrics {
  QMarginsF insets;
  QMarginsF rowPadding;
  double sideExtra = 0;
  double minHeight = 48;
};
// `centred`: the input sits in the middle of the box (the default for the kit's border).
// `densityY` is the theme's vertical visual density (the desktop's compact density is -2).
InputDecoratorMetrics inputDecoratorMetrics(const InputDecoration& decoration, double densityY,
                                            std::optional<bool> centred = {});

// The border between `a` and `b` at t (only between two `AppInputBorder`s; else `b`).
InputBorder lerpInputBorder(const InputBorder& a, const InputBorder& b, double t);
// The fill and the side of a border over `rect`.
void paintInputContainer(QPainter& painter, const QRectF& rect, const InputBorder& border, std::optional<Color> fill,
                         std::optional<Color> hover);

// The decorator of a text input, its child: lays the input out in a row between the prefix
// and suffix icons and texts, over the hint, inside a filled and outlined box with the error
// and counter line below, and paints all of it but the child and the icons. It completes its
// decoration with the input-decoration theme and holds no state: its owner animates the border
// and the fades and hands in where they stand.
class InputDecorator {
 public:
  // Where each part stands, in the decorator's coordinates.
  struct Layout {
    QRectF box;
    QRectF child;
    QRectF prefixIcon;
    QRectF suffixIcon;
    QRectF prefixText;
    QRectF suffixText;
    QRectF below;
    // The hint's lines, from the top of the first.
    QRectF hint;
    double height = 0;
  };
  // Where the owner's animations stand now.
  struct Motion {
    InputBorder border;
    double hint = 1;
    double affix = 0;
    double error = 1;
  };

  InputDecorator(const InputDecoration& decoration, const InputDecorationThemeData& theme);

  // The decoration completed with the theme's defaults.
  const InputDecoration& decoration() const { return _decoration; }

  // The input's font (the hint and the affixes share it) and the line below's font and height.
  QFont baseFont;
  QFont footnoteFont;
  double footnoteLineHeight = 0;
  Qt::Alignment textAlign = Qt::AlignLeading;
  // Centred in the box; by default when the border is the kit's.
  std::optional<bool> textAlignVertical;
  bool isFocused = false;
  bool isHovering = false;
  bool expands = false;
  bool isEmpty = true;
  // The child's height at a row width, and the height of its first line.
  std::function<double(double rowWidth)> childHeight;
  double firstLineHeight = 0;
  QWidget* prefixIcon = nullptr;
  QWidget* suffixIcon = nullptr;
  double densityY = 0;
  std::optional<double> fixedBoxHeight;
  Qt::LayoutDirection direction = Qt::LeftToRight;

  // The border the states ask for.
  InputBorder border(const ColorScheme& scheme) const;
  // The hint as shown at `width`: wrapped, the last line elided when more would follow.
  QStringList hintLines(double width) const;
  Layout layout(double width) const;
  void paint(QPainter& painter, const Layout& layout, const Motion& motion, const ColorScheme& scheme) const;

 private:
  double hintHeightAt(double width) const;
  // Where the error stands in the line below: beside the counter when there is one.
  QRectF errorRectOf(const QRectF& below) const;
  // The error wrapped to its rectangle, at most errorMaxLines (one by default) lines.
  QStringList errorLinesOf(const QRectF& below) const;

  InputDecoration _decoration;
};

// The data of the filled look: no outline at rest, 2 wide primary when focused and error when
// focused with an error; filled in the level inside `enclosing` unless `fillColor` is given.
InputDecorationThemeData filledInputThemeData(const ColorScheme& scheme, double borderRadius,
                                              std::optional<QMarginsF> contentPadding,
                                              std::optional<Color> fillColor,
                                              SurfaceLevel enclosing = SurfaceLevel::page);

}  // namespace brisel
