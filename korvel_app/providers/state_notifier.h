#pragma once

// The notifier forms of the application state: auto-disposed, plain or keyed by an argument.

#include "platform/container/notifier.h"

namespace korvel::providers {

template <class T>
using StateNotifier = container::AutoDisposeNotifierMixin<container::Notifier<T>>;
template <class T, class A>
using FamilyStateNotifier = container::AutoDisposeNotifierMixin<container::FamilyNotifier<T, A>>;

}  // namespace korvel::providers
