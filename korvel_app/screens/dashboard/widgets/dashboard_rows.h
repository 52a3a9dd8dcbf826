#pragma once

// The dashboard's inner pieces: a row whose trailing part is capped, inner blocks, shape badges,
// the switch and the switch row.

#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/text/input_decoration_theme.h"
#include "platform/base/subscription.h"

class QPainterPath;

namespace brisel {
class AnimationController;
class GlyphIcon;
class IconButton;
class PressSurface;
class RoundedPolygon;
class ScopeWatcher;
class WidgetTickerProvider;
class StyledText;
class Switch;
}  // namespace brisel

namespace korvel::screens {

namespace detail {
class SwitchRowTexts;
}  // namespace detail

class DashboardFitText;

// A figure: the value and, after a space, its unit on the value's baseline, centred in the
// height, clipped; the value in its colour, the unit in its own. The owner chooses the look.
class DashboardFigure : public QWidget {
 public:
  QString valueText() const { return _value; }
  QString unitText() const { return _unit; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  DashboardFigure(QString value, QString unit, QWidget* parent);
  // False when both stay as they were.
  bool setTexts(const QString& value, const QString& unit);
  void setLook(QFont valueFont, QFont unitFont, QColor valueColor, QColor unitColor);
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _value;
  QString _unit;
  QFont _valueFont;
  QFont _unitFont;
  QColor _valueColor;
  QColor _unitColor;
};

// Leading takes what is left; trailing at most max(0, width − gap) × fraction, at the end.
class DashboardCappedRow final : public QWidget {
 public:
  DashboardCappedRow(QWidget* leading, QWidget* trailing, double fraction, double gap, QWidget* parent = nullptr);
  // The width the trailing part may take in `width`.
  static double trailingCap(double width, double fraction, double gap);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _leading;
  QWidget* _trailing;
  double _fraction;
  double _gap;
};

// A rounded block inside a card, filled with the block surface colour unless told otherwise;
// pressable when it has a tap action.
class DashboardBlock final : public QWidget {
 public:
  struct Props {
    double radius = 20;
    std::optional<brisel::Color> fill;
    QMarginsF padding{12, 12, 12, 12};
    std::function<void()> onTap;
    QString semanticLabel;
  };

  DashboardBlock(QWidget* child, Props props, QWidget* parent = nullptr);
  brisel::PressSurface* pressSurface() const { return _press; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _refresh();

  QWidget* _child;
  Props _props;
  brisel::PressSurface* _press = nullptr;
  brisel::ScopeWatcher* _watcher;
  QColor _fill;
};

// A rounded polygon of the unit square, scaled to the badge's square and turned about its
// centre, with an optional outline and a child centred on it.
class ShapeBadge final : public QWidget {
 public:
  struct Props {
    const brisel::RoundedPolygon* polygon = nullptr;
    brisel::Color color;
    double size = 40;
    double rotation = 0;
    std::optional<brisel::BorderSide> side;
  };

  ShapeBadge(Props props, QWidget* child = nullptr, QWidget* parent = nullptr);
  void setProps(Props props) {
    _props = props;
    _from.reset();
    update();
  }
  const Props& props() const { return _props; }
  // Shows `from` fading out under the badge's own props fading in, at `t` (0 … 1).
  void setCrossFade(std::optional<Props> from, double t);
  double crossFade() const { return _from ? _fade : 1; }
  // The drawn path of a polygon, made on first request and kept for the process.
  static const QPainterPath& pathOf(const brisel::RoundedPolygon& polygon);
  static std::size_t cachedPathCount();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  Props _props;
  QWidget* _child;
  std::optional<Props> _from;
  double _fade = 1;
};

// The kit's switch centred in a 52 × 32 box.
class DashboardSwitch final : public QWidget {
 public:
  static constexpr QSize kBox{52, 32};

  DashboardSwitch(bool value, std::function<void(bool)> onChanged, const QString& semanticLabel,
                  QWidget* parent = nullptr);
  void setValue(bool value);
  brisel::Switch* kitSwitch() const { return _switch; }
  QSize sizeHint() const override { return kBox; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  brisel::Switch* _switch;
};

struct DashboardSwitchRowStyle {
  int badgeFadeMs = 300;
};
inline constexpr DashboardSwitchRowStyle kDashboardSwitchRowStyle{};

// A block of one row: the badge, the title over an optional subtitle, the switch. The badges
// of off and on cross-fade when the value changes.
class DashboardSwitchRow final : public QWidget {
 public:
  struct Props {
    brisel::GlyphPtr glyph;
    QString title;
    std::optional<QString> subtitle;
    bool value = false;
    std::function<void(bool)> onChanged;
    double badgeSize = 40;
    QMarginsF padding{12, 10, 12, 10};
    double radius = 20;
    std::optional<brisel::Color> fill;
    std::function<void()> onTap;
    bool badge = true;
  };

  explicit DashboardSwitchRow(Props props, QWidget* parent = nullptr);
  ~DashboardSwitchRow() override;
  void setValue(bool value);
  bool value() const { return _props.value; }
  // Changes the subtitle of a row made with one; a row made without one stays without.
  void setSubtitle(const QString& subtitle);
  bool hasSubtitle() const { return _subtitle != nullptr; }
  // The subtitle shown, empty without one.
  QString subtitle() const { return _subtitle ? _props.subtitle.value_or(QString()) : QString(); }
  DashboardSwitch* dashboardSwitch() const { return _switch; }
  ShapeBadge* badge() const { return _badge; }
  DashboardBlock* block() const { return _block; }

  QSize sizeHint() const override;
  // The natural height, with a second title line where the title wraps whole at `width`; a
  // holder that has the room gives it, and the title then takes two lines.
  int heightAt(int width) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _refresh();
  ShapeBadge::Props _badgeOf(bool value) const;
  void _showFade();

  Props _props;
  DashboardBlock* _block;
  ShapeBadge* _badge = nullptr;
  brisel::WidgetTickerProvider* _tickers = nullptr;
  std::unique_ptr<brisel::AnimationController> _badgeFade;
  korvel::Subscription _badgeFadeListener;
  // The value the badge fades from while a fade runs.
  bool _fadingFrom = false;
  brisel::GlyphIcon* _glyph = nullptr;
  DashboardFitText* _subtitle = nullptr;
  detail::SwitchRowTexts* _texts = nullptr;
  DashboardSwitch* _switch;
  brisel::ScopeWatcher* _watcher;
};

// The kit's icon button at 32 × 32 with a shrink-wrapped tap target, the glyph at 18 in the
// secondary colour. A null press callback disables it.
class DashboardIconButton final : public QWidget {
 public:
  static constexpr double kSide = 32;
  static constexpr double kGlyph = 18;

  DashboardIconButton(brisel::GlyphPtr glyph, const QString& tooltip, std::function<void()> onPressed,
                      QWidget* parent = nullptr);
  brisel::IconButton* button() const { return _button; }
  QSize sizeHint() const override { return {int(kSide), int(kSide)}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _refresh();

  brisel::IconButton* _button;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace korvel::screens
