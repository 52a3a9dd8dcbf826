#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "brisel_ui/icons/glyph.h"

namespace brisel {

// An icon button as data, for rows of actions built elsewhere. Equal when the glyph is the
// same object, the action is the same (shared) callback, and tooltip and flags are equal.
struct IconButtonData {
  GlyphPtr glyph;
  std::shared_ptr<const std::function<void()>> onPressed;
  QString tooltip;
  bool isLoading = false;
  bool isSelected = false;

  friend bool operator==(const IconButtonData& a, const IconButtonData& b) {
    return a.glyph == b.glyph && a.onPressed == b.onPressed && a.tooltip == b.tooltip &&
           a.isLoading == b.isLoading && a.isSelected == b.isSelected;
  }
  QString toString() const;
};

}  // namespace brisel
