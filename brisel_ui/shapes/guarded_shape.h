#pragma once

// Shapes built inside paint and event handlers. A shape throws on geometry it cannot build
// (too few vertices, a repeat count below one, features that do not line up), and Qt
// aborts when an exception leaves a handler; so a handler builds its shapes through
// guardedShapePath, which reports such a shape and paints nothing for it.

#include <QPainterPath>
#include <exception>
#include <utility>

namespace brisel {

namespace detail {
// Reports, as a soft assert, a shape that could not be built and why.
void reportShapeFailure(const char* reason) noexcept;
}  // namespace detail

// The path `build` returns, or an empty path, reported, when it throws.
template <class Build>
QPainterPath guardedShapePath(Build&& build) noexcept {
  try {
    return std::forward<Build>(build)();
  } catch (const std::exception& e) {
    detail::reportShapeFailure(e.what());
  } catch (...) {
    detail::reportShapeFailure("an exception of an unknown type");
  }
  return {};
}

}  // namespace brisel
