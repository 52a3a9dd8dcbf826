#pragma once

// The defaults that text inputs below take for what their own decoration leaves unset.

#include <QMarginsF>
#include <memory>
#include <optional>
#include <variant>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/core/scope.h"

namespace brisel {

// The line along an outline. A stroke alignment of -1 keeps it inside the outline, 0 centres
// it on the outline and 1 puts it outside.
struct BorderSide {
  Color color{0xFF000000};
  double width = 1;
  double strokeAlign = -1;

  friend bool operator==(const BorderSide&, const BorderSide&) = default;
};

// A continuous-corner outline with one side.
struct AppInputBorder {
  BorderSide borderSide;
  double borderRadius = 16;

  friend bool operator==(const AppInputBorder&, const AppInputBorder&) = default;
};

// No outline at all.
struct NoInputBorder {
  friend bool operator==(const NoInputBorder&, const NoInputBorder&) = default;
};

using InputBorder = std::variant<AppInputBorder, NoInputBorder>;

struct InputDecorationThemeData {
  std::optional<QMarginsF> contentPadding;
  bool isDense = false;
  bool isCollapsed = false;
  bool filled = false;
  std::optional<Color> fillColor;
  std::optional<Color> hoverColor;
  std::optional<InputBorder> border;
  std::optional<InputBorder> enabledBorder;
  std::optional<InputBorder> disabledBorder;
  std::optional<InputBorder> focusedBorder;
  std::optional<InputBorder> errorBorder;
  std::optional<InputBorder> focusedErrorBorder;

  friend bool operator==(const InputDecorationThemeData&, const InputDecorationThemeData&) = default;
};

using InputDecorationThemeDataPtr = std::shared_ptr<const InputDecorationThemeData>;

// Readers refresh when the scope is given another data object, even an equal one.
class InputDecorationTheme final : public InheritedValue<InputDecorationTheme, InputDecorationThemeDataPtr> {
 public:
  using InheritedValue::InheritedValue;

  // The nearest data, followed; without one the default: nothing set but the border, the
  // default `AppInputBorder`.
  static const InputDecorationThemeData& of(ScopeWatcher& watcher);
  static const InputDecorationThemeData& defaultData();
};

}  // namespace brisel
