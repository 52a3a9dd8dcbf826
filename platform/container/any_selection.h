#pragma once

// A selection whose source's state type is hidden: `AnySelection<R>` holds a `select` of any
// provider that projects to R, so that code choosing between providers of different states
// can hand back one type. Read, watch and listen behave as on the selection it holds.

#include <memory>
#include <utility>

#include "platform/container/providers.h"

namespace korvel::container {

template <class R>
class AnySelection {
 public:
  using Value = R;
  static constexpr bool kPlainWatch = false;

  template <class S>
  AnySelection(detail::Selection<S, R> selection)  // NOLINT: any selection of an R converts
      : _source(selection.source()), _impl(std::make_shared<const Of<S>>(std::move(selection))) {}

  const ProviderBase& source() const { return _source; }
  R readFrom(detail::ElementBase& element) const { return _impl->readFrom(element); }
  R watchFrom(detail::ElementBase& element, detail::Dependency& dependency) const {
    return _impl->watchFrom(element, dependency);
  }
  std::unique_ptr<detail::SubscriptionNode> subscribe(detail::ElementBase& element,
                                                      detail::ChangeListener<R> onChange,
                                                      ErrorListener onError) const {
    return _impl->subscribe(element, std::move(onChange), std::move(onError));
  }

 private:
  class Impl {
   public:
    virtual ~Impl() = default;
    virtual R readFrom(detail::ElementBase& element) const = 0;
    virtual R watchFrom(detail::ElementBase& element, detail::Dependency& dependency) const = 0;
    virtual std::unique_ptr<detail::SubscriptionNode> subscribe(detail::ElementBase& element,
                                                                detail::ChangeListener<R> onChange,
                                                                ErrorListener onError) const = 0;
  };

  template <class S>
  class Of final : public Impl {
   public:
    explicit Of(detail::Selection<S, R> selection) : _selection(std::move(selection)) {}
    R readFrom(detail::ElementBase& element) const override { return _selection.readFrom(element); }
    R watchFrom(detail::ElementBase& element, detail::Dependency& dependency) const override {
      return _selection.watchFrom(element, dependency);
    }
    std::unique_ptr<detail::SubscriptionNode> subscribe(detail::ElementBase& element,
                                                        detail::ChangeListener<R> onChange,
                                                        ErrorListener onError) const override {
      return _selection.subscribe(element, std::move(onChange), std::move(onError));
    }

   private:
    detail::Selection<S, R> _selection;
  };

  ProviderBase _source;
  std::shared_ptr<const Impl> _impl;
};

}  // namespace korvel::container
