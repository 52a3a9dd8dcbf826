#include "brisel_ui/theme/text_style.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "brisel_ui/theme/theme_data.h"

namespace brisel {

std::optional<double> TextStyle::lineHeight() const {
  if (!height) return std::nullopt;
  return *height * fontSize;
}

namespace {

using FontKey = std::tuple<QStringList, int, int, double>;

// The fonts the styles became, held and shared. A font made anew for each paint found its faces
// in Qt's font cache only while the cache had room: once its sweep took the faces no font held,
// each repaint opened them again, and the new faces set the sweep's timer going again. Held here,
// they stay resolved. Only on the GUI thread, where the cache is the application's; emptied when
// the application font or the font database changes, since each font starts from the
// application's, and before the application goes.
struct SharedFont {
  QFont font;
  bool resolved = false;
};

struct SharedFonts {
  std::map<FontKey, SharedFont> fonts;
  QPointer<QGuiApplication> app;
  // What the held fonts started from.
  std::optional<QFont> applicationFont;
  // The weights of each family asked for, as the font database has them (none for a family it
  // lacks). Asking the database costs a fontconfig substitution per family, and every new size
  // of a style asked again before the first frame.
  std::map<QString, std::vector<int>> familyWeights;
};

// Enough for every style on screen; a run of sizes past it (a font size animated) starts over.
constexpr std::size_t kSharedFontsLimit = 256;

SharedFonts& sharedFonts() {
  static SharedFonts shared;
  return shared;
}

void forgetSharedFonts() {
  sharedFonts().fonts.clear();
  sharedFonts().applicationFont.reset();
  sharedFonts().familyWeights.clear();
}

// Null off the GUI thread.
std::map<FontKey, SharedFont>* guiThreadFonts() {
  QGuiApplication* const app = qGuiApp;
  if (!app || QThread::currentThread() != app->thread()) return nullptr;
  SharedFonts& shared = sharedFonts();
  if (shared.app != app) {
    shared.fonts.clear();
    shared.app = app;
    QObject::connect(app, &QGuiApplication::fontDatabaseChanged, app, forgetSharedFonts);
    qAddPostRoutine(forgetSharedFonts);
  }
  if (const QFont current = QGuiApplication::font(); !shared.applicationFont || !current.isCopyOf(*shared.applicationFont)) {
    shared.fonts.clear();
    shared.applicationFont = current;
  }
  return &shared.fonts;
}

// The distinct weights of a family's faces, none where the system lacks it.
std::vector<int> familyWeights(const QString& family) {
  std::vector<int> weights;
  if (!QFontDatabase::hasFamily(family)) return weights;
  for (const QString& style : QFontDatabase::styles(family)) weights.push_back(QFontDatabase::weight(family, style));
  std::sort(weights.begin(), weights.end());
  weights.erase(std::unique(weights.begin(), weights.end()), weights.end());
  return weights;
}

// The weight a face list draws in one weight across its faces. A weight between two that a face
// has falls to a different side in each face: a semi-bold label drew its Latin letters from one
// face's bold and its Han from another's regular. So a weight that not every installed face of
// the list has becomes the nearest one they all have (the heavier on a tie). The faces the list
// names but the system lacks do not count, nor a face of one weight (an emoji face, a Han face
// with no bold), which is drawn emboldened from the bold on.
// `known` keeps the families' weights read on the GUI thread (null elsewhere).
int drawnWeight(const QStringList& families, int weight, std::map<QString, std::vector<int>>* known) {
  std::vector<int> common;
  bool first = true;
  for (const QString& family : families) {
    auto found = known ? known->find(family) : std::map<QString, std::vector<int>>::iterator{};
    if (known && found == known->end()) found = known->emplace(family, familyWeights(family)).first;
    const std::vector<int> weights = known ? found->second : familyWeights(family);
    if (weights.size() < 2) continue;
    if (first) {
      common = weights;
      first = false;
      continue;
    }
    std::vector<int> both;
    std::set_intersection(common.begin(), common.end(), weights.begin(), weights.end(), std::back_inserter(both));
    common = std::move(both);
  }
  if (common.empty() || std::binary_search(common.begin(), common.end(), weight)) return weight;
  int best = common.front();
  for (const int candidate : common) {
    const int distance = std::abs(candidate - weight);
    const int bestDistance = std::abs(best - weight);
    if (distance < bestDistance || (distance == bestDistance && candidate > best)) best = candidate;
  }
  return best;
}

}  // namespace

QFont TextStyle::toFont() const {
  QStringList families;
  if (!fontFamily.isEmpty()) families << fontFamily;
  families << fontFamilyFallback;
  FontKey key{std::move(families), std::max(1, int(std::lround(fontSize))), std::clamp(fontWeight, 1, 1000),
              letterSpacing};
  std::map<FontKey, SharedFont>* const shared = guiThreadFonts();
  if (shared) {
    if (const auto found = shared->find(key); found != shared->end()) {
      SharedFont& held = found->second;
      // Asked for again, so in use: resolved here, its faces are held from now on, not only by
      // the paints' own copies. Not on the first asking, which may be before any text needs it.
      if (!held.resolved) {
        QFontMetricsF(held.font).ascent();
        held.resolved = true;
      }
      return held.font;
    }
  }
  QFont font;
  const auto& [fontFamilies, pixelSize, weight, spacing] = key;
  if (!fontFamilies.isEmpty()) font.setFamilies(fontFamilies);
  font.setPixelSize(pixelSize);
  font.setWeight(QFont::Weight(drawnWeight(fontFamilies, weight, shared ? &sharedFonts().familyWeights : nullptr)));
  font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  if (!shared) return font;
  if (shared->size() >= kSharedFontsLimit) shared->clear();
  shared->emplace(std::move(key), SharedFont{.font = font});
  return font;
}

AppTextStyleMetrics appTextStyleMetrics(AppTextStyle style) {
  switch (style) {
    case AppTextStyle::display: return {40, 44, 400, 700};
    case AppTextStyle::largeTitle: return {34, 41, 400, 700};
    case AppTextStyle::title1: return {28, 34, 400, 700};
    case AppTextStyle::pageTitle: return {24, 30, 600, 700};
    case AppTextStyle::title2: return {22, 28, 400, 700};
    case AppTextStyle::title3: return {20, 25, 400, 600};
    case AppTextStyle::headline: return {17, 22, 600, 600};
    case AppTextStyle::body: return {17, 22, 400, 600};
    case AppTextStyle::callout: return {16, 21, 400, 600};
    case AppTextStyle::subheadline: return {15, 20, 400, 600};
    case AppTextStyle::footnote: return {13, 18, 400, 600};
    case AppTextStyle::caption1: return {12, 16, 400, 600};
    case AppTextStyle::caption2: return {11, 13, 400, 600};
  }
  return {17, 22, 400, 600};
}

TextStyle applyAppTextStyle(AppTextStyle style, const TextStyle& base, bool emphasized) {
  const AppTextStyleMetrics m = appTextStyleMetrics(style);
  TextStyle out = base;
  out.fontSize = m.fontSize;
  out.height = m.lineHeight / m.fontSize;
  out.fontWeight = emphasized ? m.emphasizedWeight : m.weight;
  out.letterSpacing = 0;
  return out;
}

TextStyle resolveAppTextStyle(AppTextStyle style, const ThemeData& theme, bool emphasized) {
  const bool display = appTextStyleMetrics(style).fontSize >= appTextStyleMetrics(AppTextStyle::title3).fontSize;
  return applyAppTextStyle(style, display ? theme.displayTextStyle() : theme.bodyTextStyle(), emphasized);
}

TextStyle textStyleForSize(const ThemeData& theme, int fontWeight, double lineHeight, double fontSize) {
  const bool display = !(fontSize < appTextStyleMetrics(AppTextStyle::title3).fontSize);
  TextStyle out = display ? theme.displayTextStyle() : theme.bodyTextStyle();
  out.fontSize = fontSize;
  out.height = lineHeight / fontSize;
  out.fontWeight = fontWeight;
  out.letterSpacing = 0;
  return out;
}

}  // namespace brisel
