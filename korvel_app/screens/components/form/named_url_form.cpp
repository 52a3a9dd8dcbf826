#include "korvel_app/screens/components/form/named_url_form.h"

#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <cmath>
#include <memory>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/lists/item_position.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/text/text_field.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/request.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"

namespace korvel::screens::form {

namespace {

struct BatchStyle {
  int minLines = 8;
  QMarginsF fieldPadding{16, 12, 16, 12};
  QMarginsF footerPadding{16, 8, 16, 0};
};
constexpr BatchStyle kBatch;

const l10n::AppLocalizations& texts() { return l10n::currentAppLocalizations(); }

QString trimmed(const QString& text) { return text.trimmed(); }

}  // namespace

// ---- BatchInput ----

BatchInput::BatchInput(QString fieldLabel, QString hint, common::TextSet existing, TextValidator validateUrl)
    : _label(std::move(fieldLabel)),
      _hint(std::move(hint)),
      _existing(std::move(existing)),
      _validateUrl(std::move(validateUrl)) {}

common::ParsedInput<std::string> BatchInput::parse(const QString& text) const {
  const TextValidator& validate = _validateUrl;
  return common::parseUrlEntries(text.toStdString(), _existing, [&validate](const std::string& value) {
    return !validate(QString::fromStdString(value));
  });
}

QString BatchInput::describe(const common::InputIssue& issue) const {
  const QString value = QString::fromStdString(issue.text);
  if (value.size() <= kMaxUrlLength) return _validateUrl(value).value_or(QString());
  return texts().maxLengthTip(_label, kMaxUrlLength);
}

std::optional<QString> BatchInput::issuesText(const common::ParsedInput<std::string>* parsed) const {
  if (!parsed || parsed->issues.empty()) return std::nullopt;
  const std::optional<std::string> text = common::describeInputIssues(
      parsed->issues, [this](const common::InputIssue& issue) { return describe(issue).toStdString(); },
      l10n::appTextLookup());
  return text ? std::optional(QString::fromStdString(*text)) : std::nullopt;
}

std::optional<QString> BatchInput::errorText(const common::ParsedInput<std::string>* parsed, bool submitted) const {
  if (std::optional<QString> issues = issuesText(parsed)) return issues;
  if (!submitted || (parsed && !parsed->values.empty())) return std::nullopt;
  return texts().emptyTip(_label);
}

// ---- BatchSection ----

class BatchSection::Footer final : public QWidget {
 public:
  explicit Footer(QWidget* parent) : QWidget(parent), _text(new brisel::StyledText({}, this)) {
    _text->setAppStyle(brisel::AppTextStyle::footnote);
    _text->setMaxLines(2);
  }
  void setText(std::optional<QString> text) {
    _shown = std::move(text);
    _text->setText(_shown.value_or(QString()));
    setVisible(_shown.has_value());
    updateGeometry();
  }
  const std::optional<QString>& shown() const { return _shown; }
  int heightFor(int width) const {
    if (!_shown) return 0;
    const int inner = std::max(0, int(width - kBatch.footerPadding.left() - kBatch.footerPadding.right()));
    return int(kBatch.footerPadding.top() + kBatch.footerPadding.bottom()) + _text->heightForWidth(inner);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    _text->setGeometry(QRectF(rect()).marginsRemoved(kBatch.footerPadding).toAlignedRect());
  }

 private:
  brisel::StyledText* _text;
  std::optional<QString> _shown;
};

namespace {

// The decorated row that holds the batch box, padded around it.
class BatchBoxRow final : public brisel::DecorationListItem {
 public:
  explicit BatchBoxRow(brisel::TextField* field) : brisel::DecorationListItem(QString()), _field(field) {
    row().setTitle(field);
    setPadding(kBatch.fieldPadding);
  }

