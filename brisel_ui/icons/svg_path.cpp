#include "brisel_ui/icons/svg_path.h"

#include <QPainterPath>
#include <cctype>
#include <charconv>
#include <cmath>
#include <numbers>

namespace brisel {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// A command's letter and how many numbers one repetition of it takes.
int argumentCount(char command) {
  switch (std::tolower(static_cast<unsigned char>(command))) {
    case 'm':
    case 'l':
    case 't': return 2;
    case 'h':
    case 'v': return 1;
    case 'c': return 6;
    case 's':
    case 'q': return 4;
    case 'a': return 7;
    case 'z': return 0;
    default: return -1;
  }
}

class Reader {
 public:
  explicit Reader(std::string_view text) : _text(text) {}

  std::size_t offset() const { return _at; }
  bool atEnd() {
    skipSpaces();
    return _at >= _text.size();
  }
  char peek() const { return _text[_at]; }
  void advance() { ++_at; }

  void skipSpaces() {
    while (_at < _text.size() && isSpace(_text[_at])) ++_at;
  }
  void skipSeparator() {
    skipSpaces();
    if (_at < _text.size() && _text[_at] == ',') {
      ++_at;
      skipSpaces();
    }
  }

  bool startsNumber() {
    skipSpaces();
    if (_at >= _text.size()) return false;
    const char c = _text[_at];
    return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
  }

  // A number of the path grammar: sign, digits, fraction, exponent. "1.5.5" is two numbers.
  std::optional<double> number() {
    skipSpaces();
    const std::size_t start = _at;
    std::size_t i = _at;
    if (i < _text.size() && (_text[i] == '+' || _text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < _text.size() && std::isdigit(static_cast<unsigned char>(_text[i]))) ++i, ++digits;
    if (i < _text.size() && _text[i] == '.') {
      ++i;
      while (i < _text.size() && std::isdigit(static_cast<unsigned char>(_text[i]))) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < _text.size() && (_text[i] == 'e' || _text[i] == 'E')) {
      std::size_t j = i + 1;
      if (j < _text.size() && (_text[j] == '+' || _text[j] == '-')) ++j;
      std::size_t expDigits = 0;
      while (j < _text.size() && std::isdigit(static_cast<unsigned char>(_text[j]))) ++j, ++expDigits;
      if (expDigits > 0) i = j;
    }
    // from_chars takes no leading '+'.
    const std::size_t from = _text[start] == '+' ? start + 1 : start;
    double value = 0;
    const auto [end, ec] = std::from_chars(_text.data() + from, _text.data() + i, value);
    if (ec != std::errc() || end != _text.data() + i || !std::isfinite(value)) return std::nullopt;
    _at = i;
    skipSeparator();
    return value;
  }

  // An arc flag: a single 0 or 1, which needs no separator after it.
  std::optional<bool> flag() {
    skipSpaces();
    if (_at >= _text.size() || (_text[_at] != '0' && _text[_at] != '1')) return std::nullopt;
    const bool value = _text[_at] == '1';
    ++_at;
    skipSeparator();
    return value;
  }

 private:
  std::string_view _text;
  std::size_t _at = 0;
};

// The arc from `from` to `to` as cubics, by the endpoint-to-centre conversion of the path
// rules; out-of-range radii are scaled up until the arc fits.
void appendArc(std::vector<SvgPathCommand>& out, QPointF from, double rx, double ry, double angleDegrees,
               bool largeArc, bool sweep, QPointF to) {
  if (from == to) return;
  rx = std::abs(rx);
  ry = std::abs(ry);
  if (rx == 0 || ry == 0) {
    out.push_back({SvgPathCommand::Kind::line, {}, {}, to});
    return;
  }
  const double phi = angleDegrees * std::numbers::pi / 180;
  const double cosPhi = std::cos(phi);
  const double sinPhi = std::sin(phi);
  const double dx = (from.x() - to.x()) / 2;
  const double dy = (from.y() - to.y()) / 2;
  const double x1 = cosPhi * dx + sinPhi * dy;
  const double y1 = -sinPhi * dx + cosPhi * dy;
  const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  if (lambda > 1) {
    const double scale = std::sqrt(lambda);
    rx *= scale;
    ry *= scale;
  }
  const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
  if (largeArc == sweep) coef = -coef;
  const double cx1 = coef * rx * y1 / ry;
  const double cy1 = -coef * ry * x1 / rx;
  const double cx = cosPhi * cx1 - sinPhi * cy1 + (from.x() + to.x()) / 2;
  const double cy = sinPhi * cx1 + cosPhi * cy1 + (from.y() + to.y()) / 2;
  const auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const double theta1 = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
  double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  // At most a quarter turn per cubic.
  const int segments = std::max(1, int(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-9)));
  const double step = delta / segments;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  const auto point = [&](double t) {
    const double ex = rx * std::cos(t);
    const double ey = ry * std::sin(t);
    return QPointF(cosPhi * ex - sinPhi * ey + cx, sinPhi * ex + cosPhi * ey + cy);
  };
  const auto derivative = [&](double t) {
    const double ex = -rx * std::sin(t);
    const double ey = ry * std::cos(t);
    return QPointF(cosPhi * ex - sinPhi * ey, sinPhi * ex + cosPhi * ey);
  };
  double t = theta1;
  QPointF start = from;
  for (int i = 0; i < segments; ++i) {
    const double next = t + step;
    const QPointF end = i == segments - 1 ? to : point(next);
    out.push_back({SvgPathCommand::Kind::cubic, start + derivative(t) * k, end - derivative(next) * k, end});
    start = end;
    t = next;
  }
}

SvgPathParse failure(std::size_t offset, const char* message) {
  return {.commands = {}, .error = SvgPathError{offset, QString::fromLatin1(message)}};
}

}  // namespace

