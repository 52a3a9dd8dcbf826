#include "korvel_app/screens/components/qr/qr_matrix.h"

#include <QByteArray>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace korvel::screens {

namespace {

// The error-correction structure of one version at level M: every block carries the same
// number of correction codewords; blocks of the second group hold one data codeword more.
struct QrBlockGroup {
  int blocks;
  int dataCodewords;
};

struct QrLevelM {
  int correctionCodewords;
  QrBlockGroup first;
  QrBlockGroup second;
};

constexpr QrLevelM kQrLevelM[QrMatrix::kMaxVersion] = {
    {10, {1, 16}, {0, 0}},   {16, {1, 28}, {0, 0}},   {26, {1, 44}, {0, 0}},   {18, {2, 32}, {0, 0}},
    {24, {2, 43}, {0, 0}},   {16, {4, 27}, {0, 0}},   {18, {4, 31}, {0, 0}},   {22, {2, 38}, {2, 39}},
    {22, {3, 36}, {2, 37}},  {26, {4, 43}, {1, 44}},  {30, {1, 50}, {4, 51}},  {22, {6, 36}, {2, 37}},
    {22, {8, 37}, {1, 38}},  {24, {4, 40}, {5, 41}},  {24, {5, 41}, {5, 42}},  {28, {7, 45}, {3, 46}},
    {28, {10, 46}, {1, 47}}, {26, {9, 43}, {4, 44}},  {26, {3, 44}, {11, 45}}, {26, {3, 41}, {13, 42}},
    {26, {17, 42}, {0, 0}},  {28, {17, 46}, {0, 0}},  {28, {4, 47}, {14, 48}}, {28, {6, 45}, {14, 46}},
    {28, {8, 47}, {13, 48}}, {28, {19, 46}, {4, 47}}, {28, {22, 45}, {3, 46}}, {28, {3, 45}, {23, 46}},
    {28, {21, 45}, {7, 46}}, {28, {19, 47}, {10, 48}}, {28, {2, 46}, {29, 47}}, {28, {10, 46}, {23, 47}},
    {28, {14, 46}, {21, 47}}, {28, {14, 46}, {23, 47}}, {28, {12, 47}, {26, 48}}, {28, {6, 47}, {34, 48}},
    {28, {29, 46}, {14, 47}}, {28, {13, 46}, {32, 47}}, {28, {40, 47}, {7, 48}}, {28, {18, 47}, {31, 48}},
};

// Row and column centres of the alignment patterns; 0 ends a list.
constexpr std::uint8_t kQrAlignment[QrMatrix::kMaxVersion][8] = {
    {},
    {6, 18},
    {6, 22},
    {6, 26},
    {6, 30},
    {6, 34},
    {6, 22, 38},
    {6, 24, 42},
    {6, 26, 46},
    {6, 28, 50},
    {6, 30, 54},
    {6, 32, 58},
    {6, 34, 62},
    {6, 26, 46, 66},
    {6, 26, 48, 70},
    {6, 26, 50, 74},
    {6, 30, 54, 78},
    {6, 30, 56, 82},
    {6, 30, 58, 86},
    {6, 34, 62, 90},
    {6, 28, 50, 72, 94},
    {6, 26, 50, 74, 98},
    {6, 30, 54, 78, 102},
    {6, 28, 54, 80, 106},
    {6, 32, 58, 84, 110},
    {6, 30, 58, 86, 114},
    {6, 34, 62, 90, 118},
    {6, 26, 50, 74, 98, 122},
    {6, 30, 54, 78, 102, 126},
    {6, 26, 52, 78, 104, 130},
    {6, 30, 56, 82, 108, 134},
    {6, 34, 60, 86, 112, 138},
    {6, 30, 58, 86, 114, 142},
    {6, 34, 62, 90, 118, 146},
    {6, 30, 54, 78, 102, 126, 150},
    {6, 24, 50, 76, 102, 128, 154},
    {6, 28, 54, 80, 106, 132, 158},
    {6, 32, 58, 84, 110, 136, 162},
    {6, 26, 54, 82, 110, 138, 166},
    {6, 30, 58, 86, 114, 142, 170},
};

const QrLevelM& qrLevelOf(int version) { return kQrLevelM[version - 1]; }

int qrDataCodewordsOf(int version) {
  const QrLevelM& level = qrLevelOf(version);
  return level.first.blocks * level.first.dataCodewords + level.second.blocks * level.second.dataCodewords;
}

// GF(256) over x^8 + x^4 + x^3 + x^2 + 1.
struct QrField {
  std::array<std::uint8_t, 256> exp{};
  std::array<std::uint8_t, 256> log{};