 private:
  brisel::TextField* _field;
};

}  // namespace

BatchSection::BatchSection(const BatchInput& input, std::function<void(const QString&)> onChanged, QWidget* parent)
    : QWidget(parent), _field(new brisel::TextField) {
  _field->setDecoration(brisel::InputDecoration{.hintText = input.hint(),
                                                .isCollapsed = true,
                                                .filled = false,
                                                .border = brisel::NoInputBorder{},
                                                .enabledBorder = brisel::NoInputBorder{},
                                                .focusedBorder = brisel::NoInputBorder{},
                                                .errorBorder = brisel::NoInputBorder{},
                                                .focusedErrorBorder = brisel::NoInputBorder{}});
  _field->setMinLines(kBatch.minLines);
  _field->setMaxLines(std::nullopt);
  _field->setNewlineOnReturn(true);
  _field->setOnChanged(std::move(onChanged));
  _row = new BatchBoxRow(_field);
  _row->setParent(this);
  new brisel::ItemPositionProvider(this, brisel::ItemPosition::startAndEnd);
  _footer = new Footer(this);
  _footer->setText(std::nullopt);
}

QString BatchSection::text() const { return _field->text(); }
void BatchSection::setText(const QString& text) { _field->setText(text); }

void BatchSection::setParsed(const common::ParsedInput<std::string>* parsed) {
  if (!parsed || trimmed(_field->text()).isEmpty()) _footer->setText(std::nullopt);
  else _footer->setText(texts().batchPreviewTip(int(parsed->values.size()), parsed->skippedExisting));
  updateGeometry();
  resizeEvent(nullptr);
}

std::optional<QString> BatchSection::previewText() const { return _footer->shown(); }

int BatchSection::heightForWidth(int width) const {
  return _row->heightForWidth(width) + _footer->heightFor(width);
}

QSize BatchSection::sizeHint() const { return {400, heightForWidth(width() > 0 ? width() : 400)}; }

void BatchSection::resizeEvent(QResizeEvent*) {
  const int rowHeight = _row->heightForWidth(width());
  _row->setGeometry(0, 0, width(), rowHeight);
  _footer->setGeometry(0, rowHeight, width(), _footer->heightFor(width()));
}

bool BatchSection::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    resizeEvent(nullptr);
  }
  return QWidget::event(event);
}

// ---- NamedUrlForm ----

NamedUrlForm::NamedUrlForm(NamedUrlFormOptions options, std::function<void(std::vector<NamedUrl>)> done, QWidget* parent)
    : QWidget(parent), _options(std::move(options)), _done(std::move(done)) {
  const l10n::AppLocalizations& t = texts();
  std::vector<QWidget*> actions;
  if (_options.allowBatch) {
    _toggle = new brisel::TextButton(t.batchImport());
    _toggle->setOnPressed([this] { toggleBatch(); });
    actions.push_back(_toggle);
  }
  _page = new FormPage({.title = _options.title,
                        .onSubmit = [this] { submit(); },
                        .submitLabel = t.submit(),
                        .actions = std::move(actions)},
                       this);

  _nameField = new FormRowTextField({.initialValue = _options.label,
                                     .hintText = t.optional(),
                                     .inputFormatters = maxLengthFormatters(kMaxNameLength),
                                     .autofocus = _options.label.isEmpty() && _options.url.isEmpty(),
                                     .onChanged = [this](const QString&) { handleChanged(); },
                                     .onSubmitted = [this](const QString&) { _urlField->input()->setFocus(Qt::TabFocusReason); }});
  _nameRow = new FormRow({.label = t.name(), .trailing = _nameField});
  _urlField = new FormRowTextField({.initialValue = _options.url,
                                    .hintText = t.required(),
                                    .inputFormatters = maxLengthFormatters(kMaxUrlLength),
                                    .onChanged = [this](const QString&) { handleChanged(); },
                                    .onSubmitted = [this](const QString&) {
                                      if (_keyField) _keyField->input()->setFocus(Qt::TabFocusReason);
                                      else submit();
                                    }});
  _urlRow = new FormRow({.label = urlLabel(), .trailing = _urlField});
  if (_options.withAgeSecretKey) {
    _keyField = new FormRowSecretTextField({.hintText = t.optional(),
                                            .onChanged = [this](const QString&) { handleChanged(); },
                                            .onSubmitted = [this](const QString&) { submit(); }});
    _keyRow = new FormRow({.label = t.ageSecretKey(), .trailing = _keyField});
  }
  if (_options.allowBatch)
    _batchSection = new BatchSection(batchInput(), [this](const QString& text) { handleBatchChanged(text); });
  refresh();
}

