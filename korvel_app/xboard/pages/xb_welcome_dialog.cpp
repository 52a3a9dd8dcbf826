#include "korvel_app/xboard/pages/xb_welcome_dialog.h"

#include "brisel_ui/colour/color_scheme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <optional>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/xboard/html/readable_color.h"
#include "korvel_app/xboard/pages/xb_legal_pages.h"
#include "korvel_app/xboard/pages/xb_legal_parts.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_dialogs.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/async/detach.h"

namespace korvel::xboard {

namespace {

inline constexpr double kCardWidth = 336;
inline constexpr double kCardRadius = 22;

QWidget* feature(const brisel::GlyphPtr& icon, const QString& title, const QString& body) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  layout->addWidget(new XbIconBadge({.icon = icon, .size = 38, .radius = 11, .iconSize = 20, .ink = XbInk::primary,
                                     .tinted = true}),
                    0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  texts->addWidget(new XbLabel(title, {.size = 14, .weight = 600}));
  texts->addWidget(new XbLabel(body, {.size = 12, .ink = XbInk::textSecondary, .lineHeight = 1.5}));
  layout->addLayout(texts, 1);
  return row;
}

// Scrolls its list only when the dialog has less room than the list needs.
class FeatureList final : public QScrollArea {
 public:
  explicit FeatureList(QWidget* body) {
    setWidget(body);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The card shows through: no palette background behind the list.
    for (QWidget* w : {static_cast<QWidget*>(this), viewport(), body}) {
      w->setAutoFillBackground(false);
      QPalette palette = w->palette();
      palette.setColor(QPalette::Window, Qt::transparent);
      palette.setColor(QPalette::Base, Qt::transparent);
      w->setPalette(palette);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return widget()->heightForWidth(width); }
  QSize sizeHint() const override {
    const int w = width() > 0 ? width() : int(kCardWidth) - 48;
    return {w, widget()->heightForWidth(w)};
  }
  QSize minimumSizeHint() const override { return {0, 80}; }
};

// The consent sentence with its two links, centred and wrapped, in the colours of the theme
// around it; a click on a link opens its page.
class ConsentLine final : public QWidget {
 public:
  using Link = XbWelcomeDialogBody::Link;
  explicit ConsentLine(std::function<void(Link)> open) : _open(std::move(open)) {
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    _watcher = new brisel::ScopeWatcher(this, [this] { update(); });
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    QTextLayout layout;
    return int(std::ceil(lay(layout, width)));
  }
  QSize sizeHint() const override { return {int(kCardWidth) - 48, heightForWidth(int(kCardWidth) - 48)}; }
  QRect linkRect(Link link) const {
    QTextLayout layout;
    lay(layout, width());
    const auto [from, length] = range(link);
    const QTextLine line = layout.lineForTextPosition(from);
    const double left = line.cursorToX(from), right = line.cursorToX(from + length);
    return QRectF(line.position().x() + left, line.position().y(), right - left, line.height()).toAlignedRect();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QTextLayout layout;
    lay(layout, width());
    const XbTokens& tokens = XbTokens::of(*_watcher);
    painter.setPen(tokens.textSecondary.toQColor());
    layout.draw(&painter, {0, 0});
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    setCursor(linkAt(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    if (const std::optional<Link> link = linkAt(event->position().toPoint()); link && _open) _open(*link);
  }

 private:
  static inline const QString kText = QStringLiteral("继续使用即表示你已阅读并同意 用户协议 与 隐私政策");
  static std::pair<int, int> range(Link link) {
    const QString word = link == Link::terms ? QStringLiteral("用户协议") : QStringLiteral("隐私政策");
    return {int(kText.indexOf(word)), int(word.size())};
  }
  std::optional<Link> linkAt(QPoint at) const {
    for (Link link : {Link::terms, Link::privacy})
      if (linkRect(link).adjusted(-2, -3, 2, 3).contains(at)) return link;
    return std::nullopt;
  }
  // Lays the text out `width` wide, each line centred; answers the height.
  double lay(QTextLayout& layout, int width) const {
    QFont font = this->font();
    font.setPixelSize(11);
    layout.setFont(font);
    layout.setText(kText);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QTextCharFormat linkFormat;
    linkFormat.setFontWeight(QFont::DemiBold);
    // The primary colour, darkened or lightened where it would not read on the card.
    const XbTokens& tokens = XbTokens::of(*_watcher);
    const QColor primary = brisel::Theme::colorSchemeOf(*_watcher).primary.toQColor();
    // Small text is drawn softer than its colour: a margin past the bare minimum.
    const QColor readable = html::ensureReadableColor(primary, tokens.card.toQColor());
    const QColor text = tokens.textPrimary.toQColor();
    linkFormat.setForeground(html::contrastRatioOver(readable, tokens.card.toQColor()) >= 5.5
                                 ? readable
                                 : QColor::fromRgbF(readable.redF() * 0.75f + text.redF() * 0.25f,
                                                    readable.greenF() * 0.75f + text.greenF() * 0.25f,
                                                    readable.blueF() * 0.75f + text.blueF() * 0.25f));
    QList<QTextLayout::FormatRange> formats;
    for (Link link : {Link::terms, Link::privacy}) {
      const auto [from, length] = range(link);
      formats.append({from, length, linkFormat});
    }
    layout.setFormats(formats);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(std::max(1, width));
      line.setPosition({0, y});
      y += line.height() * 1.3;
    }
    layout.endLayout();
    return y;
  }
  std::function<void(Link)> _open;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace

XbWelcomeDialogBody::XbWelcomeDialogBody(std::function<void(Link)> openPage, QWidget* parent)
    : QWidget(parent), _openPage(std::move(openPage)) {
  setFixedWidth(int(kCardWidth));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 26, 24, 20);
  column->setSpacing(0);
  column->addWidget(new XbLabel(QStringLiteral("欢迎使用"), {.size = 18, .weight = 700, .alignment = Qt::AlignHCenter}));
  column->addSpacing(6);
  column->addWidget(new XbLabel(QStringLiteral("使用前，请了解以下隐私与安全说明"),
                                {.size = 12.5, .ink = XbInk::textSecondary, .alignment = Qt::AlignHCenter}));
  column->addSpacing(18);
  auto* features = new QWidget;
  auto* list = new QVBoxLayout(features);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(14);
  list->addWidget(feature(glyphs::lock(), QStringLiteral("安全加密"),
                          QStringLiteral("采用业界标准的加密传输协议，为你的网络连接建立安全隧道，有效防止数据在传输过程中被窃听或篡改。")));
  list->addWidget(feature(screens::glyphs::globe(), QStringLiteral("数据存于海外新加坡"),
                          QStringLiteral("你的账号与订阅数据存储在位于新加坡的服务器，遵循新加坡《个人数据保护法》(PDPA) "
                                         "等当地数据保护标准妥善保管。")));
  list->addWidget(feature(legal::shieldGlyph(), QStringLiteral("最小化收集"),
                          QStringLiteral("我们仅收集为你提供服务所必需的信息（如邮箱、订阅与订单记录），并采取加密等技术措施保护你的数据安全。")));
  column->addWidget(new FeatureList(features), 1);
  column->addSpacing(18);
  _consent = new ConsentLine([this](Link link) {
    if (_openPage) _openPage(link);
  });
  column->addWidget(_consent);
  column->addSpacing(16);
  auto* actions = new XbPurchaseActions({.confirmLabel = QStringLiteral("同意并开始"),
                                         .onConfirm = [this] { closeXbSheet(this, true); },
                                         .onCancel = [this] { closeXbSheet(this, false); },
                                         .cancelLabel = QStringLiteral("退出"),
                                         .fontSize = 15});
  _exit = actions->cancelButton();
  _accept = actions->confirmButton();
  column->addWidget(actions);
}

QRect XbWelcomeDialogBody::linkRect(Link link) const {
  const auto* line = static_cast<const ConsentLine*>(_consent);
  return line->linkRect(link).translated(line->pos());
}

QCoro::Task<bool> XbWelcomeDialog::show(QWidget* context) {
  const brisel::Color brand = xbBrandColor();
  QCoro::Task<QVariant> shown = showXbDialog(
      context,
      [brand] {
        auto* body = new XbWelcomeDialogBody(nullptr);
        QPointer<QWidget> at(body);
        // The page goes over the dialog, on the navigator that holds it; closing it comes back here.
        auto open = [at, brand](XbWelcomeDialogBody::Link link) {
          if (!at) return;
          QWidget* page = link == XbWelcomeDialogBody::Link::terms ? static_cast<QWidget*>(new TermsPage)
                                                                   : static_cast<QWidget*>(new PrivacyPage);
          async::detach([](QWidget* at, QWidget* page, brisel::Color brand) -> QCoro::Task<void> {
            QCoro::Task<QVariant> pushed = pushXbPage(at, page, brand);
            co_await std::move(pushed);
          }(at.data(), page, brand));
        };
        body->setOpener(std::move(open));
        return body;
      },
      brand, false, XbDialogFrame{.radius = kCardRadius});
  const QVariant answer = co_await std::move(shown);
  co_return answer.isValid() && answer.toBool();
}

}  // namespace korvel::xboard