SvgPathParse parseSvgPathData(std::string_view data) {
  if (data.size() > kMaxSvgPathDataLength) return failure(0, "path data too long");
  Reader reader(data);
  std::vector<SvgPathCommand> out;
  QPointF current;
  QPointF subpathStart;
  // The reflected control point of a smooth cubic or quadratic, when the previous command
  // was of the same family.
  std::optional<QPointF> lastCubicControl;
  std::optional<QPointF> lastQuadControl;
  char command = 0;
  bool first = true;
  while (!reader.atEnd()) {
    const std::size_t commandAt = reader.offset();
    if (std::isalpha(static_cast<unsigned char>(reader.peek()))) {
      command = reader.peek();
      if (argumentCount(command) < 0) return failure(commandAt, "unknown command");
      reader.advance();
    } else if (command == 0) {
      return failure(commandAt, "path data must start with a move");
    } else if (argumentCount(command) == 0 || !reader.startsNumber()) {
      return failure(commandAt, "unexpected character");
    }
    // Otherwise the previous command repeats with new numbers.
    if (first && command != 'M' && command != 'm') return failure(commandAt, "path data must start with a move");
    first = false;
    const bool relative = std::islower(static_cast<unsigned char>(command));
    const QPointF base = relative ? current : QPointF();
    const int count = argumentCount(command);
    double n[7] = {};
    std::optional<bool> flags[2];
    for (int i = 0; i < count; ++i) {
      if (std::tolower(static_cast<unsigned char>(command)) == 'a' && (i == 3 || i == 4)) {
        flags[i - 3] = reader.flag();
        if (!flags[i - 3]) return failure(reader.offset(), "expected an arc flag (0 or 1)");
        continue;
      }
      const std::optional<double> value = reader.number();
      if (!value) return failure(reader.offset(), "expected a number");
      n[i] = *value;
    }
    std::optional<QPointF> cubicControl;
    std::optional<QPointF> quadControl;
    switch (std::tolower(static_cast<unsigned char>(command))) {
      case 'm': {
        current = base + QPointF(n[0], n[1]);
        subpathStart = current;
        out.push_back({SvgPathCommand::Kind::move, {}, {}, current});
        // Further pairs after a move are lines.
        command = relative ? 'l' : 'L';
        break;
      }
      case 'l':
        current = base + QPointF(n[0], n[1]);
        out.push_back({SvgPathCommand::Kind::line, {}, {}, current});
        break;
      case 'h':
        current = QPointF(relative ? current.x() + n[0] : n[0], current.y());
        out.push_back({SvgPathCommand::Kind::line, {}, {}, current});
        break;
      case 'v':
        current = QPointF(current.x(), relative ? current.y() + n[0] : n[0]);
        out.push_back({SvgPathCommand::Kind::line, {}, {}, current});
        break;
      case 'c': {
        const QPointF c1 = base + QPointF(n[0], n[1]);
        const QPointF c2 = base + QPointF(n[2], n[3]);
        current = base + QPointF(n[4], n[5]);
        out.push_back({SvgPathCommand::Kind::cubic, c1, c2, current});
        cubicControl = c2;
        break;
      }
      case 's': {
        const QPointF c1 = lastCubicControl ? 2 * current - *lastCubicControl : current;
        const QPointF c2 = base + QPointF(n[0], n[1]);
        current = base + QPointF(n[2], n[3]);
        out.push_back({SvgPathCommand::Kind::cubic, c1, c2, current});
        cubicControl = c2;
        break;
      }
      case 'q':
      case 't': {
        const bool smooth = std::tolower(static_cast<unsigned char>(command)) == 't';
        const QPointF q = smooth ? (lastQuadControl ? 2 * current - *lastQuadControl : current)
                                 : base + QPointF(n[0], n[1]);
        const QPointF end = smooth ? base + QPointF(n[0], n[1]) : base + QPointF(n[2], n[3]);
        out.push_back({SvgPathCommand::Kind::cubic, current + (q - current) * (2.0 / 3), end + (q - end) * (2.0 / 3),
                       end});
        current = end;
        quadControl = q;
        break;
      }
      case 'a': {
        const QPointF end = base + QPointF(n[5], n[6]);
        appendArc(out, current, n[0], n[1], n[2], *flags[0], *flags[1], end);
        current = end;
        break;
      }
      case 'z':
        out.push_back({SvgPathCommand::Kind::close, {}, {}, subpathStart});
        current = subpathStart;
        break;
    }
    lastCubicControl = cubicControl;
    lastQuadControl = quadControl;
  }
  return {.commands = std::move(out), .error = std::nullopt};
}

void appendSvgCommands(QPainterPath& path, const std::vector<SvgPathCommand>& commands) {
  for (const SvgPathCommand& c : commands) {
    switch (c.kind) {
      case SvgPathCommand::Kind::move: path.moveTo(c.p3); break;
      case SvgPathCommand::Kind::line: path.lineTo(c.p3); break;
      case SvgPathCommand::Kind::cubic: path.cubicTo(c.p1, c.p2, c.p3); break;
      case SvgPathCommand::Kind::close: path.closeSubpath(); break;
    }
  }
}

QPainterPath svgPathToPainterPath(std::string_view data) {
  QPainterPath path;
  const SvgPathParse parse = parseSvgPathData(data);
  if (parse.ok()) appendSvgCommands(path, parse.commands);
  return path;
}

}  // namespace brisel
