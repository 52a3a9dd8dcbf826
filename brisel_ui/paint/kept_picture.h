#pragma once

#include <QImage>
#include <QSize>
#include <functional>
#include <optional>

class QPainter;

namespace brisel {

namespace detail {

// Draws `image` at the painter's origin, first painting it anew with `paint` when `fresh` is
// false or the painter's pixel size or ratio changed. False, and nothing drawn, where the
// picture would not land pixel for pixel (a scaled or fractionally moved painter) or would be
// too large to keep.
bool drawKeptPicture(QPainter& painter, QSize size, bool fresh, QImage& image,
                     const std::function<void(QPainter&)>& paint);

}  // namespace detail

// The still picture of a widget (a fill, an outline) kept across frames: a frame at rest blits
// it instead of filling and stroking shapes again. `Key` holds everything the picture shows
// besides the widget's size.
template <class Key>
class KeptPicture {
 public:
  // False when the caller must paint directly (see detail::drawKeptPicture).
  bool draw(QPainter& painter, QSize size, const Key& key, const std::function<void(QPainter&)>& paint) {
    const bool fresh = _key && *_key == key;
    if (!detail::drawKeptPicture(painter, size, fresh, _image, paint)) {
      drop();
      return false;
    }
    _key = key;
    return true;
  }
  qsizetype bytes() const { return _image.sizeInBytes(); }
  // While it moves it is drawn directly: nothing is held meanwhile.
  void drop() {
    _image = QImage();
    _key.reset();
  }

 private:
  std::optional<Key> _key;
  QImage _image;
};

}  // namespace brisel
