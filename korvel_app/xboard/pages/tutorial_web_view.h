#pragma once

// The tutorial reader of one article, and where its links go: an installer link opens the download
// dialog, a link to another article of the same panel site opens that article, anything else goes
// to the system's browser (https only), mail or phone application. Here the reader draws the
// document natively (TutorialHtmlFallback); every change of what it shows starts a new generation,
// and a link of an older one does nothing.

#include <QString>
#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "platform/container/providers.h"

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::xboard {

class TutorialHtmlFallback;
class XbPanelRecoverySource;

// Opens the article with this id and completes once it closes.
using TutorialOpenArticle = std::function<QCoro::Task<void>(std::int64_t id)>;

// What the reader builder gets of an article.
struct TutorialReaderContent {
  // The reader document.
  QString html;
  // The article's resource base, an http(s) address.
  QUrl baseUri;
  TutorialOpenArticle onOpenArticle;
  std::int64_t articleId = 0;
};

// `baseUri` with the fragment "/docs/<id>": the article's address in the panel site.
QUrl tutorialArticleUri(const QUrl& baseUri, std::int64_t id);

using TutorialReaderBuilder = std::function<QWidget*(QWidget* context, const TutorialReaderContent& content)>;
// Default: a TutorialWebView of the content.
extern const container::Provider<TutorialReaderBuilder> tutorialReaderBuilderProvider;

class TutorialWebView : public QWidget {
 public:
  struct Props {
    QString html;
    QUrl baseUri;
    TutorialOpenArticle onOpenArticle;
    QUrl articleUri;
  };
  TutorialWebView(container::ProviderContainer& container, Props props, QWidget* parent = nullptr);
  ~TutorialWebView() override;

  // New content: a new generation, so that late links of the old one do nothing.
  void setProps(Props props);
  const Props& props() const { return _props; }
  int generation() const { return _generation; }
  TutorialHtmlFallback* reader() const { return _reader; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The tests' way to the link handler.
  friend struct TutorialWebViewTestAccess;

  // What a link of generation `generation` does; whether it was acted on.
  QCoro::Task<bool> _handleLink(QString address, int generation);
  bool _isCurrent(int generation) const;
  void _build();

  container::ProviderContainer* _container;
  Props _props;
  int _generation = 0;
  std::unique_ptr<XbPanelRecoverySource> _recovery;
  TutorialHtmlFallback* _reader = nullptr;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::xboard
