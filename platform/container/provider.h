#pragma once

#include <algorithm>
#include <cctype>
#include <chrono>
#include <concepts>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace korvel::container {

class ProviderContainer;

// Kept: the state lives as long as the container once built. Auto-dispose: the state is
// dropped after the current task once nothing watches or listens to it (and no keep-alive
// link holds it), and built from scratch on the next read.
enum class Lifetime { kept, autoDispose };

// When an asynchronous build fails, the delay before the next attempt, given the number of
// retries already made for this failure streak and the error; none means no retry.
using RetryPolicy = std::function<std::optional<std::chrono::milliseconds>(int retries, const std::exception_ptr& error)>;

// The policy of providers that declare none: up to 10 retries, waiting 200 ms, then twice as
// long each time up to 6.4 s, so a passing fault (a busy core, a locked database) heals
// without hammering its source. Programming errors (std::logic_error, StateError among
// them) are never retried: another attempt would fail the same way.
RetryPolicy defaultRetryPolicy();

namespace detail {

class ElementBase;

// defaultRetryPolicy(), made once.
const RetryPolicy& fallbackRetryPolicy();

// ---- family arguments ----
// A family argument needs == and a hash: a hashValue() member, or else std::hash<A>.

template <class A>
std::size_t hashArgument(const A& a) {
  if constexpr (requires { { a.hashValue() } -> std::convertible_to<std::size_t>; }) {
    return a.hashValue();
  } else {
    static_assert(requires { std::hash<A>{}(a); }, "a family argument needs hashValue() or std::hash");
    return std::hash<A>{}(a);
  }
}

template <class A>
std::string argumentText(const A& a) {
  if constexpr (std::is_same_v<A, std::string>) {
    return a;
  } else if constexpr (requires { { a.toStdString() } -> std::convertible_to<std::string>; }) {
    return a.toStdString();  // QString
  } else if constexpr (std::is_same_v<A, bool>) {
    return a ? "true" : "false";
  } else if constexpr (std::is_arithmetic_v<A>) {
    std::ostringstream out;
    out << a;
    return out.str();
  } else if constexpr (requires { a.has_value(); *a; }) {
    return a.has_value() ? argumentText(*a) : "null";
  } else if constexpr (requires { { a.toString() } -> std::convertible_to<std::string>; }) {
    return a.toString();
  } else if constexpr (requires { { toString(a) } -> std::convertible_to<std::string>; }) {
    return toString(a);
  } else if constexpr (requires(std::ostream& os) { os << a; }) {
    std::ostringstream out;
    out << a;
    return out.str();
  } else if constexpr (std::is_enum_v<A>) {
    return std::to_string(static_cast<long long>(a));
  } else {
    return "?";
  }
}

// The text form of a family member: the name and the argument in parentheses. A record's
// text already brings its parentheses ("(a, b)", or "Kind(field: value)" whose kind is left
// out), so only the parenthesised part is appended.
template <class A>
std::string memberText(const std::string& name, const A& a) {
  std::string text = argumentText(a);
  if constexpr (std::is_class_v<A> && requires { a.toString(); }) {
    const auto open = text.find('(');
    const bool kindOnly = open != std::string::npos &&
                          std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(open),
                                      [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
    if (kindOnly && text.back() == ')') return name + text.substr(open);
  }
  return name + "(" + text + ")";
}

class ArgumentBase {
 public:
  virtual ~ArgumentBase() = default;
  virtual bool equals(const ArgumentBase& other) const = 0;
  virtual std::size_t hash() const = 0;
};

template <class A>
class Argument final : public ArgumentBase {
 public:
  explicit Argument(A value) : value(std::move(value)) {}
  bool equals(const ArgumentBase& other) const override {
    if (typeid(other) != typeid(Argument)) return false;
    return static_cast<const Argument&>(other).value == value;
  }
  std::size_t hash() const override { return hashArgument(value); }

  const A value;
};

// Owned through the base, so that all arguments share one control-block type.
std::shared_ptr<const ArgumentBase> shareArgument(const ArgumentBase* argument);

template <class A>
const A& argumentValue(const ArgumentBase& argument) {
  return static_cast<const Argument<A>&>(argument).value;
}

// Provider names end in "Provider"; they appear in text forms and error messages.
bool hasProviderName(const std::string& name);

class Builder;
class NotifierCore;
struct AsyncOps;

// How the container makes the state of a provider: the declared build (none for notifier
// providers, whose notifier builds), the notifier class's factory, and for the asynchronous
// kinds the operations on its AsyncValue. Everything else about an element is untyped.
struct ElementRecipe {
  std::shared_ptr<const Builder> build;
  NotifierCore* (*makeNotifier)() = nullptr;
  const AsyncOps* async = nullptr;
};

// What a family object carries; its members share it as their identity.
struct FamilyMeta {
  std::string name;
  Lifetime lifetime;
  RetryPolicy retry;
  ElementRecipe recipe;
};

// The immutable declaration behind a provider value. Copies of a provider share it; family
// members made from equal arguments have equal metas (same family, == arguments).
class ProviderMeta {
 public:
  ProviderMeta(std::string name, Lifetime lifetime, RetryPolicy retry, ElementRecipe recipe);
  // A family member.
  ProviderMeta(std::shared_ptr<const FamilyMeta> family, std::shared_ptr<const ArgumentBase> argument,
               std::string text);
  ~ProviderMeta();
  ProviderMeta(const ProviderMeta&) = delete;
  ProviderMeta& operator=(const ProviderMeta&) = delete;

  const std::string& name() const { return _name; }
  const std::string& text() const { return _text; }
  Lifetime lifetime() const { return _lifetime; }
  const RetryPolicy& retry() const { return _retry; }
  std::size_t hash() const { return _hash; }
  const ArgumentBase* argument() const { return _argument.get(); }
  const std::shared_ptr<const ArgumentBase>& sharedArgument() const { return _argument; }
  bool sameProvider(const ProviderMeta& other) const;

  // Makes the container's state for this provider; `override` is an override's build or null.
  std::shared_ptr<ElementBase> createElement(ProviderContainer& container, std::shared_ptr<const ProviderMeta> self,
                                             std::shared_ptr<const Builder> override) const;

 private:
  const void* identity() const { return _family ? static_cast<const void*>(_family.get()) : this; }
  const ElementRecipe& recipe() const { return _family ? _family->recipe : _recipe; }

  std::string _name;
  std::string _text;
  Lifetime _lifetime;
  RetryPolicy _retry;
  ElementRecipe _recipe;
  std::shared_ptr<const FamilyMeta> _family;
  std::shared_ptr<const ArgumentBase> _argument;
  std::size_t _hash;
};

// The declaration of a provider or a family member, made out of line so that a provider's
// constructor stays small.
std::shared_ptr<const ProviderMeta> makeProviderMeta(std::string name, Lifetime lifetime, RetryPolicy retry,
                                                     ElementRecipe recipe);
// A synchronous notifier provider's: the notifier class's factory is all it has of its own.
std::shared_ptr<const ProviderMeta> makeNotifierMeta(std::string&& name, Lifetime lifetime,
                                                     NotifierCore* (*makeNotifier)());
std::shared_ptr<const ProviderMeta> makeMemberMeta(std::shared_ptr<const FamilyMeta> family,
                                                   std::shared_ptr<const ArgumentBase> argument, std::string text);

struct MetaHash {
  std::size_t operator()(const ProviderMeta* meta) const { return meta->hash(); }
};
struct MetaEqual {
  bool operator()(const ProviderMeta* a, const ProviderMeta* b) const { return a->sameProvider(*b); }
};

struct FromMeta {};

}  // namespace detail

// What every provider value has: its declaration. Providers are cheap to copy; a copy is the
// same provider. Two providers are equal when they are the same declaration, or members of
// one family with == arguments, and then address the same state.
class ProviderBase {
 public:
  const std::string& name() const { return _meta->name(); }
  Lifetime lifetime() const { return _meta->lifetime(); }
  // The name, with the argument for a family member: "queryProvider(proxies)".
  const std::string& toString() const { return _meta->text(); }
  std::size_t hashValue() const { return _meta->hash(); }

  const std::shared_ptr<const detail::ProviderMeta>& meta() const { return _meta; }

  friend bool operator==(const ProviderBase& a, const ProviderBase& b) { return a._meta->sameProvider(*b._meta); }

 protected:
  explicit ProviderBase(std::shared_ptr<const detail::ProviderMeta> meta) : _meta(std::move(meta)) {}

 private:
  std::shared_ptr<const detail::ProviderMeta> _meta;
};

}  // namespace korvel::container
