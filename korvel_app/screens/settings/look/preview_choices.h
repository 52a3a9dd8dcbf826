#pragma once

// Settings chosen from a short list whose every entry carries a picture of what it does: the
// theme mode, the bar style, the transition style, the glass level. The pictures are
// miniatures of the main window, cut to their bottom (the bar and the content above it).

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "brisel_ui/controls/card.h"
#include "korvel_app/screens/settings/look/theme_preview.h"

namespace brisel {
class DecorationListItem;
}

namespace korvel::screens {

class ListColumn;

// A light and a dark miniature filling the widget: the dark one right of the diagonal from
// 70 % of the top edge to 30 % of the bottom edge.
class MiniSplitScreen : public QWidget {
 public:
  explicit MiniSplitScreen(MiniSplitScreenProps props, QWidget* parent = nullptr);
  const MiniSplitScreenProps& props() const { return _props; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  MiniSplitScreenProps _props;
  detail::MiniScreenCache _light;
  detail::MiniScreenCache _dark;
};

// The picture of an entry: a miniature laid out at 96 × 128, its lower 66 pixels scaled into
// 43.64 × 30 (the box 30 high, as wide as that crop keeps its ratio), rounded 8.
class MiniScreenThumb : public QWidget {
 public:
  using Screen = std::variant<MiniScreenProps, MiniSplitScreenProps>;
  static constexpr QSizeF kReferenceSize{96, 128};
  static constexpr double kCropHeight = 66;
  static constexpr QSizeF kSize{30 * 96 / 66.0, 30};

  explicit MiniScreenThumb(Screen screen, QWidget* parent = nullptr);
  const Screen& screen() const { return _screen; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Screen _screen;
  detail::MiniScreenCache _light;
  detail::MiniScreenCache _dark;
};

namespace detail {

// What the group needs of an entry once its value is compared.
struct PreviewChoiceRow {
  QString label;
  MiniScreenThumb::Screen thumb;
};

// The group over indices: the header, then the entries as one rounded block of rows, the one
// at `checked` (if any) checked and selected.
class PreviewChoiceGroupBase : public QWidget {
 public:
  PreviewChoiceGroupBase(brisel::Info info, std::vector<PreviewChoiceRow> rows, std::optional<std::size_t> checked,
                         std::function<void(std::size_t)> onTap, QWidget* parent = nullptr);

  std::optional<std::size_t> checkedIndex() const { return _checked; }
  const std::vector<brisel::DecorationListItem*>& rows() const { return _rows; }
  brisel::InfoHeader* header() const { return _header; }
  // The rows' column, as the settings sections build it.
  ListColumn* items() const { return _items; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void setChecked(std::optional<std::size_t> checked);
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayout();

  brisel::InfoHeader* _header;
  ListColumn* _items;
  std::vector<brisel::DecorationListItem*> _rows;
  std::vector<QWidget*> _checks;
  std::optional<std::size_t> _checked;
};

}  // namespace detail

// One entry: the value it stands for, its title and its picture.
template <class T>
struct PreviewChoice {
  T value;
  QString label;
  MiniScreenThumb::Screen thumb;
};

// The entries of a setting of type T under a header. The entry whose value equals `value`
// shows the check; a tap on an entry reports its value, the current one too (the caller
// decides whether anything changes).
template <class T>
class PreviewChoiceGroup final : public detail::PreviewChoiceGroupBase {
 public:
  PreviewChoiceGroup(brisel::Info info, std::vector<PreviewChoice<T>> choices, T value,
                     std::function<void(const T&)> onChanged, QWidget* parent = nullptr)
      : PreviewChoiceGroupBase(
            std::move(info), rowsOf(choices), indexOf(choices, value),
            [this](std::size_t i) {
              if (_onChanged) _onChanged(_choices[i].value);
            },
            parent),
        _choices(std::move(choices)),
        _value(std::move(value)),
        _onChanged(std::move(onChanged)) {}

  const T& value() const { return _value; }
  void setValue(T value) {
    _value = std::move(value);
    setChecked(indexOf(_choices, _value));
  }
  const std::vector<PreviewChoice<T>>& choices() const { return _choices; }

 private:
  static std::vector<detail::PreviewChoiceRow> rowsOf(const std::vector<PreviewChoice<T>>& choices) {
    std::vector<detail::PreviewChoiceRow> rows;
    rows.reserve(choices.size());
    for (const PreviewChoice<T>& choice : choices) rows.push_back({choice.label, choice.thumb});
    return rows;
  }
  static std::optional<std::size_t> indexOf(const std::vector<PreviewChoice<T>>& choices, const T& value) {
    for (std::size_t i = 0; i < choices.size(); ++i)
      if (choices[i].value == value) return i;
    return std::nullopt;
  }

  std::vector<PreviewChoice<T>> _choices;
  T _value;
  std::function<void(const T&)> _onChanged;
};

}  // namespace korvel::screens
