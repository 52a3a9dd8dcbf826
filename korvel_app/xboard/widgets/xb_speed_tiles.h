#pragma once

// The home screen's speed tiles: download and upload speed of the running core and the latency
// of the line in use, three cards of equal width side by side.

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/icons/glyph.h"
#include "korvel_app/xboard/providers/xb_traffic_adapter.h"
#include "korvel_app/xboard/widgets/xb_components.h"

namespace brisel {
class ScopeWatcher;
}
namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::xboard {

struct XbSpeedText {
  QString value;
  QString unit;
  bool operator==(const XbSpeedText&) const = default;
};

// A speed in bytes per second as kilobits per second below 1000 (whole numbers), else as
// megabits per second: whole from 100 on, with one decimal below. The threshold is tested on
// the exact figure, so 999.99 Kbps reads "1000" Kbps rather than "1.0" Mbps.
XbSpeedText formatSpeedTile(double bytesPerSecond);

namespace detail {

// One tile: the icon on a muted square, the value with its unit, and the title under them.
class SpeedTile : public XbCard {
 public:
  struct Content {
    brisel::GlyphPtr icon;
    brisel::Color colour;
    QString value;
    // Empty: the value stands alone.
    QString unit;
    QString title;
    bool operator==(const Content&) const = default;
  };

  explicit SpeedTile(Content content, QWidget* parent = nullptr);

  const Content& content() const { return _content; }
  void setContent(Content content);

 private:
  class Face;
  Content _content;
  Face* _face;
};

// Download, upload and latency, following the core's traffic samples in `container`.
// `latency` in milliseconds, none while there is no result.
class SpeedTilesDesktop : public QWidget {
 public:
  static constexpr double kGap = 12;

  SpeedTilesDesktop(container::ProviderContainer& container, std::optional<std::int64_t> latency,
                    QWidget* parent = nullptr);

  void setLatency(std::optional<std::int64_t> latency);
  // Download, upload, latency.
  SpeedTile* tile(int index) const { return _tiles[std::size_t(index)]; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _show();
  // The width each tile gets (with its shadow room) inside `width`.
  int _tileWidth(int width) const;
  // The width three tiles `tileWidth` wide (with their shadow rooms) take side by side.
  static int _widthFor(int tileWidth);

  std::optional<std::int64_t> _latency;
  XbSpeeds _speeds;
  brisel::Color _primary;
  brisel::Color _variant;
  std::array<SpeedTile*, 3> _tiles{};
  container::WidgetWatcher* _providers;
  brisel::ScopeWatcher* _theme;
};

}  // namespace detail
}  // namespace korvel::xboard
