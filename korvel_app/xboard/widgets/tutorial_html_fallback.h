#pragma once

// The tutorial reader drawn natively where no web view serves: the reader document's body under
// the tutorial classes' style sheet, images loaded through the application's client, and the
// document builder's copy and jump buttons.

#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

#include "brisel_ui/lists/scroll_area.h"
#include "korvel_app/xboard/html/html_document.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "platform/base/subscription.h"
#include "platform/http/http_client.h"

class QLabel;

namespace brisel {
class ScopeWatcher;
}

namespace korvel::xboard {

class XbHtmlView;
struct XbTokens;

// The style sheet of the tutorial classes, with `primary` as the brand colour.
html::HtmlStyleSheet tutorialStyleSheet(const XbTokens& tokens, QColor primary);

// One image of the article: a placeholder while it loads, "图片加载失败 · 重试" after a failed
// load, else the image fitted to the width. A new load drops the old one. With a recovery
// source, a failure a returning network can mend is loaded again when the network comes back
// while `context` is on screen.
class DirectImage {
 public:
  enum class State { placeholder, failed, image, broken };
  DirectImage(QString src, QString base, std::function<void()> changed, QWidget* context = nullptr,
              XbRecoverySource* recovery = nullptr);
  ~DirectImage();

  State state() const { return _state; }
  // The failure was a connection failure, a time-out or a status of 500 or more: a returning
  // network may retry it.
  bool recoverable() const { return _recoverable; }
  void retry();
  html::HtmlInlineObject object(double width);
  // Follows the recovery source while failed; again each time the context comes on screen.
  void listenRecovery();

 private:
  void _load();
  QCoro::Task<> _fetch(QUrl url, int generation);

  QString _src;
  QString _base;
  std::function<void()> _changed;
  State _state = State::placeholder;
  bool _recoverable = false;
  QImage _image;
  QPointer<QWidget> _context;
  XbRecoverySource* _recoverySource;
  Subscription _recovery;
  int _generation = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  // Ends the loads still under way when the image goes.
  http::CancelToken _loads;
};

class TutorialHtmlFallback : public brisel::ScrollArea {
 public:
  // `recovery`, when given, must outlive the reader.
  TutorialHtmlFallback(QString html, QString baseUri, std::function<void(const QString&)> onLink,
                       QWidget* parent = nullptr, XbRecoverySource* recovery = nullptr);
  ~TutorialHtmlFallback() override;

  XbHtmlView* view() const { return _view; }
  const std::vector<std::unique_ptr<DirectImage>>& images() const { return _images; }
  // The snack bar's text while it shows, else empty.
  QString snackText() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void _build();
  void _copied();

  QString _html;
  QString _base;
  std::function<void(const QString&)> _onLink;
  XbRecoverySource* _recovery;
  XbHtmlView* _view;
  QLabel* _snack;
  std::vector<std::unique_ptr<DirectImage>> _images;
  brisel::ScopeWatcher* _watcher;
  int _builtWidth = -1;
};

}  // namespace korvel::xboard