  std::uint8_t multiply(std::uint8_t a, std::uint8_t b) const {
    if (a == 0 || b == 0) return 0;
    return exp[(log[a] + log[b]) % 255];
  }
};

const QrField& qrField() {
  static const QrField field = [] {
    QrField f;
    for (int i = 0; i < 8; ++i) f.exp[std::size_t(i)] = std::uint8_t(1u << i);
    for (std::size_t i = 8; i < 256; ++i) f.exp[i] = f.exp[i - 4] ^ f.exp[i - 5] ^ f.exp[i - 6] ^ f.exp[i - 8];
    for (std::size_t i = 0; i < 255; ++i) f.log[f.exp[i]] = std::uint8_t(i);
    return f;
  }();
  return field;
}

// The data bit stream, most significant bit first, into a zero-filled buffer of fixed length.
class QrBitWriter {
 public:
  explicit QrBitWriter(std::size_t bytes) : _buffer(bytes, 0) {}

  void write(std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i, ++_bits)
      if ((value >> i) & 1u) _buffer[_bits >> 3] |= std::uint8_t(0x80u >> (_bits & 7));
  }
  std::size_t bitsWritten() const { return _bits; }
  std::size_t capacityBits() const { return _buffer.size() * 8; }
  std::vector<std::uint8_t> take() { return std::move(_buffer); }

 private:
  std::vector<std::uint8_t> _buffer;
  std::size_t _bits = 0;
};

// The generator of `n` correction codewords, highest degree first (the leading 1 included).
std::vector<std::uint8_t> qrGenerator(int n) {
  const QrField& field = qrField();
  std::vector<std::uint8_t> poly{1};
  for (int i = 0; i < n; ++i) {
    const std::uint8_t root = field.exp[std::size_t(i % 255)];
    std::vector<std::uint8_t> next(poly.size() + 1, 0);
    for (std::size_t j = 0; j < poly.size(); ++j) {
      next[j] ^= poly[j];
      next[j + 1] ^= field.multiply(poly[j], root);
    }
    poly = std::move(next);
  }
  return poly;
}

// The bytes of the data stream: header, count, bytes, terminator and padding.
std::vector<std::uint8_t> qrDataStream(const QByteArray& bytes, bool eci, int version) {
  QrBitWriter writer(std::size_t(qrDataCodewordsOf(version)));
  if (eci) {
    writer.write(0b0111, 4);
    writer.write(26, 8);  // UTF-8
  }
  writer.write(0b0100, 4);
  writer.write(std::uint32_t(bytes.size()), version <= 9 ? 8 : 16);
  for (char byte : bytes) writer.write(std::uint8_t(byte), 8);
  if (writer.capacityBits() - writer.bitsWritten() >= 4) writer.write(0, 4);
  writer.write(0, int((8 - writer.bitsWritten() % 8) % 8));
  std::vector<std::uint8_t> data = writer.take();
  const std::size_t used = (writer.bitsWritten() + 7) / 8;
  for (std::size_t i = used; i < data.size(); ++i) data[i] = (i - used) % 2 == 0 ? 0xEC : 0x11;
  return data;
}

