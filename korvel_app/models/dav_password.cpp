#include "korvel_app/models/dav_password.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "korvel_app/models/secure_random.h"
#include "platform/securestore/secure_store.h"

namespace korvel::models {
namespace {

constexpr std::size_t kKeyLength = 16;
// Fixed and the same for encoder and decoder; it only keeps the password from being read at
// a glance.
constexpr std::array<unsigned char, 16> kMask = {0x4b, 0x9e, 0x21, 0xd7, 0x6a, 0x13, 0xc5, 0x88,
                                                 0xf0, 0x3c, 0x57, 0xae, 0x0d, 0x92, 0x61, 0xbb};
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string base64Url(const std::vector<unsigned char>& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t b0 = bytes[i];
    const std::uint32_t b1 = i + 1 < bytes.size() ? bytes[i + 1] : 0;
    const std::uint32_t b2 = i + 2 < bytes.size() ? bytes[i + 2] : 0;
    const std::uint32_t n = (b0 << 16) | (b1 << 8) | b2;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

// Padding may be present or left out; anything else that is not base64url fails.
std::optional<std::vector<unsigned char>> fromBase64Url(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  if (text.size() % 4 == 1) return std::nullopt;
  std::vector<unsigned char> out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    const auto at = kAlphabet.find(c);
    if (at == std::string_view::npos) return std::nullopt;
    buffer = (buffer << 6) | static_cast<std::uint32_t>(at);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<unsigned char>((buffer >> bits) & 0xff));
    }
  }
  return out;
}

bool isUtf8(const std::vector<unsigned char>& bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char c = bytes[i];
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xe0) == 0xc0) {
      extra = 1;
      cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      extra = 2;
      cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= bytes.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((bytes[i + k] & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (bytes[i + k] & 0x3f);
    }
    // Overlong forms, surrogates and values beyond Unicode are malformed.
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10ffff ||
        (cp >= 0xd800 && cp <= 0xdfff)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace

std::string davPasswordEncode(std::string_view password) {
  if (password.empty()) return {};
  const std::vector<unsigned char> key = detail::secureRandomBytes(kKeyLength);
  std::vector<unsigned char> data(password.size());
  for (std::size_t i = 0; i < password.size(); ++i) {
    data[i] = static_cast<unsigned char>(password[i]) ^ key[i % kKeyLength] ^ kMask[i % kMask.size()];
  }
  return "v1." + base64Url(key) + "." + base64Url(data);
}

std::string davPasswordDecode(std::string_view stored) {
  if (stored.empty()) return {};
  const auto firstDot = stored.find('.');
  const auto secondDot = firstDot == std::string_view::npos ? firstDot : stored.find('.', firstDot + 1);
  const bool threeParts = secondDot != std::string_view::npos && stored.find('.', secondDot + 1) == std::string_view::npos;
  if (!threeParts || stored.substr(0, firstDot) != "v1") return std::string(stored);

  const auto key = fromBase64Url(stored.substr(firstDot + 1, secondDot - firstDot - 1));
  const auto data = fromBase64Url(stored.substr(secondDot + 1));
  if (!key || !data || key->size() != kKeyLength) return {};
  std::vector<unsigned char> plain(data->size());
  for (std::size_t i = 0; i < data->size(); ++i) {
    plain[i] = (*data)[i] ^ (*key)[i % key->size()] ^ kMask[i % kMask.size()];
  }
  if (!isUtf8(plain)) return {};
  return std::string(plain.begin(), plain.end());
}

QCoro::Task<Result<Config>> moveDavPasswordToSecureStore(Config config, securestore::SecureStore& store) {
  if (!config.davProps || config.davProps->password.empty()) co_return Result<Config>(std::move(config));
  auto writing = store.write(std::string(kDavPasswordSecretKey), config.davProps->password.reveal());
  if (Result<void> written = co_await std::move(writing); !written) co_return Result<Config>(written.error());
  co_return Result<Config>(
      config.with(&Config::davProps, config.davProps->with(&DAVProps::password, Secret<std::string>())));
}

QCoro::Task<Result<std::optional<std::string>>> readDavPassword(securestore::SecureStore& store) {
  auto reading = store.read(std::string(kDavPasswordSecretKey));
  auto result = co_await std::move(reading);
  co_return result;
}

}  // namespace korvel::models
