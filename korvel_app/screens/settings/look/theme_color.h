#pragma once

// The theme colour section of the theme page: the seed colour of the colour scheme, the user's
// own colour list (add, edit, delete on a custom colour sheet), the colour style, and a reset to
// the defaults.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/motion/change_notifier.h"
#include "korvel_app/models/config.h"
#include "platform/base/subscription.h"

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace brisel {
class AnimationController;
class ContextMenuRegion;
class PressSurface;
class ScopeWatcher;
class WidgetTickerProvider;
class InfoHeader;
}  // namespace brisel

namespace korvel::screens {

class HexColorField;
class Palette;
class Scaffold;
class ListSection;

namespace detail {

class ResetButton;

// What the section shows of the theme settings; the section is made again only when it differs.
struct ThemeColorsSelectorState {
  std::optional<std::int64_t> primaryColor;
  List<std::int64_t> primaryColors;
  models::ColorStyle colorStyle = models::ColorStyle::vivid;
  // The default colour, the default list in its order and the vivid style.
  bool isDefault = true;

  static ThemeColorsSelectorState of(const models::ThemeProps& props);
  friend bool operator==(const ThemeColorsSelectorState&, const ThemeColorsSelectorState&) = default;
};

// The section's changes, each over the settings current when it runs; every other field of the
// settings keeps its value.
// Chooses the seed colour (none: follow the system).
models::ThemeProps selectThemeColor(models::ThemeProps props, std::optional<std::int64_t> color);
// Appends a colour not yet in the list, and chooses it.
models::ThemeProps addThemeColor(models::ThemeProps props, std::int64_t color);
// Replaces `from` with `to` in the list (merging into an entry of `to` already there); the choice
// follows when it was `from`. Nothing changes when `from` has left the list or equals `to`.
models::ThemeProps editThemeColor(models::ThemeProps props, std::int64_t from, std::int64_t to);
// Removes the first entry of `color`; when it was chosen, the default colour is chosen if still
// in the list, else the system's.
models::ThemeProps deleteThemeColor(models::ThemeProps props, std::int64_t color);
// The default colour, list and style.
models::ThemeProps resetThemeColors(models::ThemeProps props);

// The gap between the 44-wide swatch boxes of a row `width` wide: as many boxes as fit at least 6
// apart, spread to fill the row; 0 when fewer than two fit.
int colorSwatchGap(double width);
inline constexpr double kColorSwatchExtent = 44;

// The colour of a swatch or a seed as the ARGB the settings store.
inline std::int64_t storedColorOf(brisel::Color color) { return std::int64_t(color.argb()); }
inline brisel::Color colorOfStored(std::int64_t argb) { return brisel::Color(brisel::Argb(std::uint32_t(argb))); }

// "#" and the red, green and blue digits of a colour swatch.
QString colorSwatchLabel(brisel::Color color);

// The small badge on the "Follow system" swatch: a disc of the surrounding surface level holding
// a disc of the next level up with an eyedropper.
class EyedropperBadge final : public QWidget {
 public:
  explicit EyedropperBadge(double size = 20, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double _size;
  brisel::ScopeWatcher* _watcher;
};

// One 44 × 44 swatch: a disc of its colour (the system's seed for "Follow system"), a ring and a
// check mark while selected. A tap runs `onTap`; colour swatches carry an edit and delete menu.
class ColorSwatch final : public QWidget {
 public:
  struct Fields {
    // None for "Follow system".
    std::optional<brisel::Color> color;
    brisel::Color seed;
    bool selected = false;
    QString label;
    std::function<void()> onTap;
    std::function<void()> onEdit;
    std::function<void()> onDelete;
  };
  explicit ColorSwatch(Fields fields, QWidget* parent = nullptr);
  ~ColorSwatch() override;

  // The colour drawn.
  brisel::Color shownColor() const;
  bool isSelected() const { return _fields.selected; }
  const std::optional<brisel::Color>& color() const { return _fields.color; }
  // The check mark's colour.
  brisel::Color checkColor() const;
  brisel::PressSurface* surface() const { return _surface; }
  // Null for "Follow system".
  brisel::ContextMenuRegion* menuRegion() const { return _region; }
  EyedropperBadge* badge() const { return _badge; }
  // The ring's opacity and the check mark's scale now, 0 … 1.
  double ringOpacity() const;
  double checkScale() const;
  // Rings and checks in or out over 200 ms.
  void setSelected(bool selected);
  // Shows the selection at once (still pictures).
  void settle();

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Face;
  Fields _fields;
  brisel::PressSurface* _surface;
  brisel::ContextMenuRegion* _region = nullptr;
  Face* _face;
  EyedropperBadge* _badge = nullptr;
  brisel::WidgetTickerProvider* _tickers;
  std::unique_ptr<brisel::AnimationController> _selection;
  korvel::Subscription _selectionListener;
};

// The add button after the swatches: a disc of the next surface level up with a plus.
class AddColorButton final : public QWidget {
 public:
  explicit AddColorButton(std::function<void()> onPressed, QWidget* parent = nullptr);
  brisel::PressSurface* surface() const { return _surface; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  brisel::PressSurface* _surface;
};

// The swatch area: a card one surface level up in which "Follow system", the colours and the add
// button flow in rows, spaced by colorSwatchGap.
class ColorSwatches final : public QWidget {
 public:
  struct Fields {
    // The first entry is none ("Follow system").
    std::vector<std::optional<std::int64_t>> colors;
    std::optional<std::int64_t> selected;
    // The seed "Follow system" shows.
    brisel::Color seed;
    std::function<void(std::optional<std::int64_t>)> onSelect;
    std::function<void(std::int64_t)> onEdit;
    std::function<void(std::int64_t)> onDelete;
    std::function<void()> onAdd;
  };
  explicit ColorSwatches(Fields fields, QWidget* parent = nullptr);