// The data with the correction codewords of every block, interleaved.
std::vector<std::uint8_t> qrCodewords(const std::vector<std::uint8_t>& data, int version) {
  const QrLevelM& level = qrLevelOf(version);
  const int n = level.correctionCodewords;
  const QrField& field = qrField();
  const std::vector<std::uint8_t> generator = qrGenerator(n);
  std::array<std::uint8_t, 32> generatorLog{};
  for (int j = 0; j < n; ++j) generatorLog[std::size_t(j)] = field.log[generator[std::size_t(j + 1)]];

  struct Block {
    std::size_t start;
    int length;
  };
  std::vector<Block> blocks;
  std::size_t offset = 0;
  for (const QrBlockGroup& group : {level.first, level.second})
    for (int b = 0; b < group.blocks; ++b) {
      blocks.push_back({offset, group.dataCodewords});
      offset += std::size_t(group.dataCodewords);
    }
  const int longest = blocks.back().length;

  std::vector<std::uint8_t> correction(blocks.size() * std::size_t(n), 0);
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    std::uint8_t* remainder = correction.data() + b * std::size_t(n);
    for (int i = 0; i < blocks[b].length; ++i) {
      const std::uint8_t factor = data[blocks[b].start + std::size_t(i)] ^ remainder[0];
      std::copy(remainder + 1, remainder + n, remainder);
      remainder[n - 1] = 0;
      if (factor == 0) continue;
      const int factorLog = field.log[factor];
      for (int j = 0; j < n; ++j) {
        int e = generatorLog[std::size_t(j)] + factorLog;
        if (e >= 255) e -= 255;
        remainder[j] ^= field.exp[std::size_t(e)];
      }
    }
  }

  std::vector<std::uint8_t> out;
  out.reserve(data.size() + correction.size());
  for (int j = 0; j < longest; ++j)
    for (const Block& block : blocks)
      if (j < block.length) out.push_back(data[block.start + std::size_t(j)]);
  for (int k = 0; k < n; ++k)
    for (std::size_t b = 0; b < blocks.size(); ++b) out.push_back(correction[b * std::size_t(n) + std::size_t(k)]);
  return out;
}

// A code under construction: its function patterns (0 free for data, else kLight or kDark).
class QrBuilder {
 public:
  explicit QrBuilder(int version) : _version(version), _size(4 * version + 17), _function(std::size_t(_size * _size), 0) {
    const int s = _size;
    drawFinder(0, 0);
    drawFinder(s - 7, 0);
    drawFinder(0, s - 7);
    const std::uint8_t* centres = kQrAlignment[version - 1];
    for (int i = 0; i < 8 && centres[i]; ++i)
      for (int j = 0; j < 8 && centres[j]; ++j)
        if (at(centres[i], centres[j]) == 0) drawAlignment(centres[i], centres[j]);
    for (int i = 8; i <= s - 9; ++i) {
      const std::uint8_t colour = i % 2 == 0 ? QrMatrix::kDark : QrMatrix::kLight;
      if (at(6, i) == 0) set(6, i, colour);
      if (at(i, 6) == 0) set(i, 6, colour);
    }
    forEachFormatModule([this](int row, int column, int) { set(row, column, QrMatrix::kLight); });
    set(s - 8, 8, QrMatrix::kLight);
    if (version >= 7)
      forEachVersionModule([this](int row, int column, int) { set(row, column, QrMatrix::kLight); });
  }

  int size() const { return _size; }
  int version() const { return _version; }
  const std::vector<std::uint8_t>& function() const { return _function; }

  // Calls `f(row, column, bit)` for the 15 format bits in both copies.
  template <class F>
  void forEachFormatModule(F f) const {
    const int s = _size;
    for (int i = 0; i < 15; ++i) {
      f(i <= 5 ? i : i <= 7 ? i + 1 : s - 15 + i, 8, i);
      f(8, i <= 7 ? s - 1 - i : i == 8 ? 7 : 14 - i, i);
    }
  }
  // Calls `f(row, column, bit)` for the 18 version bits in both copies.
  template <class F>
  void forEachVersionModule(F f) const {
    const int s = _size;
    for (int i = 0; i < 18; ++i) {
      f(i / 3, s - 11 + i % 3, i);
      f(s - 11 + i % 3, i / 3, i);
    }
  }

 private:
  std::uint8_t at(int row, int column) const { return _function[std::size_t(row * _size + column)]; }
  void set(int row, int column, std::uint8_t colour) { _function[std::size_t(row * _size + column)] = colour; }

  void drawFinder(int top, int left) {
    for (int dr = -1; dr <= 7; ++dr)
      for (int dc = -1; dc <= 7; ++dc) {
        const int row = top + dr, column = left + dc;
        if (row < 0 || column < 0 || row >= _size || column >= _size) continue;
        const int ring = std::max(std::abs(dr - 3), std::abs(dc - 3));
        set(row, column, ring == 2 || ring == 4 ? QrMatrix::kLight : QrMatrix::kDark);
      }
  }
  void drawAlignment(int row, int column) {
    for (int dr = -2; dr <= 2; ++dr)
      for (int dc = -2; dc <= 2; ++dc)
        set(row + dr, column + dc, std::max(std::abs(dr), std::abs(dc)) == 1 ? QrMatrix::kLight : QrMatrix::kDark);
  }

