#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

class QRegularExpression;
namespace QCoro {
template <typename T>
class Task;
}  // namespace QCoro

namespace korvel::models {
struct Tun;
}  // namespace korvel::models

namespace korvel::common {

// Private, link-local, loopback, multicast and broadcast ranges of both families.
inline constexpr std::array<std::string_view, 11> kReservedRanges = {
    "0.0.0.0/8",      "10.0.0.0/8",  "127.0.0.0/8", "169.254.0.0/16", "172.16.0.0/12", "192.168.0.0/16",
    "224.0.0.0/4",    "255.255.255.255/32",          "fc00::/7",      "fe80::/10",      "ff00::/8",
};

// The addresses the TUN device must not route: the settings' own exclusions, then the
// reserved ranges when private routes bypass the tunnel.
std::vector<std::string> tunExcludeAddresses(const models::Tun& tun, bool bypassPrivateRoute);

// The CIDR blocks covering what remains of the includes once the excludes are taken out,
// IPv4 first, then IPv6. A family without includes stands for its whole address space. Texts
// that are not CIDRs are ignored; host bits are ignored (10.0.0.5/8 is 10.0.0.0/8).
std::vector<std::string> subtractCidrs(const std::vector<std::string>& includes,
                                       const std::vector<std::string>& excludes);

// subtractCidrs on a background worker; await it on the event loop.
QCoro::Task<std::vector<std::string>> subtractCidrsInBackground(std::vector<std::string> includes,
                                                               std::vector<std::string> excludes);

namespace detail {
// A decimal of one to three digits without a leading zero; shared with the CIDR field
// validator (prefix lengths and IPv4 parts). Compiled once; safe from any thread.
const QRegularExpression& decimal();
}  // namespace detail

}  // namespace korvel::common
