#pragma once

// The document layout's handler of inline objects: their size and their painting.

#include <QObject>
#include <QTextObjectInterface>
#include <memory>

#include "korvel_app/xboard/html/html_document.h"

namespace korvel::xboard::html {

inline constexpr int kObjectType = QTextFormat::UserObject + 7;
inline constexpr int kObjectIndex = QTextFormat::UserProperty + 7;

class HtmlObjectHandler : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  HtmlObjectHandler(std::shared_ptr<HtmlObjects> objects, QObject* parent) : QObject(parent), _objects(std::move(objects)) {}

  QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& format) override {
    const int index = format.property(kObjectIndex).toInt();
    if (index < 0 || size_t(index) >= _objects->items.size()) return {};
    return _objects->items[size_t(index)].size;
  }

  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat& format) override {
    const int index = format.property(kObjectIndex).toInt();
    if (index < 0 || size_t(index) >= _objects->items.size()) return;
    _objects->rects[size_t(index)] = rect;
    if (const auto& paint = _objects->items[size_t(index)].paint) paint(*painter, rect);
  }

 private:
  std::shared_ptr<HtmlObjects> _objects;
};

}  // namespace korvel::xboard::html