  int _version;
  int _size;
  std::vector<std::uint8_t> _function;
};

// Candidates are kept with a border of one empty (0) module on every side, so that the
// penalty reads neighbours without bounds checks: the border matches neither colour.
struct QrPadded {
  int size;
  int stride;
  std::vector<std::uint8_t> cells;

  explicit QrPadded(int s) : size(s), stride(s + 2), cells(std::size_t(stride * stride), 0) {}
  std::uint8_t& at(int row, int column) { return cells[std::size_t((row + 1) * stride + column + 1)]; }
};

constexpr unsigned kQrFinderRun = 0b1011101;

// The penalty times s², so that candidates compare exactly in integers.
std::int64_t qrScaledPenalty(const QrPadded& matrix) {
  const int s = matrix.size;
  const int w = matrix.stride;
  std::int64_t base = 0;
  std::int64_t dark = 0;
  std::vector<std::uint8_t> columnRuns(std::size_t(w), 0);
  for (int r = 0; r < s; ++r) {
    const std::uint8_t* up = matrix.cells.data() + std::size_t(r * w);
    const std::uint8_t* row = up + w;
    const std::uint8_t* down = row + w;
    unsigned rowRun = 0;
    for (int c = 1; c <= s; ++c) {
      const std::uint8_t v = row[c];
      const int same = (up[c - 1] == v) + (up[c] == v) + (up[c + 1] == v) + (row[c - 1] == v) + (row[c + 1] == v) +
                       (down[c - 1] == v) + (down[c] == v) + (down[c + 1] == v);
      if (same > 5) base += same - 2;
      if (row[c + 1] == v && down[c] == v && down[c + 1] == v) base += 3;
      const unsigned isDark = v == QrMatrix::kDark;
      dark += isDark;
      // The last seven modules across and down, newest in the lowest bit: a run that starts
      // dark matches only once seven modules are in.
      rowRun = ((rowRun << 1) | isDark) & 0x7F;
      const unsigned columnRun = ((unsigned(columnRuns[std::size_t(c)]) << 1) | isDark) & 0x7F;
      columnRuns[std::size_t(c)] = std::uint8_t(columnRun);
      base += (rowRun == kQrFinderRun ? 40 : 0) + (columnRun == kQrFinderRun ? 40 : 0);
    }
  }
  const std::int64_t area = std::int64_t(s) * s;
  return base * area + 2 * std::abs(100 * dark - 50 * area);
}

bool qrMaskHolds(int mask, int r, int c) {
  switch (mask) {
    case 0: return (r + c) % 2 == 0;
    case 1: return r % 2 == 0;
    case 2: return c % 3 == 0;
    case 3: return (r + c) % 3 == 0;
    case 4: return (r / 2 + c / 3) % 2 == 0;
    case 5: return (r * c) % 2 + (r * c) % 3 == 0;
    case 6: return ((r * c) % 2 + (r * c) % 3) % 2 == 0;
    default: return ((r + c) % 2 + (r * c) % 3) % 2 == 0;
  }
}

std::uint32_t qrFormatBits(int mask) {
  const std::uint32_t data = std::uint32_t(mask);  // level M is 00
  std::uint32_t remainder = data;
  for (int i = 0; i < 10; ++i) remainder = (remainder << 1) ^ ((remainder >> 9) * 0x537);
  return ((data << 10) | (remainder & 0x3FF)) ^ 0x5412;
}

std::uint32_t qrVersionBits(int version) {
  std::uint32_t remainder = std::uint32_t(version);
  for (int i = 0; i < 12; ++i) remainder = (remainder << 1) ^ ((remainder >> 11) * 0x1F25);
  return (std::uint32_t(version) << 12) | (remainder & 0xFFF);
}

}  // namespace

namespace detail {

int qrDataCodewords(int version) { return qrDataCodewordsOf(version); }

double qrPenaltyScore(const std::vector<std::uint8_t>& modules, int size) {
  QrPadded padded(size);
  for (int r = 0; r < size; ++r)
    for (int c = 0; c < size; ++c) padded.at(r, c) = modules[std::size_t(r * size + c)];
  return double(qrScaledPenalty(padded)) / (double(size) * size);
}

}  // namespace detail

