#include "korvel_app/models/secure_random.h"

#include <cerrno>
#include <stdexcept>
#include <string_view>

#if defined(__linux__)
#include <sys/random.h>
#else
#include <stdlib.h>
#endif

namespace korvel::models::detail {

std::vector<unsigned char> secureRandomBytes(std::size_t count) {
  // The system's own source: the crypto library would load and seed a whole provider for it.
  std::vector<unsigned char> bytes(count);
#if defined(__linux__)
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t got = getrandom(bytes.data() + filled, count - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("the secure random source failed");
    }
    filled += std::size_t(got);
  }
#else
  arc4random_buf(bytes.data(), count);
#endif
  return bytes;
}

}  // namespace korvel::models::detail

namespace korvel::models {

std::string secureRandomString(std::size_t length) {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Bytes at or above the largest multiple of the alphabet's size are drawn again, so that
  // every character is equally likely.
  constexpr unsigned kLimit = 256 - 256 % kAlphabet.size();
  std::string out;
  out.reserve(length);
  while (out.size() < length) {
    for (unsigned char b : detail::secureRandomBytes(length - out.size() + 8)) {
      if (b >= kLimit) continue;
      out += kAlphabet[b % kAlphabet.size()];
      if (out.size() == length) break;
    }
  }
  return out;
}

}  // namespace korvel::models
