#include "korvel_app/screens/components/form/form_page.h"

#include <QPainter>
#include <QPointer>
#include <QShowEvent>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/core/localizations.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/overlays/snap_sheet.h"
#include "brisel_ui/lists/item_position.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/page_layout.h"

namespace korvel::screens::form {

namespace {

struct FormStyle {
  double sidePadding = 16;
  double bottomPadding = 16;
  double bannerGap = 12;
  QMarginsF bannerPadding{16, 12, 16, 12};
  double bannerRadius = 16;
  double bannerGlyph = 20;
  double bannerGlyphGap = 10;
  double labelGap = 12;
  std::chrono::milliseconds bannerMotion{300};
};
constexpr FormStyle kForm;

std::optional<int> limitOf(const std::vector<InputFormatter>& formatters) {
  std::optional<int> limit;
  for (const InputFormatter& formatter : formatters) limit = std::min(limit.value_or(formatter.maxLength), formatter.maxLength);
  return limit;
}

brisel::InputDecoration borderless(const QString& hint) {
  return brisel::InputDecoration{.hintText = hint.isEmpty() ? std::nullopt : std::optional(hint),
                                 .hintMaxLines = 2,
                                 .isDense = true,
                                 .isCollapsed = true,
                                 .filled = false,
                                 .border = brisel::NoInputBorder{},
                                 .enabledBorder = brisel::NoInputBorder{},
                                 .focusedBorder = brisel::NoInputBorder{},
                                 .errorBorder = brisel::NoInputBorder{},
                                 .focusedErrorBorder = brisel::NoInputBorder{}};
}

void applyFieldOptions(brisel::TextFormField& field, const FormRowTextFieldOptions& options) {
  field.setFormDecoration(borderless(options.hintText));
  field.setTextStyle(brisel::AppTextStyle::body);
  field.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  field.setInputLimit(limitOf(options.inputFormatters));
  field.setInitialValue(options.initialValue);
  field.setText(options.initialValue);
  field.setOnChanged(options.onChanged);
  field.setOnSubmitted(options.onSubmitted);
}

}  // namespace

std::vector<InputFormatter> maxLengthFormatters(int maxLength) { return {InputFormatter{.maxLength = maxLength}}; }

// ---- ErrorBanner ----

ErrorBanner::ErrorBanner(std::optional<QString> message, QWidget* parent)
    : QWidget(parent), _message(std::move(message)), _drawn(_message.value_or(QString())), _watcher(new brisel::ScopeWatcher(this, [this] {
        updateGeometry();
        update();
      })) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* tickers = new brisel::WidgetTickerProvider(this);
  _open = std::make_unique<brisel::AnimationController>(*tickers, kForm.bannerMotion, _message ? 1.0 : 0.0);
  _tick = _open->addListener([this] {
    updateGeometry();
    update();
  });
  _watcher->refreshNow();
}

ErrorBanner::~ErrorBanner() { _tick = {}; }

double ErrorBanner::openFraction() const { return _open->value(); }

void ErrorBanner::setMessage(std::optional<QString> message) {
  if (message == _message) return;
  _message = std::move(message);
  setAccessibleName(_message.value_or(QString()));
  if (_message) _drawn = *_message;
  const auto duration = std::chrono::duration_cast<brisel::AnimationController::Duration>(
      brisel::motionDurationOf(kForm.bannerMotion));
  _open->animateTo(_message ? 1.0 : 0.0, duration);
  updateGeometry();
  update();
}

namespace {

brisel::TextStyle bannerTextStyle(brisel::ScopeWatcher& watcher) {
  brisel::TextStyle style = brisel::resolveAppTextStyle(brisel::AppTextStyle::subheadline, brisel::Theme::of(watcher));
  style.fontSize *= brisel::MeasureScope::textScaleOf(watcher);
  return style;
}

// The message wrapped to `width`: the lines' text and their total height.
std::pair<QStringList, double> wrapText(const QString& message, const QFont& font, double width) {
  // A layout breaks only at line separators: the message's own line breaks become them.
  QString text = message;
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  double height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(1.0, width));
    lines << text.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed();
    height += line.height();
  }
  layout.endLayout();
  return {lines, height};
}

}  // namespace

