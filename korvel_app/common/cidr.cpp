#include "korvel_app/common/cidr.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <utility>

#include "korvel_app/models/clash_config.h"
#include "platform/async/background.h"

namespace korvel::common {

namespace detail {

const QRegularExpression& decimal() {
  // "\z" rather than "$": "$" would also accept a trailing line feed.
  static const QRegularExpression pattern = [] {
    QRegularExpression p(QStringLiteral("^(0|[1-9][0-9]{0,2})\\z"));
    p.optimize();
    return p;
  }();
  return pattern;
}

}  // namespace detail

namespace {

// IPv6 ranges reach 2^128 - 1, so every bound is a 128-bit value and no step adds past it.
using U128 = unsigned __int128;
constexpr U128 kAllOnes = ~U128(0);

struct Range {
  U128 start;
  U128 end;  // inclusive
};

struct Cidr {
  int bits;  // 32 or 128
  Range range;
};

U128 lastOf(int bits) { return bits == 128 ? kAllOnes : (U128(1) << bits) - 1; }

// Host-bit mask of a block of 2^k addresses.
U128 blockMask(int k) { return k >= 128 ? kAllOnes : (U128(1) << k) - 1; }

int trailingZeros(U128 v) {
  const auto low = static_cast<unsigned long long>(v);
  if (low != 0) return __builtin_ctzll(low);
  return 64 + __builtin_ctzll(static_cast<unsigned long long>(v >> 64));
}

int floorLog2(U128 v) {  // v > 0
  const auto high = static_cast<unsigned long long>(v >> 64);
  if (high != 0) return 127 - __builtin_clzll(high);
  return 63 - __builtin_clzll(static_cast<unsigned long long>(v));
}

// Dotted decimal only: four parts of 0..255 without leading zeros. The lenient forms that
// some parsers take ("10.1", "010.0.0.1" as octal) would silently route another network.
std::optional<U128> parseIpv4(const QString& text) {
  const QStringList parts = text.split(QLatin1Char('.'));
  if (parts.size() != 4) return std::nullopt;
  U128 value = 0;
  for (const QString& part : parts) {
    if (!detail::decimal().match(part).hasMatch()) return std::nullopt;
    const int byte = part.toInt();
    if (byte > 255) return std::nullopt;
    value = (value << 8) | static_cast<unsigned>(byte);
  }
  return value;
}

std::optional<U128> parseIpv6(const QString& text) {
  if (!text.contains(QLatin1Char(':'))) return std::nullopt;
  QHostAddress address;
  if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv6Protocol) return std::nullopt;
  const Q_IPV6ADDR bytes = address.toIPv6Address();
  U128 value = 0;
  for (int i = 0; i < 16; ++i) value = (value << 8) | bytes[i];
  return value;
}

std::optional<int> parsePrefix(const QString& text) {
  if (text.isEmpty() || text.size() > 9) return std::nullopt;
  for (QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  }
  return text.toInt();
}

std::optional<Cidr> parseCidr(const std::string& raw) {
  const QString text = QString::fromStdString(raw);
  const qsizetype slash = text.indexOf(QLatin1Char('/'));
  if (slash < 0) return std::nullopt;
  const QString addressText = text.left(slash).trimmed();
  const std::optional<int> prefix = parsePrefix(text.mid(slash + 1).trimmed());
  if (!prefix) return std::nullopt;

  int bits = 32;
  std::optional<U128> value = parseIpv4(addressText);
  if (!value) {
    bits = 128;
    value = parseIpv6(addressText);
  }
  if (!value || *prefix > bits) return std::nullopt;
  const U128 host = blockMask(bits - *prefix);
  const U128 start = *value & ~host;
  return Cidr{bits, Range{start, start | host}};
}

std::vector<Range> merged(std::vector<Range> ranges) {
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
  std::vector<Range> out;
  for (const Range& r : ranges) {
    // "Starts at most one past the last end", written so that no end + 1 can overflow.
    if (!out.empty() && (r.start == 0 || r.start - 1 <= out.back().end)) {
      out.back().end = std::max(out.back().end, r.end);
    } else {
      out.push_back(r);
    }
  }
  return out;
}

// Both lists merged (sorted, disjoint).
std::vector<Range> subtracted(const std::vector<Range>& includes, const std::vector<Range>& excludes) {
  std::vector<Range> out;
  std::size_t i = 0;
  for (const Range& inc : includes) {
    while (i < excludes.size() && excludes[i].end < inc.start) ++i;
    U128 cursor = inc.start;
    bool covered = false;  // an exclusion reaches the include's end
    for (std::size_t j = i; j < excludes.size(); ++j) {
      const Range& exc = excludes[j];
      if (exc.start > inc.end) break;
      if (exc.start > cursor) out.push_back(Range{cursor, exc.start - 1});
      if (exc.end >= inc.end) {
        covered = true;
        break;
      }
      cursor = exc.end + 1;
    }
    if (!covered) out.push_back(Range{cursor, inc.end});
  }
  return out;
}

std::string addressText(int bits, U128 value) {
  if (bits == 32) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
      if (!out.empty()) out += '.';
      out += std::to_string(static_cast<unsigned>((value >> shift) & 0xFF));
    }
    return out;
  }
  Q_IPV6ADDR bytes;
  for (int i = 15; i >= 0; --i) {
    bytes[i] = static_cast<quint8>(value & 0xFF);
    value >>= 8;
  }
  return QHostAddress(bytes).toString().toStdString();
}

