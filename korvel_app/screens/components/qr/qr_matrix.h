#pragma once

// A QR code after ISO/IEC 18004 in one configuration: byte mode, error-correction level M, the
// smallest version (1 to 40) that holds the text's UTF-8 bytes, with the UTF-8 ECI header when
// a byte lies above 127. The data mask is chosen by a penalty score of our own (see
// `detail::qrPenaltyScore`), so it may differ from another encoder's choice; the code decodes
// all the same.

#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace korvel::screens {

class QrMatrix {
 public:
  static constexpr std::uint8_t kLight = 1;
  static constexpr std::uint8_t kDark = 2;
  static constexpr int kMaxVersion = 40;

  // The code for `text`, or none when its bytes do not fit version 40. Pure; nothing is cached.
  static std::optional<QrMatrix> encode(const QString& text);

  // Modules per side: 4 × version + 17.
  int size() const { return _size; }
  int version() const { return (_size - 17) / 4; }
  // size × size, row-major (row × size + column), each kLight or kDark.
  const std::vector<std::uint8_t>& modules() const { return _modules; }
  bool isDark(int row, int column) const { return _modules[std::size_t(row) * std::size_t(_size) + std::size_t(column)] == kDark; }

  bool operator==(const QrMatrix&) const = default;

 private:
  QrMatrix(int size, std::vector<std::uint8_t> modules) : _size(size), _modules(std::move(modules)) {}

  int _size;
  std::vector<std::uint8_t> _modules;
};

namespace detail {

// The score by which the encoder picks its mask (lower wins), of a size × size matrix of
// kLight/kDark modules: same-coloured neighbourhoods, 2 × 2 blocks, finder-like runs
// (dark, light, dark, dark, dark, light, dark) across and down, and the distance of the dark
// share from one half.
double qrPenaltyScore(const std::vector<std::uint8_t>& modules, int size);

// The data codewords a version holds at level M.
int qrDataCodewords(int version);

}  // namespace detail

}  // namespace korvel::screens