NamedUrlForm::~NamedUrlForm() {
  // The rows not shown are the form's own.
  if (_batch) {
    delete _nameRow;
    delete _urlRow;
    delete _keyRow;
  } else {
    delete _batchSection;
  }
}

QString NamedUrlForm::urlLabel() const { return _options.urlLabel.value_or(texts().url()); }

BatchInput NamedUrlForm::batchInput() const {
  return BatchInput(urlLabel(), _options.batchTip.value_or(texts().batchUrlInputTip()), _options.existing,
                    [this](const QString& text) { return validateUrl(text); });
}

std::optional<QString> NamedUrlForm::validateUrl(const QString& text) const {
  if (_options.urlValidator) return _options.urlValidator(text);
  const QString value = trimmed(text);
  if (value.isEmpty()) return texts().emptyTip(urlLabel());
  if (!common::isUrl(value.toStdString())) return texts().urlTip(urlLabel());
  return std::nullopt;
}

NamedUrlForm::SingleCheck NamedUrlForm::checkSingle() const {
  if (_options.labelValidator) {
    if (std::optional<QString> message = _options.labelValidator(_nameField->text()))
      return {.field = Failing::label, .message = message};
  }
  if (std::optional<QString> message = validateUrl(_urlField->text())) return {.field = Failing::url, .message = message};
  if (_options.refuseExisting && _options.existing.contains(trimmed(_urlField->text()).toStdString())) {
    std::optional<QString> told = _options.existingTip ? _options.existingTip(trimmed(_urlField->text())) : std::nullopt;
    return {.field = Failing::url, .message = told ? *told : texts().existsTip(urlLabel())};
  }
  return {};
}

std::optional<QString> NamedUrlForm::errorText() const {
  if (_refusal) return _refusal;
  if (_batch) return batchInput().errorText(_parsed ? &*_parsed : nullptr, _submitted);
  if (!_submitted) return std::nullopt;
  return checkSingle().message;
}

void NamedUrlForm::refresh() {
  const l10n::AppLocalizations& t = texts();
  _page->setTitle(_batch ? t.batchImport() : _options.title);
  if (_toggle) _toggle->setText(_batch ? t.singleImport() : t.batchImport());
  if (_batch) {
    _page->setChildren({_batchSection});
    _batchSection->setParsed(_parsed ? &*_parsed : nullptr);
  } else {
    std::vector<QWidget*> rows{_nameRow, _urlRow};
    if (_keyRow) rows.push_back(_keyRow);
    _page->setChildren(std::move(rows));
    const Failing failing = _refusal ? Failing::url : _submitted ? checkSingle().field : Failing::none;
    _nameRow->setHasError(failing == Failing::label);
    _urlRow->setHasError(failing == Failing::url);
  }
  _page->setError(errorText());
  _page->setBusy(_accepting);
  updateGeometry();
}

void NamedUrlForm::toggleBatch() {
  if (!_batchSection || _accepting) return;
  _batch = !_batch;
  _submitted = false;
  _refusal.reset();
  if (_batch && trimmed(_batchSection->text()).isEmpty()) _batchSection->setText(trimmed(_urlField->text()));
  if (_batch) _parsed = batchInput().parse(_batchSection->text());
  refresh();
  if (_batch) _batchSection->field()->input()->setFocus(Qt::OtherFocusReason);
  else _urlField->input()->setFocus(Qt::OtherFocusReason);
}

void NamedUrlForm::handleChanged() {
  // An edit answers the refusal; while accepting, the entries given stay what they were.
  if (!_accepting && _refusal) {
    _refusal.reset();
    refresh();
    return;
  }
  if (_submitted) refresh();
}

void NamedUrlForm::handleBatchChanged(const QString& text) {
  if (!_accepting) _refusal.reset();
  _parsed = batchInput().parse(text);
  refresh();
}

void NamedUrlForm::finish(std::vector<NamedUrl> entries) {
  if (!_options.accept) {
    if (_done) _done(std::move(entries));
    return;
  }
  _accepting = true;
  _refusal.reset();
  refresh();
  async::detach(runAccept(QPointer<NamedUrlForm>(this), std::move(entries)));
}

