#pragma once

// The text size of the look settings: follow the system's, or the application's own scale from
// 80 % to 140 % in steps of 5 %, with a sample of text at the scale chosen.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "korvel_app/models/config.h"
#include "platform/container/container.h"

namespace brisel {
class InfoHeader;
class ScopeWatcher;
class SegmentedControl;
class Slider;
class StyledText;
}  // namespace brisel

namespace korvel::container {
class WidgetWatcher;
}

namespace korvel::screens {

// The platform's own text scale, not the one the application puts in force: the kit root's
// platform factor (the screen's outside a root). Followed through the scale in force, which
// moves with it while the setting follows the system.
double systemTextScaleOf(brisel::ScopeWatcher& watcher);

class EmojiText;

namespace detail {

class ResetButton;
class TextScaleSample;
class TextScalePercentChip;

// The header "Text scaling" (with the reset of a custom scale other than 1), the choice between
// following the system and a scale of its own, and a card with the sample, the percent and the
// slider. Every write goes through the theme settings and drops a drag in progress.
class TextScaleFactorItem final : public QWidget {
 public:
  static constexpr double kMinimum = 0.8;
  static constexpr double kMaximum = 1.4;
  static constexpr int kDivisions = 12;

  explicit TextScaleFactorItem(container::ProviderContainer& container, QWidget* parent = nullptr);

  // "115%": the value times 100, rounded.
  static QString percentText(double value);
  // The drag, else the custom scale, else the clamped system scale.
  double shownValue() const;
  std::optional<double> dragValue() const { return _dragValue; }

  brisel::InfoHeader* header() const { return _header; }
  // Null while the reset is not offered.
  ResetButton* resetButton() const { return _reset; }
  brisel::SegmentedControl* modeControl() const { return _mode; }
  brisel::Slider* slider() const { return _slider; }
  QString chipText() const;
  // The text scale the sample is drawn at.
  double sampleScale() const;
  QWidget* sample() const;

 private:
  void refresh();
  void showValues();
  void updateTextScale(const std::function<models::TextScale(models::TextScale)>& change);

  container::ProviderContainer& _container;
  models::TextScale _setting;
  double _system = 1;
  std::optional<double> _dragValue;
  brisel::InfoHeader* _header;
  ResetButton* _reset = nullptr;
  brisel::SegmentedControl* _mode;
  TextScaleSample* _sample;
  TextScalePercentChip* _chip;
  brisel::Slider* _slider;
  EmojiText* _smallLetter = nullptr;
  EmojiText* _largeLetter = nullptr;
  container::WidgetWatcher* _values;
  brisel::ScopeWatcher* _scopes;
};

}  // namespace detail

}  // namespace korvel::screens
