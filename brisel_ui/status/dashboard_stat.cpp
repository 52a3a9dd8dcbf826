#include "brisel_ui/status/dashboard_stat.h"

#include <QLocale>
#include <QVBoxLayout>
#include <array>
#include <cmath>
#include <cstdlib>

#include "brisel_ui/controls/card.h"

namespace brisel {

namespace {

constexpr std::int64_t kGroupedUpTo = 99'999;

// Rounds to three significant digits.
double threeDigits(double x) {
  if (x == 0) return 0;
  const double scale = std::pow(10.0, 2 - std::floor(std::log10(std::abs(x))));
  return std::round(x * scale) / scale;
}

}  // namespace

QString formatCount(std::int64_t value) {
  if (value <= kGroupedUpTo) return QLocale(QLocale::English, QLocale::UnitedStates).toString(qlonglong(value));
  return formatCompactCount(value);
}

QString formatCompactCount(std::int64_t value) {
  // Below a thousand (and below zero) there is nothing to shorten.
  if (value < 1000) return QLocale::c().toString(qlonglong(value));
  struct Unit {
    double size;
    char suffix;
  };
  constexpr std::array<Unit, 4> units{{{1e3, 'K'}, {1e6, 'M'}, {1e9, 'B'}, {1e12, 'T'}}};
  std::size_t i = 0;
  while (i + 1 < units.size() && double(value) >= units[i + 1].size) ++i;
  double shown = threeDigits(double(value) / units[i].size);
  // 999 999 rounds up to the next unit.
  if (shown >= 1000 && i + 1 < units.size()) shown = threeDigits(double(value) / units[++i].size);
  return QLocale::c().toString(shown, 'g', shown >= 1000 ? 15 : 3) + QLatin1Char(units[i].suffix);
}

DashboardCount::DashboardCount(std::int64_t value, QWidget* parent)
    : QWidget(parent), _value(value), _text(new StyledText(formatCount(value), this)) {
  // Tabular figures would keep the width steady while counting; Qt 6.4 cannot ask the font
  // for them, so the font's own figures stand.
  _text->setAppStyle(AppTextStyle::title2, true);
  _text->setMaxLines(2);
  _text->setAlignment(Qt::AlignHCenter);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DashboardCount::setValue(std::int64_t value) {
  if (value == _value) return;
  _value = value;
  _text->setText(formatCount(value));
  updateGeometry();
}

QString DashboardCount::text() const { return _text->text(); }

QSize DashboardCount::sizeHint() const { return _text->sizeHint(); }

void DashboardCount::resizeEvent(QResizeEvent*) { _text->setGeometry(rect()); }

DashboardStat::DashboardStat(const QString& label, QWidget* top, bool opensAtStart, QWidget* parent)
    : PressSurface(parent), _top(top), _label(new StyledText(label)), _opensAtStart(opensAtStart) {
  setColor(Color());
  setPressLook(PressLook::ink);
  setSide(std::nullopt);
  setPadding(QMarginsF(0, 10, 0, 10));
  _label->setAppStyle(AppTextStyle::caption1);
  _label->setMaxLines(2);
  _label->setAlignment(Qt::AlignHCenter);
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addStretch();
  if (top) layout->addWidget(top, 0, Qt::AlignHCenter);
  layout->addWidget(_label);
  layout->addStretch();
  setChild(column);
  setAccessibleName(label);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setOnPressed([this] {
    if (_openSheet) _openSheet(_opensAtStart ? 0.0 : kNewestOffset);
  });
  refreshFromScopes();
}

void DashboardStat::refreshFromScopes() {
  if (_label) _label->setColor(colorScheme().onSurfaceVariant);
}

}  // namespace brisel