  const std::vector<ColorSwatch*>& swatches() const { return _swatches; }
  AddColorButton* addButton() const { return _add; }
  const Fields& fields() const { return _fields; }
  // Moves the selection, the swatches animating.
  void setSelected(std::optional<std::int64_t> selected);
  // The gap of the rows now.
  int gap() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<QWidget*> boxes() const;

  Fields _fields;
  std::vector<ColorSwatch*> _swatches;
  AddColorButton* _add;
  QWidget* _content;
  brisel::ScopeWatcher* _watcher;
};

// The candidate colour as a light and a dark miniature of the application beside its hex field.
class CustomColorPreview final : public QWidget {
 public:
  CustomColorPreview(container::ProviderContainer& container, brisel::Color color,
                     std::function<void(brisel::Color)> onChanged, QWidget* parent = nullptr);

  void setColor(brisel::Color color);
  brisel::Color color() const { return _color; }
  HexColorField* hexField() const { return _hex; }
  // The miniatures, light then dark.
  QWidget* lightMiniature() const { return _light; }
  QWidget* darkMiniature() const { return _dark; }
  // The seeds the miniatures are drawn with now.
  brisel::Color shownSeed() const { return _shownSeed; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();

  container::ProviderContainer* _container;
  brisel::Color _color;
  brisel::Color _shownSeed;
  std::function<void(brisel::Color)> _onChanged;
  QWidget* _light;
  QWidget* _dark;
  HexColorField* _hex;
  container::WidgetWatcher* _values;
  brisel::ScopeWatcher* _watcher;
};

// The custom colour sheet: the candidate colour's preview and the palette; confirming closes the
// sheet and, once it has closed, hands the colour to `onConfirm`.
class CustomColorSheet final : public QWidget {
 public:
  CustomColorSheet(container::ProviderContainer& container, brisel::Color initial,
                   std::function<void(std::int64_t)> onConfirm, QWidget* parent = nullptr);
  ~CustomColorSheet() override;

  brisel::ValueNotifier<brisel::Color>& controller() { return *_controller; }
  CustomColorPreview* preview() const { return _preview; }
  Palette* palette() const { return _palette; }
  Scaffold* scaffold() const { return _scaffold; }
  // The confirm button's action.
  void confirm();
  // The colour confirmed, once the sheet has gone; none when closed otherwise.
  std::optional<std::int64_t> confirmed() const { return _confirmed; }
  // Runs onConfirm with the confirmed colour, if any (the sheet's closing has finished).
  void deliver();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::unique_ptr<brisel::ValueNotifier<brisel::Color>> _controller;
  std::function<void(std::int64_t)> _onConfirm;
  std::optional<std::int64_t> _confirmed;
  Scaffold* _scaffold;
  CustomColorPreview* _preview;
  Palette* _palette;
  korvel::Subscription _listener;
};

// Opens the custom colour sheet from `from`; `onConfirm` gets the colour after the sheet closed.
CustomColorSheet* showCustomColorSheet(QWidget* from, container::ProviderContainer& container, brisel::Color initial,
                                       std::function<void(std::int64_t)> onConfirm);

// The theme colour section: its header (with the reset button while not at the defaults), the
// swatch area and the colour style row. Writes the theme settings only.
class PrimaryColorItem final : public QWidget {
 public:
  explicit PrimaryColorItem(container::ProviderContainer& container, QWidget* parent = nullptr);

  ColorSwatches* swatches() const { return _swatches; }
  brisel::InfoHeader* header() const { return _header; }
  // Null while the settings are the defaults.
  ResetButton* resetButton() const { return _reset; }
  ListColumn* styleSection() const { return _style; }
  const ThemeColorsSelectorState& state() const { return _state; }
  // The last custom colour sheet opened, while it is open.
  CustomColorSheet* openSheet() const { return _sheet; }

  // The actions of the swatches and the header.
  void handleSelect(std::optional<std::int64_t> color);
  void handleAdd();
  void handleEdit(std::int64_t color);
  void handleDelete(std::int64_t color);
  void handleReset();

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void relayout();
  void write(const std::function<models::ThemeProps(models::ThemeProps)>& change);
  // Whether results of sheets and dialogs may still apply.
  bool isStillShown() const;

  container::ProviderContainer* _container;
  container::WidgetWatcher* _values;
  brisel::ScopeWatcher* _watcher;
  ThemeColorsSelectorState _state;
  brisel::Color _seed;
  QString _language;
  bool _built = false;
  brisel::InfoHeader* _header = nullptr;
  ResetButton* _reset = nullptr;
  ColorSwatches* _swatches = nullptr;
  ListColumn* _style = nullptr;
  QPointer<CustomColorSheet> _sheet;
};

}  // namespace detail
}  // namespace korvel::screens
