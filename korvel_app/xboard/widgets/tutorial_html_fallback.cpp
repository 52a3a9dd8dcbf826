#include "korvel_app/xboard/widgets/tutorial_html_fallback.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/html/panel_text.h"
#include "korvel_app/xboard/html/readable_color.h"
#include "korvel_app/xboard/html/tutorial_urls.h"
#include "korvel_app/xboard/util/release_http_client.h"
#include "korvel_app/xboard/widgets/xb_html_view.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/async/detach.h"
#include "platform/http/http_error.h"

namespace korvel::xboard {

html::HtmlStyleSheet tutorialStyleSheet(const XbTokens& tokens, QColor primary) {
  using html::HtmlStyle;
  const auto style = [](std::optional<double> size, std::optional<int> weight, std::optional<QColor> colour) {
    HtmlStyle s;
    s.fontSize = size;
    s.fontWeight = weight;
    s.color = colour;
    return s;
  };
  const QColor secondary = tokens.textSecondary.toQColor();
  HtmlStyle body = style(15, {}, tokens.textPrimary.toQColor());
  body.lineHeight = 2.1;
  HtmlStyle emoji;
  emoji.fontFamily = QStringLiteral("Twemoji");
  HtmlStyle h1 = style(21, 700, {});
  h1.marginTop = h1.marginBottom = 4;
  HtmlStyle h2 = style(17, 700, {});
  h2.marginTop = 22;
  h2.marginBottom = 10;
  h2.paddingLeft = 10;
  h2.borderLeftWidth = 4;
  h2.borderLeftColor = primary;
  HtmlStyle p;
  p.marginTop = p.marginBottom = 8;
  HtmlStyle li;
  li.marginTop = li.marginBottom = 5;
  HtmlStyle a = style({}, {}, primary);
  a.underline = false;
  QColor calloutFill = primary;
  calloutFill.setAlphaF(0.06f);
  QColor calloutLine = primary;
  calloutLine.setAlphaF(0.22f);
  HtmlStyle callout;
  callout.background = calloutFill;
  callout.borderWidth = 1;
  callout.borderColor = calloutLine;
  callout.paddingLeft = callout.paddingRight = callout.paddingTop = callout.paddingBottom = 12;
  callout.marginTop = callout.marginBottom = 12;
  HtmlStyle figcaption = style(12.5, {}, secondary);
  figcaption.paddingTop = figcaption.paddingBottom = 6;
  HtmlStyle card;
  card.background = tokens.muted.toQColor();
  card.borderWidth = 1;
  card.borderColor = tokens.border.toQColor();
  card.paddingLeft = card.paddingRight = card.paddingTop = card.paddingBottom = 14;
  card.marginTop = card.marginBottom = 12;
  HtmlStyle header = style(15, 700, {});
  header.marginBottom = 8;
  HtmlStyle row;
  row.borderTopWidth = 1;
  row.borderTopColor = tokens.divider.toQColor();
  row.paddingTop = row.paddingBottom = 8;
  row.block = true;
  HtmlStyle value = style({}, 600, tokens.textPrimary.toQColor());
  value.fontFamily = QStringLiteral("monospace");
  return {{"body", body},
          {"h1", h1},
          {"h2", h2},
          {"p", p},
          {"li", li},
          {"a", a},
          {"figcaption", figcaption},
          {".xbemoji", emoji},
          {".subtitle", style(13.5, {}, secondary)},
          {".hint", style(13, {}, secondary)},
          {".callout", callout},
          {".apple-card", card},
          {".header", header},
          {".row", row},
          {".label", style(12.5, {}, secondary)},
          {".value", value},
          {".status-ok", style(13, {}, QColor(0xFF16A34A))}};
}

namespace {

constexpr double kInlineButtonGap = 6;

// Whether words stand right before (or after) `node` among its parent's children.
bool textBeside(const html::HtmlNode& node, bool before) {
  const html::HtmlNode* parent = node.parent();
  if (!parent) return false;
  const auto& children = parent->children();
  const auto at = std::find_if(children.begin(), children.end(), [&](const auto& child) { return child.get() == &node; });
  if (at == children.end()) return false;
  if (before) return at != children.begin() && !(*(at - 1))->textContent().trimmed().isEmpty();
  return at + 1 != children.end() && !(*(at + 1))->textContent().trimmed().isEmpty();
}

constexpr auto kImageLimit = std::chrono::seconds(10);
// The body of one image, and what its decode may allocate.
constexpr qsizetype kMaxImageBytes = 8 << 20;
constexpr int kImageDecodeLimitMb = 64;

}  // namespace

DirectImage::DirectImage(QString src, QString base, std::function<void()> changed, QWidget* context,
                         XbRecoverySource* recovery)
    : _src(std::move(src)), _base(std::move(base)), _changed(std::move(changed)), _context(context),
      _recoverySource(recovery) {
  _load();
}

void DirectImage::listenRecovery() {
  _recovery = {};
  if (_state != State::failed || !_context || !_recoverySource) return;
  _recovery = listenNetworkReadRecovery(_context, *_recoverySource, [this] {
    if (_recoverable) retry();
  });
}

DirectImage::~DirectImage() {
  *_alive = false;
  _loads.cancel("The image went");
}

void DirectImage::retry() {
  if (_state != State::failed) return;
  _load();
  if (_changed) _changed();
}

void DirectImage::_load() {
  // A new load supersedes the old one: its request is ended and a late answer dropped.
  _loads.cancel("A newer load of the image");
  _loads = http::CancelToken();
  const int generation = ++_generation;
  _state = State::placeholder;
  _recoverable = false;
  _recovery = {};
  const std::optional<QString> url = html::resolveReaderUrl(_src, QUrl(_base));
  if (!url) return;
  async::detach(_fetch(QUrl(*url), generation));
}

QCoro::Task<> DirectImage::_fetch(QUrl url, int generation) {
  std::shared_ptr<bool> alive = _alive;
  ReleaseHttpClient release = createReleaseHttpClient(kImageLimit);
  http::HttpRequestOptions options = release.requestOptions();
  options.maxBodyBytes = kMaxImageBytes;
  options.cancelToken = _loads;
  State state = State::failed;
  bool recoverable = false;
  QImage image;
  try {
    const http::HttpResponse response = co_await release.client->get(url, options);
    if (response.status >= 200 && response.status < 300) {
      if (response.body.isEmpty()) {
        state = State::placeholder;
      } else {
        QBuffer buffer;
        buffer.setData(response.body);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAllocationLimit(kImageDecodeLimitMb);
        image = reader.read();
        state = image.isNull() ? State::broken : State::image;
      }
    } else {
      recoverable = response.status >= 500;
    }
  } catch (const http::HttpClientException& failure) {
    // A returning network helps a server failure, a connection failure or a time-out only.
    using Type = http::HttpClientErrorType;
    if (failure.status()) {
      recoverable = *failure.status() >= 500;
    } else {
      const Type type = failure.type();
      recoverable = type == Type::connectionTimeout || type == Type::sendTimeout || type == Type::receiveTimeout ||
                    type == Type::connectionError;
    }
  } catch (const std::exception&) {
    recoverable = false;
  }
  if (!*alive || generation != _generation) co_return;
  _state = state;
  _recoverable = recoverable;
  _image = std::move(image);
  listenRecovery();
  if (_changed) _changed();
}

html::HtmlInlineObject DirectImage::object(double width) {
  html::HtmlInlineObject object;
  object.centred = false;
  switch (_state) {
    case State::image: {
      QSizeF size = _image.size();
      if (size.width() > width) size.scale(width, 1e9, Qt::KeepAspectRatio);
      object.size = size;
      object.paint = [image = _image](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(r, image);
      };
      break;
    }
    case State::failed:
      object.size = QSizeF(180, 32);
      object.paint = [](QPainter& p, const QRectF& r) {
        p.setPen(QColor(0xFFDC3B2C));
        p.drawText(r, Qt::AlignCenter, QStringLiteral("图片加载失败 · 重试"));
      };
      object.activate = [this] { retry(); };
      break;
    case State::placeholder:
    case State::broken: {
      const bool broken = _state == State::broken;
      object.size = QSizeF(48, 48);
      object.paint = [broken](QPainter& p, const QRectF& r) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x99, 0x99, 0x99), 1.6));
        const QRectF frame = r.adjusted(12, 14, -12, -14);
        p.drawRoundedRect(frame, 3, 3);
        if (broken) {
          p.drawLine(frame.topLeft(), frame.bottomRight());
        } else {
          p.drawLine(QPointF(frame.left() + 3, frame.bottom() - 3), QPointF(frame.center().x(), frame.center().y()));
          p.drawLine(QPointF(frame.center().x(), frame.center().y()), QPointF(frame.right() - 3, frame.bottom() - 3));
        }
        p.restore();
      };
      break;
    }
  }
  return object;
}