std::optional<QrMatrix> QrMatrix::encode(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  // Readers take bytes without an ECI as Latin-1 or guess; any byte above 127 is UTF-8 only
  // when the header says so.
  const bool eci = std::any_of(bytes.begin(), bytes.end(), [](char byte) { return std::uint8_t(byte) > 127; });
  int version = 0;
  for (int v = 1; v <= kMaxVersion && version == 0; ++v) {
    const std::int64_t bits = 8 * std::int64_t(bytes.size()) + (eci ? 16 : 4) + (v <= 9 ? 8 : 16);
    if (std::int64_t(qrDataCodewordsOf(v)) * 8 >= bits) version = v;
  }
  if (version == 0) return std::nullopt;

  const std::vector<std::uint8_t> codewords = qrCodewords(qrDataStream(bytes, eci, version), version);
  const QrBuilder builder(version);
  const int s = builder.size();
  const std::vector<std::uint8_t>& function = builder.function();

  // Function patterns, then the codewords in the zig-zag; remainder bits stay light.
  QrPadded placed(s);
  for (int r = 0; r < s; ++r)
    for (int c = 0; c < s; ++c) {
      const std::uint8_t f = function[std::size_t(r * s + c)];
      placed.at(r, c) = f == 0 ? kLight : f;
    }
  const std::size_t totalBits = codewords.size() * 8;
  std::size_t bit = 0;
  // Each data module's padded index and the masks that flip it (bit m for mask m).
  struct FreeCell {
    int index;
    std::uint8_t masks;
  };
  std::vector<FreeCell> freeCells;
  freeCells.reserve(totalBits + 8);
  for (int right = s - 1; right >= 1; right -= 2) {
    if (right == 6) right = 5;
    const bool upward = ((right + 1) & 2) == 0;
    for (int step = 0; step < s; ++step) {
      const int r = upward ? s - 1 - step : step;
      for (int j = 0; j < 2; ++j) {
        const int c = right - j;
        if (function[std::size_t(r * s + c)] != 0) continue;
        std::uint8_t masks = 0;
        for (int mask = 0; mask < 8; ++mask) masks |= std::uint8_t(qrMaskHolds(mask, r, c) << mask);
        freeCells.push_back({(r + 1) * placed.stride + c + 1, masks});
        if (bit < totalBits) {
          if ((codewords[bit >> 3] >> (7 - (bit & 7))) & 1) placed.at(r, c) = kDark;
          ++bit;
        }
      }
    }
  }

  // Every mask in turn; the lowest score wins, the lower number on a tie.
  QrPadded candidate = placed;
  QrPadded best = placed;
  std::int64_t bestScore = 0;
  int bestMask = -1;
  for (int mask = 0; mask < 8; ++mask) {
    candidate.cells = placed.cells;
    for (const FreeCell& cell : freeCells)
      candidate.cells[std::size_t(cell.index)] ^= std::uint8_t(((cell.masks >> mask) & 1u) * 3u);
    const std::int64_t score = qrScaledPenalty(candidate);
    if (bestMask < 0 || score < bestScore) {
      bestScore = score;
      bestMask = mask;
      std::swap(best.cells, candidate.cells);
    }
  }

  std::vector<std::uint8_t> modules(std::size_t(s * s));
  for (int r = 0; r < s; ++r)
    std::copy_n(best.cells.begin() + (r + 1) * best.stride + 1, s, modules.begin() + r * s);
  const auto put = [&](int row, int column, bool on) { modules[std::size_t(row * s + column)] = on ? kDark : kLight; };
  const std::uint32_t format = qrFormatBits(bestMask);
  builder.forEachFormatModule([&](int row, int column, int i) { put(row, column, (format >> i) & 1u); });
  put(s - 8, 8, true);
  if (version >= 7) {
    const std::uint32_t versionBits = qrVersionBits(version);
    builder.forEachVersionModule([&](int row, int column, int i) { put(row, column, (versionBits >> i) & 1u); });
  }
  return QrMatrix(s, std::move(modules));
}

}  // namespace korvel::screens
