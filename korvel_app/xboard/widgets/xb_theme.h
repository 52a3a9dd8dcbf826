#pragma once

// The panel's design tokens: its screens do not follow the application's colour scheme but
// these two sets, light and dark, chosen by the brightness of the theme around them.

#include <QWidget>
#include <functional>
#include <memory>
#include <utility>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/box_shadow.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/theme/theme_data.h"
#include "platform/async/clock.h"

namespace brisel {
class ButtonTheme;
class InputDecorationTheme;
class Theme;
struct ButtonThemeData;
struct InputDecorationThemeData;
}

namespace korvel::xboard {

class XbSnackBarMessenger;

struct XbTokens {
  // Page background, app bar, scaffold.
  brisel::Color background;
  // Sheets and dialogs, neutral badge fill.
  brisel::Color surface;
  brisel::Color card;
  // Muted fill: inputs, chips, icon boxes, inner boxes.
  brisel::Color muted;
  brisel::Color textPrimary;
  brisel::Color textSecondary;
  // Outlines of cards, inputs, options.
  brisel::Color border;
  brisel::Color divider;
  brisel::BoxShadows cardShadow;
  brisel::BoxShadows raisedShadow;
  brisel::Color warning;
  brisel::Color success;

  static const XbTokens dark;
  static const XbTokens light;

  // The tokens the nearest theme carries when it is a panel theme; else the set for the
  // brightness of its colour scheme. Followed.
  static const XbTokens& of(brisel::ScopeWatcher& watcher);
};

// Colours of the panel outside the token sets, the same in both brightnesses.
inline constexpr brisel::Color kXbAmber{0xFFE08A1E};
inline constexpr brisel::Color kXbRed{0xFFDC3B2C};
inline constexpr brisel::Color kXbGreen{0xFF16A34A};
inline constexpr brisel::Color kXbBlue{0xFF2563EB};

// The brand colour the panel ships with.
inline constexpr brisel::Color kXbDefaultBrand{0xFFD92E1A};

// The lighter end of the brand gradients: a tuned tone for the default brand, else the brand
// mixed 16 % towards white.
brisel::Color xbLightBrand(brisel::Color brand);
// The ends of the brand gradient under a white label: the light brand and the brand, each
// darkened along its own hue as far as white on it reads (the lighter end 4.5:1 and more).
std::pair<brisel::Color, brisel::Color> xbWhiteTextGradient(brisel::Color brand);
// The brand as text on `behind`: itself where it reads with a margin, else lightened or darkened
// along its hue.
brisel::Color xbBrandInk(brisel::Color brand, brisel::Color behind);

// The brand colour of the panel configuration in force.
brisel::Color xbBrandColor();

// A colour by control state: `disabled` while the control is disabled, `normal` in every other
// state; empty when neither is given, so the style below it decides.
brisel::StateValue<brisel::Color> xbStateColor(std::optional<brisel::Color> normal,
                                               std::optional<brisel::Color> disabled);

// The panel theme: the kit theme its components read (the brand-seeded scheme with the panel's
// roles), its text styles, the settings of its components and its one tokens extension.
struct XbThemeData {
  struct TextTheme {
    brisel::TextStyle headlineSmall, titleLarge, titleMedium, titleSmall, bodyLarge, bodyMedium, bodySmall, labelLarge,
        labelMedium;
  };
  struct Button {
    brisel::Color background;
    brisel::Color foreground;
    brisel::Color side;
    double sideWidth = 0;
    double minHeight = 0;
    double radius = 0;
    double elevation = 0;
    brisel::TextStyle text;
  };
  struct Card {
    brisel::Color color, side;
    double radius = 16, elevation = 0, margin = 0, sideWidth = 1;
  };
  struct Input {
    brisel::Color fill, label, floatingLabel, hint, prefixIcon, focusedBorder, errorBorder;
    double contentInset = 16, radius = 16, focusedWidth = 1.8, errorWidth = 1.4, focusedErrorWidth = 1.8;
    bool filled = true, dense = false, collapsed = false, labelAlignedWithHint = false;
  };
  struct BottomSheet {
    brisel::Color background, dragHandle;
    double topRadius = 30;
    bool showDragHandle = true;
  };
  struct AppBar {
    brisel::Color background, foreground;
    double elevation = 0, scrolledUnderElevation = 0;
    bool centerTitle = false;
    brisel::TextStyle title;
  };
  struct Dialog {
    brisel::Color background;
    double radius = 20, elevation = 0;
    brisel::TextStyle title, content;
  };
  struct Divider {
    brisel::Color color;
    double space = 1, thickness = 1;
  };
  struct Progress {
    brisel::Color color, linearTrack, circularTrack;
  };
  struct ListTile {
    brisel::Color icon, text;
    brisel::TextStyle title;
  };
  struct Chip {
    brisel::Color background;
    double radius = 10;
    bool side = false;
  };
  struct SnackBar {
    bool floating = true;
    double radius = 12;
  };

