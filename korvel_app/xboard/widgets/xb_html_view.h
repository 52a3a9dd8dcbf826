#pragma once

// Panel HTML drawn natively in a widget: the document is built once per text and width change,
// links are reported with their address, inline objects take their own clicks.

#include <QWidget>
#include <functional>

#include "korvel_app/xboard/html/html_document.h"

namespace korvel::xboard {

// A font of `size` logical pixels and `weight`: the panel theme's family unless one is named, with
// the application's fallback faces.
QFont xbPixelFont(double size, int weight, const QString& family = {});

// `foreground` moved in lightness, away from `background`, until it reaches `ratio`: painted
// small text loses some contrast to smoothing, so the panel's own labels keep a margin above 4.5.
QColor xbReadableWithMargin(const QColor& foreground, const QColor& background, double ratio = 5.5);

class XbHtmlView : public QWidget {
 public:
  explicit XbHtmlView(QWidget* parent = nullptr);

  // Builds the document of `html` with `options`.
  void setHtml(const QString& html, html::HtmlRenderOptions options);
  // Told the address of a tapped link.
  void setOnLink(std::function<void(const QString&)> onLink) { _onLink = std::move(onLink); }

  html::HtmlDocument& document() { return _document; }
  QString plainText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  html::HtmlDocument _document;
  std::function<void(const QString&)> _onLink;
  QString _pressedLink;
  int _pressedObject = -1;
};

}  // namespace korvel::xboard