TutorialHtmlFallback::TutorialHtmlFallback(QString html, QString baseUri, std::function<void(const QString&)> onLink,
                                           QWidget* parent, XbRecoverySource* recovery)
    : brisel::ScrollArea(parent),
      _html(std::move(html)),
      _base(std::move(baseUri)),
      _onLink(std::move(onLink)),
      _recovery(recovery) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The plain scroll bar does not follow the panel's look; the wheel and the keys still scroll.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inset = new QWidget;
  _view = new XbHtmlView(inset);
  setWidget(inset);
  QPalette clear = palette();
  clear.setColor(QPalette::Window, Qt::transparent);
  clear.setColor(QPalette::Base, Qt::transparent);
  setPalette(clear);
  inset->setPalette(clear);
  viewport()->setAutoFillBackground(false);
  _view->setOnLink([this](const QString& href) {
    if (!href.isEmpty() && _onLink) _onLink(href);
  });
  _snack = new QLabel(this);
  _snack->setAlignment(Qt::AlignCenter);
  _snack->setStyleSheet(QStringLiteral("background: rgba(30,30,30,230); color: white; border-radius: 8px; padding: 8px 16px;"));
  _snack->hide();
  _watcher = new brisel::ScopeWatcher(this, [this] {
    _builtWidth = -1;
    _build();
  });
  _watcher->refreshNow();
}