int ErrorBanner::heightForWidth(int width) const {
  return int(std::ceil(fullHeightForWidth(width) * std::clamp(_open->value(), 0.0, 1.0)));
}

int ErrorBanner::fullHeightForWidth(int width) const {
  if (_drawn.isEmpty()) return 0;
  const double textWidth = width - kForm.bannerPadding.left() - kForm.bannerPadding.right() - kForm.bannerGlyph -
                           kForm.bannerGlyphGap;
  const double text = wrapText(_drawn, bannerTextStyle(*_watcher).toFont(), textWidth).second;
  return int(std::ceil(std::max(text, kForm.bannerGlyph) + kForm.bannerPadding.top() + kForm.bannerPadding.bottom()));
}

QSize ErrorBanner::sizeHint() const { return {200, heightForWidth(width() > 0 ? width() : 400)}; }

void ErrorBanner::paintEvent(QPaintEvent*) {
  if (_drawn.isEmpty() || height() <= 0) return;
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(scheme.errorContainer.toQColor());
  // Drawn whole and cut at the current height: it slides open from its top edge.
  painter.setClipRect(rect());
  const QRectF whole(0, 0, width(), fullHeightForWidth(width()));
  painter.drawRoundedRect(whole, kForm.bannerRadius, kForm.bannerRadius);
  const QRectF inner = whole.marginsRemoved(kForm.bannerPadding);
  const brisel::TextStyle style = bannerTextStyle(*_watcher);
  const QFont font = style.toFont();
  const auto [lines, textHeight] =
      wrapText(_drawn, font, inner.width() - kForm.bannerGlyph - kForm.bannerGlyphGap);
  const double lineHeight = lines.isEmpty() ? 0 : textHeight / lines.size();
  brisel::paintGlyphAt(painter, *glyphs::info(),
                       QPointF(inner.left() + kForm.bannerGlyph / 2, inner.top() + std::max(lineHeight, kForm.bannerGlyph) / 2),
                       scheme.onErrorContainer, kForm.bannerGlyph, 0);
  painter.setPen(scheme.onErrorContainer.toQColor());
  painter.setFont(font);
  double y = inner.top() + std::max(0.0, (kForm.bannerGlyph - lineHeight) / 2);
  for (const QString& line : lines) {
    painter.drawText(QRectF(inner.left() + kForm.bannerGlyph + kForm.bannerGlyphGap, y, inner.width(), lineHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, line);
    y += lineHeight;
  }
}

// ---- the text fields ----

FormRowTextField::FormRowTextField(FormRowTextFieldOptions options, QWidget* parent)
    : brisel::TextFormField(parent), _autofocus(options.autofocus) {
  applyFieldOptions(*this, options);
  setObscureText(options.obscureText);
}

void FormRowTextField::showEvent(QShowEvent* event) {
  brisel::TextFormField::showEvent(event);
  if (!_autofocus) return;
  _autofocus = false;
  QTimer::singleShot(0, this, [this] { input()->setFocus(Qt::OtherFocusReason); });
}

FormRowSecretTextField::FormRowSecretTextField(FormRowTextFieldOptions options, QWidget* parent)
    : brisel::SecretTextFormField(parent) {
  applyFieldOptions(*this, options);
}

// ---- FormRow ----

// The label at the start and the editor at the end of one line.
class FormRow::Content final : public QWidget {
 public:
  Content(brisel::StyledText* label, QWidget* trailing) : _label(label), _trailing(trailing) {
    _label->setParent(this);
    if (_trailing) _trailing->setParent(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }

  QSize sizeHint() const override {
    const QSize label = _label->sizeHint();
    const QSize trailing = _trailing ? _trailing->sizeHint() : QSize();
    return {label.width() + (trailing.isValid() ? trailing.width() + int(kForm.labelGap) : 0),
            std::max(label.height(), trailing.isValid() ? trailing.height() : 0)};
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const double labelWidth = labelWidthFor(width);
    int height = _label->heightForWidth(int(labelWidth));
    if (_trailing) {
      const int trailingWidth = std::max(0, int(width - labelWidth - kForm.labelGap));
      height = std::max(height, _trailing->hasHeightForWidth() ? _trailing->heightForWidth(trailingWidth)
                                                              : _trailing->sizeHint().height());
    }
    return height;
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const double labelWidth = labelWidthFor(width());
    const int labelHeight = std::min(height(), _label->heightForWidth(int(labelWidth)));
    _label->setGeometry(0, (height() - labelHeight) / 2, int(labelWidth), labelHeight);
    if (!_trailing) return;
    const int left = int(std::ceil(labelWidth + kForm.labelGap));
    const int available = std::max(0, width() - left);
    const int trailingHeight = std::min(height(), _trailing->hasHeightForWidth() ? _trailing->heightForWidth(available)
                                                                              : _trailing->sizeHint().height());
    _trailing->setGeometry(left, (height() - trailingHeight) / 2, available, trailingHeight);
  }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
  }

 private:
  double labelWidthFor(double width) const {
    if (!_trailing) return width;
    return std::min<double>(_label->sizeHint().width(), width / 2);
  }

  brisel::StyledText* _label;
  QWidget* _trailing;
};

FormRow::FormRow(FormRowOptions options, QWidget* parent) : brisel::DecorationListItem(QString(), parent) {
  auto* label = new brisel::StyledText(options.label);
  label->setMaxLines(2);
  if (options.labelStyle) label->setAppStyle(options.labelStyle);
  label->setToolTip(options.label);
  _label = label;
  _trailing = options.trailing;
  row().setTitle(new Content(label, options.trailing));
  if (options.onTap) setOnTap(std::move(options.onTap));
  setHasError(options.hasError);
}

void FormRow::setHasError(bool hasError) {
  if (hasError == _hasError) return;
  _hasError = hasError;
  setEmphasised(hasError);
}

// ---- FormPage ----

namespace {

// A row's holder: tells the column when the row's height changes.
class RowHost final : public QWidget {
 public:
  explicit RowHost(QWidget* parent) : QWidget(parent) {}

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
  }
};

}  // namespace