  brisel::Color brand;
  // Brightness and the scheme with the panel's roles; every kit widget below reads it.
  brisel::ThemeDataPtr kit;
  TextTheme text;
  brisel::Color scaffoldBackground;
  Button filledButton, outlinedButton, textButton;
  Card card;
  Input input;
  BottomSheet bottomSheet;
  AppBar appBar;
  Dialog dialog;
  Divider divider;
  Progress progress;
  ListTile listTile;
  Chip chip;
  SnackBar snackBar;
  // The one extension: the token set of this brightness.
  const XbTokens* tokens = &XbTokens::light;
  // The button and input settings above as the kit's buttons and text inputs take them.
  std::shared_ptr<const brisel::ButtonThemeData> buttons;
  std::shared_ptr<const brisel::InputDecorationThemeData> inputs;

  const brisel::ColorScheme& scheme() const { return kit->colorScheme(); }
};
using XbThemeDataPtr = std::shared_ptr<const XbThemeData>;

// The panel theme for `brand` and the brightness around it, its faces falling back on
// `fontFallback` (the list of the theme around it, so that the panel draws a script the body
// face lacks in the same family as the rest of the application; fontconfig's pick without it).
// Pure.
XbThemeDataPtr xbThemeData(brisel::Color brand, brisel::Brightness brightness,
                           const std::optional<QStringList>& fontFallback = std::nullopt);

// The panel theme of a subtree, beside the kit theme it carries.
class XbThemeScope final : public brisel::InheritedValue<XbThemeScope, XbThemeDataPtr> {
 public:
  using InheritedValue::InheritedValue;

  // The panel theme when the nearest kit theme is the one it carries, else null. Followed.
  static const XbThemeData* of(brisel::ScopeWatcher& watcher);
};

// A widget that one child fills, sized as that child asks.
class XbChildHost : public QWidget {
 public:
  QWidget* child() const { return _hosted; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

  explicit XbChildHost(QWidget* parent = nullptr) : QWidget(parent) {}
  // Takes `child` in, in place of the one held before (which stays where it is).
  void host(QWidget* child);

 private:
  QWidget* _hosted = nullptr;
};

// Shows `child` under the panel theme seeded by `color`, in the brightness of the theme around
// it: the panel shell, every panel page and the content of the panel's sheets.
class XbBrandTheme : public XbChildHost {
 public:
  XbBrandTheme(brisel::Color color, QWidget* child, QWidget* parent = nullptr);

  const XbThemeDataPtr& theme() const { return _data; }

 private:
  void refresh();

  brisel::Color _color;
  brisel::Theme* _kitTheme;
  brisel::ButtonTheme* _buttons;
  brisel::InputDecorationTheme* _inputs;
  XbThemeScope* _scope;
  brisel::ThemeDataPtr _around;
  XbThemeDataPtr _data;
  brisel::ScopeWatcher* _watcher;
};

// The kit theme that controls below the panel read, made from the theme `around` them (the
// fallback theme for macOS when there is none): the same scheme, platform, fonts, scaffold
// background and density; tap targets shrink-wrapped when `around` shrink-wraps them, else
// padded. Pure.
brisel::ThemeDataPtr xbCompatibilityTheme(const brisel::ThemeDataPtr& around);

// Holds `child` under xbCompatibilityTheme of the theme around the host, made again whenever
// that theme changes, with a snack-bar messenger over it for everything below.
class XbUiCompatibilityHost : public XbChildHost {
 public:
  explicit XbUiCompatibilityHost(QWidget* child, QWidget* parent = nullptr,
                                 async::Clock& clock = async::Clock::system());

  const brisel::ThemeDataPtr& theme() const { return _data; }
  XbSnackBarMessenger* messenger() const { return _messenger; }

 private:
  XbSnackBarMessenger* _messenger;
  brisel::Theme* _theme;
  brisel::ThemeDataPtr _around;
  brisel::ThemeDataPtr _data;
  brisel::ScopeWatcher* _watcher;
};

namespace detail {

// The twin of XbBrandTheme that page pushes and dialog bodies make.
class XbBrandThemeHost final : public XbBrandTheme {
 public:
  using XbBrandTheme::XbBrandTheme;
};

// A panel dialog's body: the panel theme of `brand` around a centred box at most 380 wide
// (or as wide as content of a fixed width) holding what `builder` makes.
class XbDialogContent final : public QWidget {
 public:
  static constexpr double kMaxWidth = 380;

  XbDialogContent(brisel::Color brand, const std::function<QWidget*()>& builder, QWidget* parent = nullptr);

  QWidget* content() const { return _content; }
  // 380, or the content's fixed width when it fixes one.
  double maxWidth() const;
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  XbBrandThemeHost* _host;
  QWidget* _content;
};

}  // namespace detail

}  // namespace korvel::xboard