TutorialHtmlFallback::~TutorialHtmlFallback() = default;

QString TutorialHtmlFallback::snackText() const { return _snack->isVisible() ? _snack->text() : QString(); }

void TutorialHtmlFallback::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  _build();
  _snack->adjustSize();
  _snack->move((width() - _snack->width()) / 2, height() - _snack->height() - 16);
}

void TutorialHtmlFallback::showEvent(QShowEvent* event) {
  QScrollArea::showEvent(event);
  // A recovery listens only from a reader on screen.
  for (const auto& image : _images) image->listenRecovery();
}

void TutorialHtmlFallback::_copied() {
  _snack->setText(QStringLiteral("已复制"));
  _snack->adjustSize();
  _snack->move((width() - _snack->width()) / 2, height() - _snack->height() - 16);
  _snack->show();
  _snack->raise();
  QPointer<QLabel> snack(_snack);
  QTimer::singleShot(std::chrono::seconds(4), _snack, [snack] {
    if (snack) snack->hide();
  });
}

void TutorialHtmlFallback::_build() {
  const int width = std::max(1, viewport()->width() - 32);
  if (width == _builtWidth) return;
  _builtWidth = width;
  const XbTokens& tokens = XbTokens::of(*_watcher);
  const QColor primary = brisel::Theme::colorSchemeOf(*_watcher).primary.toQColor();
  html::HtmlRenderOptions options;
  options.styleSheet = tutorialStyleSheet(tokens, primary);
  // Panel articles bring their own colours: they are kept readable on the page.
  const QColor page = tokens.background.toQColor();
  options.afterStyling.push_back([page, text = tokens.textPrimary.toQColor()](html::StyledNode& root) {
    html::XbHtmlContrastExtension(page, text).apply(root);
  });
  const QColor buttonColour = xbReadableWithMargin(primary, page);
  const bool first = _images.empty();
  size_t imageIndex = 0;
  QPointer<TutorialHtmlFallback> self(this);
  options.replacements["img"] = [this, self, first, &imageIndex, width](const html::HtmlNode& node) -> std::optional<html::HtmlInlineObject> {
    if (first) {
      _images.push_back(std::make_unique<DirectImage>(
          node.attribute(QStringLiteral("src")), _base,
          [self] {
            if (!self) return;
            self->_builtWidth = -1;
            self->_build();
          },
          this, _recovery));
    }
    if (imageIndex >= _images.size()) return std::nullopt;
    return _images[imageIndex++]->object(width);
  };
  options.replacements["button"] = [self, primary = buttonColour](const html::HtmlNode& node) -> std::optional<html::HtmlInlineObject> {
    const QString label = node.textContent().trimmed();
    const QString jump = node.attribute(QStringLiteral("data-xb-jump"));
    const QString copy = node.attribute(QStringLiteral("data-xb-copy"));
    const bool enabled = !jump.isEmpty() || !copy.isEmpty();
    html::HtmlInlineObject button;
    const QFont font = xbPixelFont(14, 600);
    // Inside a sentence the outline keeps a space's room from the words beside it.
    const double before = textBeside(node, true) ? kInlineButtonGap : 0;
    const double after = textBeside(node, false) ? kInlineButtonGap : 0;
    button.size = QSizeF(QFontMetricsF(font).horizontalAdvance(label) + 28 + before + after, 34);
    button.paint = [label, font, primary, enabled, before, after](QPainter& p, const QRectF& whole) {
      p.save();
      p.setRenderHint(QPainter::Antialiasing);
      const QRectF r = whole.adjusted(before, 0, -after, 0);
      QColor colour = enabled ? primary : QColor(0x99, 0x99, 0x99);
      p.setPen(QPen(colour, 1));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(r.adjusted(0.5, 2.5, -0.5, -2.5), 14, 14);
      p.setFont(font);
      p.drawText(r, Qt::AlignCenter, label);
      p.restore();
    };
    if (enabled) {
      button.activate = [self, jump, copy] {
        if (!self) return;
        if (!jump.isEmpty()) {
          if (self->_onLink) self->_onLink(jump);
          return;
        }
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
          clipboard->setText(copy);
          self->_copied();
        }
      };
    }
    return button;
  };
  _view->setHtml(html::markEmoji(html::htmlToDisplayText(_html), html::xbEmojiPattern()), options);
  _view->setGeometry(16, 16, width, _view->heightForWidth(width));
  widget()->setMinimumHeight(_view->height() + 32);
}

}  // namespace korvel::xboard
