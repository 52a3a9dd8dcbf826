#include "korvel_app/screens/settings/disclaimer/disclaimer_view.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>
#include <utility>
#include <vector>

#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/routes/navigator_key.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/settings/disclaimer/restate_dialog.h"
#include "korvel_app/screens/components/nested_panel.h"
#include "korvel_app/screens/settings/disclaimer/statement_panel.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

using detail::StatementText;

constexpr double kDisclaimerWidth = 720;
constexpr double kDisclaimerLineHeight = 1.6;

// A content text as paragraphs: split at each blank line, 10 between them.
class TermParagraphs final : public ListColumn {
 public:
  explicit TermParagraphs(const QString& content) {
    const QStringList pieces = content.split(QStringLiteral("\n\n"));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
      if (i > 0) addChild(new FixedGap(10));
      addChild(new StatementText(pieces.at(i), kDisclaimerLineHeight));
    }
  }
};

// A square mark, a gap, then a text beside it over the rest of the width: the mark at the top
// of the text, or centred on it when `centred`.
class DisclaimerMarkRow final : public QWidget {
 public:
  static constexpr int kMark = 28;

  DisclaimerMarkRow(QWidget* mark, int gap, QWidget* text, bool centred)
      : _mark(mark), _text(text), _gap(gap), _centred(centred) {
    _mark->setParent(this);
    _text->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  QSize sizeHint() const override { return {480, heightForWidth(480)}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    return std::max(kMark, _text->heightForWidth(std::max(0, width - kMark - _gap)));
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    _mark->setGeometry(0, _centred ? (height() - kMark) / 2 : 0, kMark, kMark);
    _text->setGeometry(kMark + _gap, 0, std::max(0, width() - kMark - _gap), height());
  }

 private:
  QWidget* _mark;
  QWidget* _text;
  int _gap;
  bool _centred;
};

// The gavel in the primary colour.
class DisclaimerGavel final : public brisel::GlyphIcon {
 public:
  DisclaimerGavel()
      : brisel::GlyphIcon({.glyph = glyphs::gavel(), .size = DisclaimerMarkRow::kMark}),
        _watcher(new brisel::ScopeWatcher(this, [this] { setColor(brisel::Theme::colorSchemeOf(*_watcher).primary); })) {
    _watcher->refreshNow();
  }

 private:
  brisel::ScopeWatcher* _watcher;
};

// A term's number in a capsule of the surface one level in.
class DisclaimerTermNumber final : public QWidget {
 public:
  explicit DisclaimerTermNumber(int number)
      : _number(QString::number(number)), _watcher(new brisel::ScopeWatcher(this, [this] { update(); })) {
    _watcher->refreshNow();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
    const brisel::ColorScheme& scheme = theme.colorScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(scheme.surfaceForLevel(brisel::nestedSurfaceLevelOf(*_watcher)).toQColor());
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.setFont(brisel::resolveAppTextStyle(brisel::AppTextStyle::caption1, theme, true).toFont());
    painter.setPen(scheme.onSurfaceVariant.toQColor());
    painter.drawText(QRectF(rect()), Qt::AlignCenter, _number);
  }

 private:
  QString _number;
  brisel::ScopeWatcher* _watcher;
};

// The introduction: the gavel, 16, the text, on a panel.
QWidget* disclaimerIntro(const QString& text) {
  auto* row = new DisclaimerMarkRow(new DisclaimerGavel, 16, new StatementText(text, kDisclaimerLineHeight), false);
  return new NestedPanel(row, 24, QMarginsF(20, 20, 20, 20));
}

// A term's head: its number, 12, its title.
QWidget* disclaimerTermHead(int number, const QString& title) {
  auto* text = new brisel::StyledText(title);
  text->setAppStyle(brisel::AppTextStyle::headline);
  text->setMaxLines(3);
  text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return new DisclaimerMarkRow(new DisclaimerTermNumber(number), 12, text, true);
}

// One numbered term: 28 above, its head, 12, its paragraphs.
class DisclaimerTerm final : public ListColumn {
 public:
  DisclaimerTerm(int number, const QString& title, const QString& content) {
    addChild(new FixedGap(28));
    addChild(disclaimerTermHead(number, title));
    addChild(new FixedGap(12));
    addChild(new TermParagraphs(content));
  }
};

// The statement's column: centred, at most 720 wide, its children stretched across it.
class DisclaimerColumn final : public QWidget {
 public:
  explicit DisclaimerColumn(ListColumn* column) : _column(column) {
    _column->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  QSize sizeHint() const override { return {int(kDisclaimerWidth), heightForWidth(int(kDisclaimerWidth))}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return _column->heightForWidth(std::min(width, int(kDisclaimerWidth))); }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int w = std::min(width(), int(kDisclaimerWidth));
    _column->setGeometry((width() - w) / 2, 0, w, height());
  }

