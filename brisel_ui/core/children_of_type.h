#pragma once

// `findChild`/`findChildren` match by meta-object: a class without its own Q_OBJECT shares its
// base's, so they would hand back any QObject or QWidget child as one. These match by type.

#include <QObject>
#include <vector>

namespace brisel {

template <class T>
std::vector<T*> childrenOfType(const QObject* parent, Qt::FindChildOptions options = Qt::FindChildrenRecursively) {
  std::vector<T*> found;
  for (QObject* child : parent->findChildren<QObject*>(QString(), options))
    if (auto* typed = dynamic_cast<T*>(child)) found.push_back(typed);
  return found;
}

template <class T>
T* childOfType(const QObject* parent, Qt::FindChildOptions options = Qt::FindChildrenRecursively) {
  for (QObject* child : parent->findChildren<QObject*>(QString(), options))
    if (auto* typed = dynamic_cast<T*>(child)) return typed;
  return nullptr;
}

}  // namespace brisel
