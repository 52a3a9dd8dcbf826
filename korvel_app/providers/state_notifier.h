#pragma once

// The notifier forms of the application state: auto-disposed, plain or keyed by an argument.

#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/container/notifier.h"
#include "platform/container/providers.h"

namespace korvel::providers {

template <class T>
using StateNotifier = container::AutoDisposeNotifierMixin<container::Notifier<T>>;
template <class T, class A>
using FamilyStateNotifier = container::AutoDisposeNotifierMixin<container::FamilyNotifier<T, A>>;

// The retry policy of providers whose failure stands until they are built again.
inline std::optional<std::chrono::milliseconds> noRetry(int, const std::exception_ptr&) { return std::nullopt; }

// An override whose notifier starts at `value`: how stored state seeds the container at start.
template <class N, class V>
container::Override seededWith(const container::NotifierProvider<N>& provider, V value) {
  using State = typename N::State;
  static_assert(std::is_copy_constructible_v<State>, "each build gives a copy of the seed");
  return container::detail::seedOverride(provider, container::detail::boxState<State>(State(std::move(value))));
}

}  // namespace korvel::providers