 private:
  ListColumn* _column;
};

// The introduction, then the ten terms, in the current language; `title` first on the wide
// consent page.
ListColumn* disclaimerContent(bool title) {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  auto* inner = new ListColumn;
  if (title) {
    auto* heading = new brisel::StyledText(t.disclaimer());
    heading->setAppStyle(brisel::AppTextStyle::title2, true);
    heading->setMaxLines(2);
    inner->addChild(heading);
    inner->addChild(new FixedGap(20));
  }
  inner->addChild(disclaimerIntro(t.disclaimerDesc()));
  const std::vector<std::pair<QString, QString>> terms{
      {t.disclaimerSoftwareTitle(), t.disclaimerSoftwareContent() + QStringLiteral("\n\n") + t.disclaimerNoServiceStatement()},
      {t.disclaimerUsageTitle(), t.disclaimerUsageContent()},
      {t.disclaimerResponsibilityTitle(), t.disclaimerResponsibilityContent()},
      {t.disclaimerThirdPartyTitle(), t.disclaimerThirdPartyContent()},
      {t.disclaimerWarrantyTitle(), t.disclaimerWarrantyContent()},
      {t.disclaimerLiabilityTitle(), t.disclaimerLiabilityContent()},
      {t.disclaimerPrivacyTitle(), t.disclaimerPrivacyContent()},
      {t.disclaimerLicenseTitle(), t.disclaimerLicenseContent()},
      {t.disclaimerChangesTitle(), t.disclaimerChangesContent()},
      {t.disclaimerAcceptTitle(), t.disclaimerAcceptContent()},
  };
  for (std::size_t i = 0; i < terms.size(); ++i)
    inner->addChild(new DisclaimerTerm(int(i) + 1, terms[i].first, terms[i].second));
  auto* outer = new ListColumn;
  outer->addChild(new DisclaimerColumn(inner));
  return outer;
}

// "Exit" and "Agree" on a strip in the page colour: side by side, half each, when compact;
// at the end of the row otherwise. The row is at most 720 wide, centred, inside the gutter.
class ConsentBar final : public QWidget {
 public:
  static constexpr int kGap = 12;
  static constexpr int kVertical = 12;

  ConsentBar(double gutter, bool compact, QWidget* parent = nullptr)
      : QWidget(parent), _gutter(gutter), _compact(compact),
        _watcher(new brisel::ScopeWatcher(this, [this] { update(); })) {
    const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
    _exit = new brisel::OutlinedButton(t.exit());
    _agree = new brisel::FilledButton(t.agree());
    for (brisel::StyledButton* button : {_exit, _agree}) {
      auto* elastic = new brisel::ElasticButton(this);
      elastic->setButton(button);
      _slots.push_back(elastic);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _watcher->refreshNow();
  }

  brisel::StyledButton* exitButton() const { return _exit; }
  brisel::StyledButton* agreeButton() const { return _agree; }

  QSize sizeHint() const override {
    int h = 0;
    for (QWidget* slot : _slots) h = std::max(h, slot->sizeHint().height());
    return {int(2 * _gutter + kDisclaimerWidth), h + 2 * kVertical};
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const double box = std::min(double(width()), 2 * _gutter + kDisclaimerWidth);
    const double left = (width() - box) / 2 + _gutter;
    const double inner = std::max(0.0, box - 2 * _gutter);
    const int h = height() - 2 * kVertical;
    if (_compact) {
      const int half = int(std::floor((inner - kGap) / 2));
      _slots[0]->setGeometry(int(left), kVertical, half, h);
      _slots[1]->setGeometry(int(left + inner) - half, kVertical, half, h);
      return;
    }
    const int agree = _slots[1]->sizeHint().width();
    const int exit = _slots[0]->sizeHint().width();
    const int right = int(left + inner);
    _slots[1]->setGeometry(right - agree, kVertical, agree, h);
    _slots[0]->setGeometry(right - agree - kGap - exit, kVertical, exit, h);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), brisel::Theme::of(*_watcher).scaffoldBackgroundColor().toQColor());
  }

 private:
  double _gutter;
  bool _compact;
  brisel::StyledButton* _exit;
  brisel::StyledButton* _agree;
  std::vector<QWidget*> _slots;
  brisel::ScopeWatcher* _watcher;
};

// The statement's end above the bar: the page colour rising from nothing to whole over the
// list's bottom padding, so that a line scrolled down to the bar fades out instead of being cut
// through, and the statement's last line, scrolled to the end, shows unfaded above it.
class ConsentFade final : public QWidget {
 public:
  static constexpr int kExtent = 32;

  explicit ConsentFade(QWidget* parent) : QWidget(parent), _watcher(new brisel::ScopeWatcher(this, [this] { update(); })) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _watcher->refreshNow();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const brisel::Color color = brisel::Theme::of(*_watcher).scaffoldBackgroundColor();
    QLinearGradient gradient(QPointF(0, 0), QPointF(0, height()));
    for (int i = 0; i <= 8; ++i) {
      const double t = i / 8.0;
      const double eased = i == 0 || i == 8 ? t : brisel::curves::kEaseInOut.transform(t);
      gradient.setColorAt(t, color.withOpacity(color.alpha() / 255.0 * eased).toQColor());
    }
    QPainter(this).fillRect(rect(), gradient);
  }

 private:
  brisel::ScopeWatcher* _watcher;
};