// The banner and the rows in one column, below the page's top inset; each row knows its place
// in the group.
class FormPage::Body final : public QWidget {
 public:
  Body() : _banner(new ErrorBanner(std::nullopt, this)), _watcher(new brisel::ScopeWatcher(this, [this] {
    _top = topInsetOf(*_watcher);
    _bottom = bottomInsetOf(*_watcher);
    heightChanged();
    relayout();
  })) {
    _watcher->refreshNow();
  }

  ErrorBanner* banner() const { return _banner; }
  // The scaffold's body host passes no size changes on: the page is told directly.
  void setOnHeightChanged(std::function<void()> changed) { _heightChanged = std::move(changed); }
  void heightChanged() {
    updateGeometry();
    if (_heightChanged) _heightChanged();
  }

  void setRows(std::vector<QWidget*> rows) {
    // The same rows again (a refresh of the form): they stay where they are, so the field being
    // typed in keeps the focus.
    if (std::equal(rows.begin(), rows.end(), _slots.begin(), _slots.end(),
                   [](QWidget* row, const Slot& slot) { return row == slot.row; })) {
      relayout();
      return;
    }
    for (Slot& slot : _slots) {
      slot.host->hide();
      if (slot.row) slot.row->setParent(_stash());
    }
    for (Slot& slot : _slots) delete slot.host;
    _slots.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      auto* host = new RowHost(this);
      new brisel::ItemPositionProvider(host, brisel::itemPositionOf(i, rows.size()));
      rows[i]->setParent(host);
      rows[i]->show();
      host->show();
      _slots.push_back({host, rows[i]});
    }
    heightChanged();
    relayout();
  }

  QSize sizeHint() const override { return {400, heightForWidth(width() > 0 ? width() : 400)}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const int inner = std::max(0, int(width - 2 * kForm.sidePadding));
    double height = _top;
    const int banner = _banner->heightForWidth(inner);
    if (banner > 0) height += banner + kForm.bannerGap * _banner->openFraction();
    for (const Slot& slot : _slots) height += rowHeight(slot.row, inner);
    return int(std::ceil(height + kForm.bottomPadding + _bottom));
  }

 protected:
  void resizeEvent(QResizeEvent*) override { relayout(); }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) {
      heightChanged();
      relayout();
    }
    return QWidget::event(event);
  }

 private:
  struct Slot {
    QWidget* host;
    QPointer<QWidget> row;
  };
  static int rowHeight(const QWidget* row, int width) {
    if (!row) return 0;
    return row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
  }
  QWidget* _stash() {
    if (!_hidden) {
      _hidden = new QWidget(this);
      _hidden->hide();
    }
    return _hidden;
  }
  void relayout() {
    const int inner = std::max(0, int(width() - 2 * kForm.sidePadding));
    double y = _top;
    const int banner = _banner->heightForWidth(inner);
    _banner->setGeometry(int(kForm.sidePadding), int(y), inner, banner);
    if (banner > 0) y += banner + kForm.bannerGap * _banner->openFraction();
    for (Slot& slot : _slots) {
      const int h = rowHeight(slot.row, inner);
      slot.host->setGeometry(int(kForm.sidePadding), int(std::round(y)), inner, h);
      if (slot.row) slot.row->setGeometry(0, 0, inner, h);
      y += h;
    }
  }

  ErrorBanner* _banner;
  std::vector<Slot> _slots;
  QWidget* _hidden = nullptr;
  std::function<void()> _heightChanged;
  double _top = 0;
  double _bottom = 0;
  brisel::ScopeWatcher* _watcher;
};

