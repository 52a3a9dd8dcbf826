#pragma once

// The count and the pressable cell of the dashboard's connection statistics card.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <limits>

#include "brisel_ui/controls/press_surface.h"

namespace brisel {

class StyledText;

// Digits grouped by thousands up to 99 999 ("12,345"), the English compact form above it
// ("123K", "1.23M").
QString formatCount(std::int64_t value);
// The English compact form at any size: "999", "1.23K", "100K", "1.2M".
QString formatCompactCount(std::int64_t value);

// A live number of the card: title2, emphasized, at most two lines.
class DashboardCount : public QWidget {
 public:
  explicit DashboardCount(std::int64_t value = 0, QWidget* parent = nullptr);
  void setValue(std::int64_t value);
  std::int64_t value() const { return _value; }
  QString text() const;

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::int64_t _value;
  StyledText* _text;
};

// One cell of the card: `top` above the feed's label, the two centred 2 px apart, on a
// transparent ink press surface padded 10 above and below. Pressing it opens the feed's sheet
// at its start (connections) or at its newest end (requests, DNS), without waiting for it.
// Cells in a row share its width equally.
class DashboardStat : public PressSurface {
 public:
  static constexpr double kNewestOffset = std::numeric_limits<double>::max();

  // Takes `top` over.
  DashboardStat(const QString& label, QWidget* top, bool opensAtStart, QWidget* parent = nullptr);
  void setOnOpenSheet(std::function<void(double initialOffset)> open) { _openSheet = std::move(open); }
  QWidget* top() const { return _top; }

 protected:
  void refreshFromScopes() override;

 private:
  QWidget* _top;
  StyledText* _label;
  bool _opensAtStart;
  std::function<void(double)> _openSheet;
};

}  // namespace brisel
