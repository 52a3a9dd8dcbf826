#pragma once

#include <memory>
#include <utility>

namespace korvel {

// What a coroutine of an object that is not a QObject keeps to tell, after an await, whether
// the object still exists. Taken from the object's OwnerToken before the first await.
class OwnerCheck {
 public:
  bool ownerAlive() const { return !_token.expired(); }

 private:
  friend class OwnerToken;
  explicit OwnerCheck(std::weak_ptr<const bool> token) : _token(std::move(token)) {}
  std::weak_ptr<const bool> _token;
};

// A member that ends with its object. A copied or moved-to object gets a token of its own,
// so checks taken from one object never speak for another.
class OwnerToken {
 public:
  OwnerToken() = default;
  OwnerToken(const OwnerToken&) {}
  OwnerToken& operator=(const OwnerToken&) { return *this; }
  ~OwnerToken() = default;

  OwnerCheck check() const { return OwnerCheck(_token); }

 private:
  std::shared_ptr<const bool> _token = std::make_shared<const bool>(true);
};

}  // namespace korvel