FormPage::FormPage(FormPageOptions options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)), _scaffold(new brisel::BriselScaffold(this)) {
  auto* bar = new brisel::ScaffoldBar(false);
  _appBar = new brisel::AppBar;
  bar->setContent(_appBar);
  _scaffold->setBar(bar);
  _body = new Body;
  _body->setOnHeightChanged([this] { updateGeometry(); });
  _scaffold->setBody(_body);
  _appBar->setTitle(_options.title);
  _body->banner()->setMessage(_options.error);
  _body->setRows(std::exchange(_options.children, {}));
  refreshBar();
}

FormPage::~FormPage() = default;

void FormPage::setTitle(const QString& title) {
  _options.title = title;
  _appBar->setTitle(title);
}

void FormPage::setError(std::optional<QString> error) {
  _options.error = error;
  _body->banner()->setMessage(std::move(error));
  _body->heightChanged();
}

void FormPage::setBusy(bool busy) {
  if (busy == _options.busy) return;
  _options.busy = busy;
  refreshBar();
}

void FormPage::setChildren(std::vector<QWidget*> children) {
  _body->setRows(std::move(children));
  updateGeometry();
}

ErrorBanner* FormPage::errorBanner() const { return _body->banner(); }

void FormPage::submit() {
  if (!_options.busy && _options.onSubmit) _options.onSubmit();
}

void FormPage::refreshBar() {
  std::vector<QWidget*> actions;
  for (QWidget* action : _options.actions) {
    if (action) actions.push_back(action);
  }
  const QString tooltip = _options.submitLabel.value_or(l10n::currentAppLocalizations().save());
  brisel::IconButtonData data{
      .glyph = brisel::glyphs::check(),
      .onPressed = _options.busy ? nullptr
                                 : std::make_shared<const std::function<void()>>([this] { submit(); }),
      .tooltip = tooltip,
      .isLoading = _options.busy};
  if (_submit) {
    _submit->setData(data);
    return;
  }
  _submit = new brisel::AppBarActionButton(data);
  actions.push_back(_submit);
  actions.push_back(new brisel::ActionEdgeGap);
  _appBar->setActions(std::move(actions));
}

QSize FormPage::sizeHint() const { return _scaffold->sizeHint(); }
bool FormPage::hasHeightForWidth() const { return _scaffold->hasHeightForWidth(); }
int FormPage::heightForWidth(int width) const { return _scaffold->heightForWidth(width); }

void FormPage::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

bool FormPage::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(event);
}

void closeSheetAround(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* modal = dynamic_cast<brisel::ModalSheet*>(w)) return modal->close();
    if (auto* snap = dynamic_cast<brisel::SnapSheetRoute*>(w)) return snap->dismiss();
  }
}

}  // namespace korvel::screens::form
