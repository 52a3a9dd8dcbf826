#pragma once

// The panel's small kit: its card and the label above a group of cards, and the text style
// its painted components share. Colours come from XbTokens.

#include <QMarginsF>
#include <QWidget>
#include <optional>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/theme/text_style.h"

namespace brisel {
class Measure;
class ScopeWatcher;
class ThemeData;
}  // namespace brisel

namespace korvel::xboard {

struct XbTokens;

// A text style of `fontSize` (scaled by the text scale in force, when there is one) and
// `weight`, lines 1.35 times its size unless `lineHeight` gives another factor.
brisel::TextStyle xbTextStyle(const brisel::ThemeData& theme, const brisel::Measure* measure, double fontSize,
                              int weight, brisel::Color color, double lineHeight = 1.35);

// The panel's card: the child with `inset` around it on the card colour, outlined in the border
// colour, over the card shadow. The widget keeps a margin below and beside the box for the
// shadow to show in (`shadowRoom`).
class XbCard : public QWidget {
 public:
  struct Props {
    QMarginsF inset{16, 16, 16, 16};
    double radius = 16;
  };

  XbCard(QWidget* child, Props props, QWidget* parent = nullptr);

  QWidget* child() const { return _child; }
  // The card's box within the widget.
  QRectF box() const;
  static QMarginsF shadowRoom();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QMarginsF outerMargins() const;

  QWidget* _child;
  Props _props;
  const XbTokens* _tokens = nullptr;
  brisel::ScopeWatcher* _watcher;
};

// The small label that names the group of cards below it, on one line.
class XbGroupLabel : public QWidget {
 public:
  explicit XbGroupLabel(QString text, QWidget* parent = nullptr);

  const QString& text() const { return _text; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  QString _text;
  brisel::TextStyle _style;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace korvel::xboard
