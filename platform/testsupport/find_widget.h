#pragma once

#include <QWidget>

namespace korvel::testing {

// The first widget of type T at or under `root`. The kit's widgets have no meta-object of their
// own, so findChild cannot tell them apart: they are told by their C++ type.
template <class T>
T* findIn(QWidget* root) {
  if (!root) return nullptr;
  if (auto* self = dynamic_cast<T*>(root)) return self;
  for (QWidget* child : root->findChildren<QWidget*>())
    if (auto* found = dynamic_cast<T*>(child)) return found;
  return nullptr;
}

}  // namespace korvel::testing
