#pragma once

// The pieces of the About page: the header with the icon, name, version, description and the
// update check; the capsule label; the link badge; the link and contributor rows.

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/icons/glyph.h"
#include "platform/async/clock.h"

namespace brisel {
class ScopeWatcher;
class StyledText;
class TonalButton;
}  // namespace brisel

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens {
class ListItem;
}

namespace korvel::screens::detail {

class DeveloperModeDetector;

// A capsule label: the text in the emphasized caption style, 12 in from the sides and 4 from
// top and bottom, on a fully rounded fill.
class Pill final : public QWidget {
 public:
  Pill(const QString& text, brisel::Color background, brisel::Color foreground, QWidget* parent = nullptr);
  brisel::StyledText* text() const { return _text; }
  void setColors(brisel::Color background, brisel::Color foreground);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  brisel::Color _background;
  brisel::StyledText* _text;
};

// The glyph at the start of a link row: 20 in the muted text colour, centred on a 40 x 40
// tile (corner 16) one surface level in.
class LinkBadge final : public QWidget {
 public:
  explicit LinkBadge(brisel::GlyphPtr glyph, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {40, 40}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  brisel::GlyphPtr _glyph;
  brisel::ScopeWatcher* _watcher;
};

struct AboutHeroOptions {
  // Empty: no version pill.
  QString version;
  // Null: the application's mark drawn in the accent colour.
  QImage icon;
  bool checking = false;
  std::function<void()> onCheckUpdate;
  std::function<void()> onDeveloperMode;
  async::Clock* clock = nullptr;
};

// The page's header, centred: the icon tile (behind the developer-mode gesture), the product
// name, the version and licence pills, the description, and "Check for updates", enabled only
// while no check runs.
class AboutHero final : public QWidget {
 public:
  explicit AboutHero(AboutHeroOptions options, QWidget* parent = nullptr);

  void setChecking(bool checking);
  DeveloperModeDetector* detector() const { return _detector; }
  brisel::TonalButton* checkButton() const { return _check; }
  brisel::StyledText* description() const { return _description; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayout();

  AboutHeroOptions _options;
  DeveloperModeDetector* _detector;
  brisel::StyledText* _name;
  std::vector<Pill*> _pills;
  QWidget* _descriptionBox;
  brisel::StyledText* _description;
  brisel::TonalButton* _check;
  brisel::ScopeWatcher* _watcher;
};

// One outside page the About page links to.
struct AboutLink {
  brisel::GlyphPtr glyph;
  QString label;
  QString url;
};
// The project's source, the core's source on the branch this build runs, and the project's
// channel; the first two on the host and under the owner of the release repository.
std::vector<AboutLink> aboutLinks();
// The address without its scheme, as a row shows it.
QString shownAddress(const QString& url);

// A row of a link: a tap asks "External link" with the address, and only "Go" opens it in
// the browser, and only while the row is still there.
ListItem* aboutLinkRow(container::ProviderContainer& container, const AboutLink& link);

}  // namespace korvel::screens::detail
