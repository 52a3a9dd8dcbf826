#pragma once

// Views that let the user choose a colour: the palette (a swatch grid, a hue/lightness spectrum
// and hue, saturation and brightness sliders over one caller-owned colour) and a field of six
// hexadecimal digits. Every colour they make has 8-bit channels; the grid, the spectrum and the
// hex field make opaque colours, the sliders keep the alpha.

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/motion/change_notifier.h"
#include "platform/base/subscription.h"

class QPainter;

namespace brisel {
class AnimationController;
class ScopeWatcher;
class SegmentedControl;
class Slider;
class TextField;
class WidgetTickerProvider;
}  // namespace brisel

namespace korvel::screens {

namespace detail {
enum class PaletteMode { grid, spectrum, sliders };
}  // namespace detail

// The hexcone models. Hue in degrees 0 … 360; saturation, value and lightness 0 … 1; alpha 0 … 1.
struct HsvColor {
  double alpha = 1;
  double hue = 0;
  double saturation = 0;
  double value = 0;
  static HsvColor fromColor(brisel::Color color);
  // Channels rounded half away from zero to 8 bits.
  brisel::Color toColor() const;
  friend bool operator==(const HsvColor&, const HsvColor&) = default;
};

struct HslColor {
  double alpha = 1;
  double hue = 0;
  double saturation = 0;
  double lightness = 0;
  static HslColor fromColor(brisel::Color color);
  brisel::Color toColor() const;
  friend bool operator==(const HslColor&, const HslColor&) = default;
};

// Edits the colour held by `controller` (owned by the caller, which listens to it): every pick is
// written there at once.
class Palette final : public QWidget {
 public:
  explicit Palette(brisel::ValueNotifier<brisel::Color>& controller, QWidget* parent = nullptr);
  ~Palette() override;

  // Moves to another notifier: the sliders take its colour.
  void setController(brisel::ValueNotifier<brisel::Color>& controller);
  brisel::ValueNotifier<brisel::Color>& controller() const { return *_controller; }

  brisel::SegmentedControl* modeSwitch() const { return _modes; }
  // What a choice of the mode switch does: the new mode's picker, the box resizing to it.
  void setMode(detail::PaletteMode mode);
  detail::PaletteMode mode() const { return detail::PaletteMode(_mode); }
  // The picker of the current mode.
  QWidget* picker() const { return _picker; }
  // The HSV colour the sliders show.
  const HsvColor& hsv() const { return _hsv; }
  // Ends the resizing between modes at once (still pictures).
  void settle();

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void relayout();
  void syncHsv();
  void pick(brisel::Color color);
  void pickHsv(HsvColor hsv);
  int pickerHeightFor(int width) const;

  brisel::ValueNotifier<brisel::Color>* _controller;
  korvel::Subscription _listener;
  int _mode = 0;
  HsvColor _hsv;
  brisel::SegmentedControl* _modes;
  QWidget* _clip;
  QWidget* _picker = nullptr;
  brisel::WidgetTickerProvider* _tickers;
  std::unique_ptr<brisel::AnimationController> _resize;
  korvel::Subscription _resizeListener;
  double _fromHeight = -1;
};

// Six hexadecimal digits after "#": reports each edit that leaves exactly six digits as an opaque
// colour; fewer are ignored.
class HexColorField final : public QWidget {
 public:
  HexColorField(brisel::Color color, std::function<void(brisel::Color)> onChanged, QWidget* parent = nullptr);

  // Shows another colour unless the text already reads as it (typing is not disturbed).
  void setColor(brisel::Color color);
  brisel::TextField* field() const { return _field; }
  QString text() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refreshTheme();