QCoro::Task<> NamedUrlForm::runAccept(QPointer<NamedUrlForm> self, std::vector<NamedUrl> entries) {
  // A copy: the form may go while the task runs.
  const auto accept = self->_options.accept;
  auto accepting = accept(entries);
  std::optional<QString> refusal;
  try {
    refusal = co_await std::move(accepting);
  } catch (...) {
    if (self) {
      self->_accepting = false;
      self->refresh();
    }
    throw;
  }
  // Dismissed meanwhile: the sheet has reported its closing already.
  if (!self) co_return;
  self->_accepting = false;
  if (refusal) {
    self->_refusal = std::move(refusal);
    self->refresh();
    co_return;
  }
  self->refresh();
  if (self->_done) self->_done(std::move(entries));
}

void NamedUrlForm::submit() {
  if (_accepting) return;
  if (_batch) {
    if (_parsed && _parsed->isValid() && !_parsed->values.empty()) {
      std::vector<NamedUrl> entries;
      for (const std::string& value : _parsed->values) entries.push_back(NamedUrl{.ageSecretKey = {}, .label = {}, .url = value});
      finish(std::move(entries));
      return;
    }
    _submitted = true;
    refresh();
    return;
  }
  if (!checkSingle().message) {
    NamedUrl entry{.ageSecretKey = _keyField ? trimmed(_keyField->text()).toStdString() : std::string(),
                   .label = trimmed(_nameField->text()).toStdString(),
                   .url = trimmed(_urlField->text()).toStdString()};
    finish({std::move(entry)});
    return;
  }
  _submitted = true;
  refresh();
}

QSize NamedUrlForm::sizeHint() const { return _page->sizeHint(); }
int NamedUrlForm::heightForWidth(int width) const { return _page->heightForWidth(width); }
void NamedUrlForm::resizeEvent(QResizeEvent*) { _page->setGeometry(rect()); }

bool NamedUrlForm::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(event);
}

// ---- openers ----

NamedUrlForm* openNamedUrlForm(QWidget* from, NamedUrlFormOptions options,
                               std::function<void(std::optional<std::vector<NamedUrl>>)> closed) {
  auto result = std::make_shared<std::optional<std::vector<NamedUrl>>>();
  auto formRef = std::make_shared<QPointer<NamedUrlForm>>();
  auto* form = new NamedUrlForm(std::move(options), [result, formRef](std::vector<NamedUrl> entries) {
    if (result->has_value()) return;
    *result = std::move(entries);
    // The form closes its own sheet once it has a result.
    if (*formRef) closeSheetAround(*formRef);
  });
  *formRef = form;
  brisel::showSheet(from, form, [result, closed = std::move(closed)] {
    if (closed) closed(std::move(*result));
  });
  return form;
}

namespace {

// The form's answer; none when its sheet went unanswered (with its window). The sheet alone
// holds the completer, so that its end ends the wait.
QCoro::Task<std::optional<std::vector<NamedUrl>>> namedUrlFormAnswer(QWidget* from, NamedUrlFormOptions options) {
  using Answer = std::optional<std::vector<NamedUrl>>;
  try {
    auto closing = async::awaitProduced<Answer>([&](auto& closed) {
      openNamedUrlForm(from, std::move(options),
                       [closed](Answer entries) mutable { closed.complete(std::move(entries)); });
    });
    co_return co_await std::move(closing);
  } catch (const async::BrokenPromise&) {
    co_return std::nullopt;
  }
}

}  // namespace

QCoro::Task<std::optional<std::vector<NamedUrl>>> showNamedUrlForm(QWidget* from, NamedUrlFormOptions options) {
  options.label.clear();
  options.url.clear();
  return namedUrlFormAnswer(from, std::move(options));
}

QCoro::Task<std::optional<NamedUrl>> showNamedUrlEditForm(QWidget* from, NamedUrlFormOptions options) {
  options.allowBatch = false;
  options.withAgeSecretKey = false;
  options.existing.clear();
  auto answering = namedUrlFormAnswer(from, std::move(options));
  const std::optional<std::vector<NamedUrl>> entries = co_await std::move(answering);
  if (!entries || entries->empty()) co_return std::nullopt;
  co_return entries->front();
}

}  // namespace korvel::screens::form