// The consent page's frame: the content over all the height left, the bar below it, the
// content's end fading out into the bar.
class ConsentLayout final : public QWidget {
 public:
  ConsentLayout(QWidget* content, double gutter, bool compact, QWidget* parent = nullptr)
      : QWidget(parent), _content(content), _bar(new ConsentBar(gutter, compact)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content, 1);
    layout->addWidget(_bar);
    _fade = new ConsentFade(this);
  }
  ConsentBar* bar() const { return _bar; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // The layout places the content and the bar once it runs; the fade follows the content.
    layout()->activate();
    const QRect content = _content->geometry();
    _fade->setGeometry(content.left(), content.bottom() + 1 - ConsentFade::kExtent, content.width(),
                       ConsentFade::kExtent);
    _fade->raise();
  }

 private:
  QWidget* _content;
  ConsentBar* _bar;
  ConsentFade* _fade;
};

// The wide consent page's ground: the page colour under everything.
class ConsentGround final : public QWidget {
 public:
  explicit ConsentGround(QWidget* child)
      : _child(child), _watcher(new brisel::ScopeWatcher(this, [this] { update(); })) {
    _child->setParent(this);
    _watcher->refreshNow();
  }

 protected:
  void resizeEvent(QResizeEvent*) override { _child->setGeometry(rect()); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), brisel::Theme::of(*_watcher).scaffoldBackgroundColor().toQColor());
  }

 private:
  QWidget* _child;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace

DisclaimerView::DisclaimerView(container::ProviderContainer& container, bool askConsent, QWidget* parent)
    : QWidget(parent), _askConsent(askConsent) {
  if (!_askConsent) {
    build();
    return;
  }
  // The consent page takes the form of the view mode, and changes with it.
  _mode = new container::WidgetWatcher(this, container, [this] {
    const bool mobile = _mode->watch(providers::isMobileViewProvider);
    if (_content && mobile == _mobile) return;
    _mobile = mobile;
    build();
  });
  _mode->refreshNow();
}

DisclaimerView::~DisclaimerView() = default;

void DisclaimerView::build() {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  QWidget* next = nullptr;
  ConsentLayout* consent = nullptr;
  if (!_askConsent) {
    auto* list = new ScrolledListColumn(disclaimerContent(false), [](brisel::ScopeWatcher& watcher) {
      return QMarginsF(16, topInsetOf(watcher), 16, bottomInsetOf(watcher) + 32);
    });
    next = new Scaffold(list, ScaffoldOptions{.title = t.disclaimer()});
  } else if (_mobile) {
    auto* list = new ScrolledListColumn(disclaimerContent(false), [](brisel::ScopeWatcher& watcher) {
      return QMarginsF(16, topInsetOf(watcher), 16, 32);
    });
    consent = new ConsentLayout(list, 16, true);
    next = new Scaffold(consent, ScaffoldOptions{.title = t.disclaimer()});
  } else {
    auto* list = new ScrolledListColumn(disclaimerContent(true),
                                        [](brisel::ScopeWatcher&) { return QMarginsF(24, 48, 24, 32); });
    consent = new ConsentLayout(list, 24, false);
    next = new ConsentGround(consent);
  }
  if (consent) {
    consent->bar()->exitButton()->setOnPressed([this] { exit(); });
    consent->bar()->agreeButton()->setOnPressed([this] { agree(); });
  }
  next->setParent(this);
  next->setGeometry(rect());
  next->show();
  delete std::exchange(_content, next);
}

void DisclaimerView::resizeEvent(QResizeEvent*) {
  if (_content) _content->setGeometry(rect());
}

void DisclaimerView::exit() { close(false); }

void DisclaimerView::agree() {
  async::detach([](QPointer<DisclaimerView> self) -> QCoro::Task<> {
    auto asking = detail::RestateDialog::ask(Dialogs::contextOf(self));
    const bool agreed = co_await std::move(asking);
    if (agreed && self) self->close(true);
  }(this));
}

void DisclaimerView::close(bool agreed) {
  if (_answer) return;
  _answer = agreed;
  if (_onAnswered) _onAnswered(agreed);
  brisel::Navigator* navigator = brisel::Navigator::of(this);
  if (navigator && navigator->currentPage() == this) navigator->pop();
}

QCoro::Task<std::optional<bool>> askDisclaimerConsent(container::ProviderContainer& container) {
  QWidget* root = brisel::rootNavigatorKey().currentWidget();
  brisel::Navigator* navigator = root ? brisel::Navigator::of(root) : nullptr;
  if (!navigator) co_return std::nullopt;
  auto* page = new DisclaimerView(container, true);
  async::Completer<std::optional<bool>> answered;
  page->setOnAnswered([answered](bool agreed) mutable { answered.complete(agreed); });
  QObject::connect(page, &QObject::destroyed, [answered]() mutable { answered.complete(std::nullopt); });
  navigator->push(page);
  co_return co_await answered;
}

}  // namespace korvel::screens
