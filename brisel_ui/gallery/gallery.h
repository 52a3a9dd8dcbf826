#pragma once

// The gallery: every kit component as it is built, one page per family.

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace brisel {
class BriselApp;
}

namespace brisel::gallery {

// In the order of the kit's families (core, colour, theme, motion, controls, status, text,
// lists, navigation, routes, overlays, glass, icons), as the bar shows them.
enum class Page {
  focus, colors, crossFade, springs, entries, buttons, surfaces, toggles, cards, loading, empty, chart, dashboard,
  fields, loupe, selection, lists, rows, navigation, dock, navigator, overlays, alerts, banners, sheets, glass, goo, glyphs
};

struct GalleryOptions {
  // The family of every text; the platform's when absent.
  std::optional<QString> fontFamily;
  Page page = Page::springs;
  bool dark = false;
};

// Screenshots pin a family that every test machine has, so that they compare across machines.
inline const QString kScreenshotFontFamily = QStringLiteral("DejaVu Sans");
inline constexpr QSize kGallerySize{820, 640};

// The page that `--page` names (its id, such as "fade" for the cross-fade), if any; all ids in
// page order; and the kit family a page shows.
std::optional<Page> pageNamed(const QString& id);
QStringList pageIds();
QString pageFamily(Page page);

// The gallery as an application root: a bar of pages and a light or dark switch over the
// current page.
std::unique_ptr<BriselApp> makeGallery(const GalleryOptions& options);

// Where the pictures of moving pages are taken: this long after the page was made, on a clock
// that starts at a fixed time and moves only frame by frame, so every run draws the same
// frame. The switcher of the empty page is then 104 ms into its first switch.
inline constexpr int kPictureAfterMs = 2104;

// One page of the gallery, drawn offscreen at `size`: at rest, or for the pages that move,
// at kPictureAfterMs.
QImage renderGalleryPage(Page page, bool dark, QSize size = kGallerySize);

}  // namespace brisel::gallery
