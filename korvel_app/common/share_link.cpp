#include "korvel_app/common/share_link.h"

#include <algorithm>
#include <array>
#include <string>

namespace korvel::common {

namespace {

constexpr std::array<std::string_view, 16> kShareLinkSchemes = {
    "hysteria", "hysteria2", "hy2",   "hysteria2+realm", "hy2+realm", "tuic",    "trojan", "vless",
    "vmess",    "ss",        "ssr",   "socks",           "socks5",    "socks5h", "anytls", "mierus"};

}  // namespace

bool isShareLinkText(std::string_view text) {
  const std::size_t separator = text.find("://");
  if (separator == std::string_view::npos || separator == 0) return false;
  if (separator + 3 >= text.size()) return false;
  if (text.find('\n') != std::string_view::npos) return false;
  std::string scheme(text.substr(0, separator));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return std::find(kShareLinkSchemes.begin(), kShareLinkSchemes.end(), scheme) != kShareLinkSchemes.end();
}

}  // namespace korvel::common