void appendCidrTexts(int bits, const Range& range, std::vector<std::string>& out) {
  U128 cursor = range.start;
  while (true) {
    const int align = cursor == 0 ? bits : trailingZeros(cursor);
    const U128 span = range.end - cursor;  // block size - 1
    const int fit = span == kAllOnes ? 128 : floorLog2(span + 1);
    const int k = std::min(align, fit);
    out.push_back(addressText(bits, cursor) + "/" + std::to_string(bits - k));
    const U128 blockEnd = cursor + blockMask(k);
    if (blockEnd >= range.end) break;
    cursor = blockEnd + 1;
  }
}

struct CidrLists {
  std::vector<std::string> includes;
  std::vector<std::string> excludes;
};

}  // namespace

std::vector<std::string> tunExcludeAddresses(const models::Tun& tun, bool bypassPrivateRoute) {
  std::vector<std::string> out = tun.routeExcludeAddress.toVector();
  if (bypassPrivateRoute) out.insert(out.end(), kReservedRanges.begin(), kReservedRanges.end());
  return out;
}

std::vector<std::string> subtractCidrs(const std::vector<std::string>& includes,
                                       const std::vector<std::string>& excludes) {
  auto parseAll = [](const std::vector<std::string>& texts) {
    std::vector<Cidr> cidrs;
    for (const std::string& text : texts) {
      if (auto cidr = parseCidr(text)) cidrs.push_back(*cidr);
    }
    return cidrs;
  };
  auto ofFamily = [](const std::vector<Cidr>& cidrs, int bits) {
    std::vector<Range> ranges;
    for (const Cidr& cidr : cidrs) {
      if (cidr.bits == bits) ranges.push_back(cidr.range);
    }
    return ranges;
  };
  const std::vector<Cidr> included = parseAll(includes);
  const std::vector<Cidr> excluded = parseAll(excludes);
  std::vector<std::string> out;
  for (int bits : {32, 128}) {
    std::vector<Range> inc = ofFamily(included, bits);
    if (inc.empty()) inc.push_back(Range{0, lastOf(bits)});
    for (const Range& range : subtracted(merged(std::move(inc)), merged(ofFamily(excluded, bits)))) {
      appendCidrTexts(bits, range, out);
    }
  }
  return out;
}

QCoro::Task<std::vector<std::string>> subtractCidrsInBackground(std::vector<std::string> includes,
                                                               std::vector<std::string> excludes) {
  return async::runInBackground([](CidrLists lists) { return subtractCidrs(lists.includes, lists.excludes); },
                                CidrLists{std::move(includes), std::move(excludes)});
}

}  // namespace korvel::common