  brisel::TextField* _field;
  QString _lastText;
  std::function<void(brisel::Color)> _onChanged;
  QObject* _theme;
  brisel::ScopeWatcher* _watcher;
};

// Fills `rect` as a card one surface level deeper than the one the watcher reads, rounded by
// `radius`.
void paintNestedCard(QPainter& painter, const QRectF& rect, double radius, brisel::ScopeWatcher& watcher);

// Whether dark marks read better on `color` than light ones: (L + 0.05)² > 0.15 for its
// relative luminance L.
bool isLightColor(brisel::Color color);

namespace detail {

// "FF8000": red, green and blue, no alpha.
QString toHex(brisel::Color color);
// The opaque colour of exactly six hexadecimal digits, else none.
std::optional<brisel::Color> parseHex(const QString& text);

// Keeps hexadecimal digits only, at most six, in upper case.
QString filterHexText(const QString& text);

// Takes every press at once and follows the drag from its first movement, with no threshold,
// ahead of any enclosing scroll view; reports positions clamped into the area.
class PickArea : public QWidget {
 public:
  using OnPick = std::function<void(QPointF position, QSizeF size)>;
  explicit PickArea(OnPick onPick, QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // The painting under the area.
  virtual void paintArea(QPainter& painter) = 0;
  void paintEvent(QPaintEvent* event) override;

 private:
  void pickAt(QPointF position);
  OnPick _onPick;
  bool _tracking = false;
};

// A pick area showing one colour, 1.2 times as wide as it is tall, that reports picked colours.
class ColorPickArea : public PickArea {
 public:
  void setColor(brisel::Color color);
  brisel::Color color() const { return _color; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  ColorPickArea(OnPick onPick, brisel::Color color, std::function<void(brisel::Color)> onChanged, QWidget* parent);
  void report(brisel::Color color) const;

 private:
  brisel::Color _color;
  std::function<void(brisel::Color)> _onChanged;
};

// Ten rows of twelve colours: greys from white to black, then nine tones of twelve hues.
class ColorGrid final : public ColorPickArea {
 public:
  static constexpr int kColumns = 12;
  using Rows = std::array<std::array<brisel::Color, kColumns>, 10>;
  static const Rows& rows();

  ColorGrid(brisel::Color color, std::function<void(brisel::Color)> onChanged, QWidget* parent = nullptr);

  // The cell of a pick at `position` in an area of `size`.
  static std::pair<int, int> cellAt(QPointF position, QSizeF size);
  // The cell outlined for `selected`: the last one of that colour, none when no cell has it.
  static std::optional<std::pair<int, int>> selectedCell(const Rows& rows, brisel::Color selected);
  // The outline's colour for `selected`.
  static brisel::Color outlineColor(brisel::Color selected);

 protected:
  void paintArea(QPainter& painter) override;
};

// Hue across, lightness down (white at the top, black at the bottom), at full saturation.
class Spectrum final : public ColorPickArea {
 public:
  static const std::array<brisel::Color, 7>& hues();

  Spectrum(brisel::Color color, std::function<void(brisel::Color)> onChanged, QWidget* parent = nullptr);

  // The thumb's relative position for `color`: where it was picked, or its hue and lightness.
  QPointF positionFor(brisel::Color color) const;
  QPointF thumbPosition() const { return positionFor(color()); }
  // The colour of a pick at a relative position.
  static brisel::Color colorAt(QPointF relative);

 protected:
  void paintArea(QPainter& painter) override;

 private:
  void handlePicked(QPointF position, QSizeF size);

  struct LastPick {
    brisel::Color color;
    QPointF position;
  };
  std::optional<LastPick> _lastPick;
};

// A slider over a gradient of colours with a round thumb of `thumbColor`.
class GradientSlider final : public QWidget {
 public:
  struct Fields {
    double value = 0;
    double max = 1;
    brisel::Color thumbColor;
    std::vector<brisel::Color> colors;
    std::function<void(double)> onChanged;
  };
  explicit GradientSlider(Fields fields, QWidget* parent = nullptr);
  void setFields(Fields fields);
  brisel::Slider* slider() const { return _slider; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  Fields _fields;
  brisel::Slider* _slider;
  brisel::ScopeWatcher* _watcher;
};

// A label and a value text above a slider.
class LabeledSlider final : public QWidget {
 public:
  LabeledSlider(QString label, QString valueText, GradientSlider* slider, QWidget* parent = nullptr);
  void setValueText(const QString& text);
  const QString& label() const { return _label; }
  const QString& valueText() const { return _valueText; }
  GradientSlider* slider() const { return _slider; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  double labelHeight() const;
  QString _label;
  QString _valueText;
  GradientSlider* _slider;
  brisel::ScopeWatcher* _watcher;
};

// Hue, saturation and brightness, each on its own slider, on a panel one surface level deeper.
class HsvSliders final : public QWidget {
 public:
  static const std::array<brisel::Color, 7>& hues();

  HsvSliders(HsvColor hsv, std::function<void(HsvColor)> onChanged, QWidget* parent = nullptr);
  void setHsv(HsvColor hsv);
  const HsvColor& hsv() const { return _hsv; }
  // Hue, saturation, brightness.
  const std::array<LabeledSlider*, 3>& sliders() const { return _sliders; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  HsvColor _hsv;
  std::function<void(HsvColor)> _onChanged;
  std::array<LabeledSlider*, 3> _sliders{};
  QObject* _surfaceScope;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace detail
}  // namespace korvel::screens
