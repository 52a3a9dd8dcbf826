#include "korvel_app/screens/custom/custom_proxies/custom_form_rows.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "brisel_ui/controls/switch.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/lists/list_header.h"
#include "brisel_ui/motion/animated_entries.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/editing.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/form/selection_sheet.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/sheet_page.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_option_pages.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens::custom {

namespace {

const l10n::AppLocalizations& rowTexts() { return l10n::currentAppLocalizations(); }

constexpr double kSuffixGap = 4;
constexpr double kSummaryGap = 4;
constexpr double kSummaryChevronSize = 20;

// The field and its suffix side by side, the suffix at the end.
class FieldWithSuffix final : public QWidget {
 public:
  FieldWithSuffix(QWidget* field, QWidget* suffix) : _field(field), _suffix(suffix) {
    field->setParent(this);
    suffix->setParent(this);
  }
  QSize sizeHint() const override {
    const QSize field = _field->sizeHint();
    const QSize suffix = _suffix->sizeHint();
    return {field.width() + int(kSuffixGap) + suffix.width(), std::max(field.height(), suffix.height())};
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const int fieldWidth = std::max(0, width - _suffix->sizeHint().width() - int(kSuffixGap));
    const int field = _field->hasHeightForWidth() ? _field->heightForWidth(fieldWidth) : _field->sizeHint().height();
    return std::max(field, _suffix->sizeHint().height());
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const QSize suffix = _suffix->sizeHint();
    const int fieldWidth = std::max(0, width() - suffix.width() - int(kSuffixGap));
    _field->setGeometry(0, 0, fieldWidth, height());
    _suffix->setGeometry(width() - suffix.width(), (height() - suffix.height()) / 2, suffix.width(), suffix.height());
  }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
  }

 private:
  QWidget* _field;
  QWidget* _suffix;
};

// A control at the end of the room a row gives it.
class EndAligned final : public QWidget {
 public:
  explicit EndAligned(QWidget* child) : _child(child) { child->setParent(this); }
  QSize sizeHint() const override { return _child->sizeHint(); }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const QSize hint = _child->sizeHint();
    const int w = std::min(hint.width(), width());
    const int h = std::min(hint.height(), height());
    _child->setGeometry(isRightToLeft() ? 0 : width() - w, (height() - h) / 2, w, h);
  }

 private:
  QWidget* _child;
};

// A section's row as tall as it is for the width it has, which the entries' motion takes as
// the row's height.
class SizedRow final : public QWidget {
 public:
  explicit SizedRow(QWidget* row) : _row(row) { row->setParent(this); }
  QWidget* row() const { return _row; }
  QSize sizeHint() const override {
    int w = width();
    if (w <= 0 && parentWidget()) w = parentWidget()->width();
    if (w <= 0 || !_row->hasHeightForWidth()) return _row->sizeHint();
    return {w, _row->heightForWidth(w)};
  }
  bool hasHeightForWidth() const override { return _row->hasHeightForWidth(); }
  int heightForWidth(int width) const override { return _row->heightForWidth(width); }

 protected:
  void resizeEvent(QResizeEvent*) override { _row->setGeometry(rect()); }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
  }

 private:
  QWidget* _row;
};

// A summary row's trailing part: the value in the muted body style, then a chevron.
class SummaryTrailing final : public QWidget {
 public:
  explicit SummaryTrailing(const QString& value) : SummaryTrailing(nullptr) {
    _text = new EmojiText(value, std::nullopt, 1, TextOverflow::ellipsis, this);
    _text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _value = _text;
    _watcher->refreshNow();
  }
  // Shows `value` (taken over) instead of a text.
  explicit SummaryTrailing(QWidget* value)
      : _value(value),
        _chevron(new brisel::GlyphIcon({.glyph = brisel::glyphs::chevron(), .size = kSummaryChevronSize}, this)),
        _watcher(new brisel::ScopeWatcher(this, [this] {
          const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
          const brisel::TextStyle style = mutedBodyStyleOf(theme);
          if (_text) _text->setStyle(style);
          _chevron->setColor(style.color);
          updateGeometry();
        })) {
    if (_value) _value->setParent(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _watcher->refreshNow();
  }
  QString value() const { return _text ? _text->text() : QString(); }

  QSize sizeHint() const override {
    const QSize shown = _value ? _value->sizeHint() : QSize();
    const QSize chevron = _chevron->sizeHint();
    return {shown.width() + int(kSummaryGap) + chevron.width(), std::max(shown.height(), chevron.height())};
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const QSize chevron = _chevron->sizeHint();
    _chevron->setGeometry(width() - chevron.width(), (height() - chevron.height()) / 2, chevron.width(),
                          chevron.height());
    if (!_value) return;
    const QSize shown = _value->sizeHint();
    const int shownWidth = std::min(shown.width(), std::max(0, width() - chevron.width() - int(kSummaryGap)));
    const int shownHeight = std::min(shown.height(), height());
    _value->setGeometry(width() - chevron.width() - int(kSummaryGap) - shownWidth, (height() - shownHeight) / 2,
                        shownWidth, shownHeight);
  }

 private:
  EmojiText* _text = nullptr;
  QWidget* _value;
  brisel::GlyphIcon* _chevron;
  brisel::ScopeWatcher* _watcher;
};

std::optional<Json> rowValueOf(const QString& text, bool digitsOnly) {
  if (!digitsOnly) return Json(text.toStdString());
  bool ok = false;
  const qlonglong number = text.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return Json(std::int64_t(number));
}

void restrictTo(brisel::TextFormField& field, const QRegularExpression& accepted) {
  if (accepted.pattern().isEmpty()) return;
  QLineEdit* editor = field.editor();
  editor->setValidator(new QRegularExpressionValidator(accepted, editor));
}

form::FormRow* pageSummaryRow(std::function<QWidget*()> page, const QString& label, const QString& value,
                              QWidget* leading) {
  auto holder = std::make_shared<QPointer<QWidget>>();
  form::FormRow* row = summaryRow(
      [holder, page = std::move(page)] {
        if (*holder) pushSheetPage(*holder, page);
      },
      label, value, leading);
  *holder = row;
  return row;
}

}  // namespace

RowInputFormat digitInputFormatters(int maxLength) {
  return {form::maxLengthFormatters(maxLength), QRegularExpression(QStringLiteral("[0-9]*"))};
}

RowInputFormat policyNameFormatters(int maxLength) {
  return {form::maxLengthFormatters(maxLength), QRegularExpression(QStringLiteral("[^,]*"))};
}

RowInputFormat maxLengthFormatters(int maxLength) { return {form::maxLengthFormatters(maxLength), {}}; }

QString textRowKey(const QString& key, int rowGeneration) {
  return key + QLatin1Char('-') + QString::number(rowGeneration);
}

form::FormRow* textFieldRow(container::ProviderContainer& scope, int rowGeneration, TextFieldRowOptions options,
                            bool revealed) {
  const RowInputFormat format = options.digitsOnly   ? digitInputFormatters(options.maxLength)
                                : options.policyName ? policyNameFormatters(options.maxLength)
                                                     : maxLengthFormatters(options.maxLength);
  RowValueHandler handler = options.onChanged;
  if (!handler) {
    const std::string key = options.key.toStdString();
    handler = [&scope, key](std::optional<Json> value) {
      scope.read(providers::customProxyProvider.notifier())->update([&](const models::CustomProxy& proxy) {
        return setKey(proxy, KeyPath{key}, value);
      });
    };
  }
  form::FormRowTextFieldOptions fieldOptions{
      .initialValue = options.initialText,
      .hintText = options.hint.value_or(rowTexts().optional()),
      .inputFormatters = format.formatters,
      .onChanged = [handler, digitsOnly = options.digitsOnly](const QString& text) {
        handler(rowValueOf(text, digitsOnly));
      },
      .onSubmitted = [submitted = options.onSubmitted](const QString&) {
        if (submitted) submitted();
      }};
  brisel::TextFormField* field = nullptr;
  if (options.obscure) {
    auto* secret = new form::FormRowSecretTextField(std::move(fieldOptions));
    if (revealed) secret->toggleObscured();
    field = secret;
  } else {
    field = new form::FormRowTextField(std::move(fieldOptions));
    restrictTo(*field, format.accepted);
    // A text longer than the field shows its start, as it reads.
    field->editor()->setCursorPosition(0);
  }
  field->setObjectName(options.key);
  QWidget* trailing = field;
  if (options.suffix) trailing = new FieldWithSuffix(field, options.suffix);
  auto* row = new form::FormRow({.label = options.label, .trailing = trailing, .hasError = options.invalid});
  row->setObjectName(textRowKey(options.key, rowGeneration));
  if (options.leading) row->setLeading(options.leading);
  return row;
}

form::FormRow* secretFieldRow(container::ProviderContainer& scope, int rowGeneration, TextFieldRowOptions options,
                              bool revealed) {
  options.maxLength = 512;
  options.obscure = true;
  return textFieldRow(scope, rowGeneration, std::move(options), revealed);
}

form::FormRowSecretTextField* secretFieldOf(QWidget* row) {
  return row ? brisel::childOfType<form::FormRowSecretTextField>(row) : nullptr;
}

brisel::TextFormField* textFieldOf(QWidget* row) { return row ? brisel::childOfType<brisel::TextFormField>(row) : nullptr; }

form::FormRow* switchRow(std::function<void(bool)> onChanged, const QString& label, bool value, QWidget* leading) {
  auto* toggle = new brisel::Switch;
  toggle->setValue(value);
  toggle->setLabel(label);
  toggle->setOnChanged(onChanged);
  auto* row = new form::FormRow({.label = label, .trailing = new EndAligned(toggle), .onTap = [onChanged, value] {
                                   if (onChanged) onChanged(!value);
                                 }});
  if (leading) row->setLeading(leading);
  return row;
}

brisel::TextStyle mutedBodyStyleOf(const brisel::ThemeData& theme) {
  brisel::TextStyle style = brisel::resolveAppTextStyle(brisel::AppTextStyle::body, theme);
  style.color = theme.colorScheme().onSurfaceVariant;
  return style;
}

form::FormRow* summaryRow(std::function<void()> action, const QString& label, const QString& valueText,
                          QWidget* leading) {
  auto* row = new form::FormRow({.label = label, .trailing = new SummaryTrailing(valueText), .onTap = std::move(action)});
  if (leading) row->setLeading(leading);
  return row;
}

form::FormRow* summaryRow(std::function<void()> action, const QString& label, QWidget* value) {
  return new form::FormRow({.label = label, .trailing = new SummaryTrailing(value), .onTap = std::move(action)});
}

QWidget* summaryTrailing(QWidget* value) { return new SummaryTrailing(value); }

QString summaryTextOf(QWidget* row) {
  auto* trailing = row ? brisel::childOfType<SummaryTrailing>(row) : nullptr;
  return trailing ? trailing->value() : QString();
}

QString itemsCountText(std::size_t count) {
  const l10n::AppLocalizations& t = rowTexts();
  return count == 0 ? t.none() : t.itemsCount(double(count));
}

form::FormRow* valueListRow(container::ProviderContainer& scope, const models::CustomProxy& proxy, int itemLimit,
                            const KeyPath& path, const QString& label, QWidget* leading) {
  const std::size_t count = valuesAt(proxy, path).size();
  return pageSummaryRow([&scope, label, path, itemLimit] { return new ProxyValuesView(scope, label, path, itemLimit); },
                        label, itemsCountText(count), leading);
}

namespace detail {

form::FormRow* mapFieldRow(container::ProviderContainer& scope, const models::CustomProxy& proxy,
                           models::ProxyField field, QWidget* leading) {
  const std::size_t count = extraFieldsAt(proxy, field).size();
  const QString label = fieldLabel(field);
  return pageSummaryRow([&scope, label, field] { return new ProxyEntriesView(scope, label, field); }, label,
                        itemsCountText(count), leading);
}

}  // namespace detail

// ---- ProxyListSection ----

ProxyListSection::ProxyListSection(std::optional<QString> title, std::optional<QString> footer, QWidget* parent)
    : QWidget(parent), _entries(new brisel::AnimatedEntries({}, true, this)) {
  if (title) _header = new brisel::ListHeader(*title, {}, this);
  else _gap = new ListSectionGap(this);
  if (footer) _footer = new ListFooter(*footer, this);
  head()->hide();
  if (_footer) _footer->hide();
}

QWidget* ProxyListSection::head() const {
  if (_header) return _header;
  return _gap;
}

void ProxyListSection::setEntries(std::vector<Entry> entries) {
  _empty = entries.empty();
  std::vector<brisel::AnimatedEntries::Entry> items;
  items.reserve(entries.size());
  std::map<QString, QPointer<QWidget>> hosts;
  for (const Entry& entry : entries) {
    QPointer<QWidget>& host = _hosts[entry.key];
    auto* sized = dynamic_cast<SizedRow*>(host.data());
    if (!sized || sized->row() != entry.row) host = new SizedRow(entry.row);
    hosts[entry.key] = host;
    items.push_back({entry.key, host});
  }
  // Hosts of keys that left go with their transitions.
  _hosts = std::move(hosts);
  _entries->setEntries(std::move(items));
  head()->setVisible(!_empty);
  if (_footer) _footer->setVisible(!_empty);
  relayout();
  updateGeometry();
}

std::vector<QString> ProxyListSection::shownKeys() const { return _entries->shownKeys(); }

QSize ProxyListSection::sizeHint() const { return {_entries->sizeHint().width(), heightForWidth(width())}; }

int ProxyListSection::heightForWidth(int width) const {
  const bool rows = !_entries->shownKeys().empty();
  int height = _entries->sizeHint().height();
  if (!rows) return height;
  QWidget* top = head();
  height += top->hasHeightForWidth() ? top->heightForWidth(width) : top->sizeHint().height();
  if (_footer && !_empty) height += _footer->heightForWidth(width);
  return height;
}

void ProxyListSection::resizeEvent(QResizeEvent*) { relayout(); }

bool ProxyListSection::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) {
    relayout();
    updateGeometry();
  }
  return QWidget::event(event);
}

void ProxyListSection::relayout() {
  const bool rows = !_entries->shownKeys().empty();
  QWidget* top = head();
  top->setVisible(rows);
  int y = 0;
  if (rows) {
    const int h = top->hasHeightForWidth() ? top->heightForWidth(width()) : top->sizeHint().height();
    top->setGeometry(0, 0, width(), h);
    y = h;
  }
  const int entries = _entries->sizeHint().height();
  _entries->setGeometry(0, y, width(), entries);
  y += entries;
  if (_footer) {
    _footer->setVisible(rows && !_empty);
    if (rows && !_empty) _footer->setGeometry(0, y, width(), _footer->heightForWidth(width()));
  }
}

ProxyListSection* listSection(std::vector<ProxyListSection::Entry> items, std::optional<QString> title,
                              std::optional<QString> footer) {
  auto* section = new ProxyListSection(std::move(title), std::move(footer));
  section->setEntries(std::move(items));
  return section;
}

// ---- bar actions ----

brisel::IconButtonData saveButtonData(std::function<void()> action) {
  return {.glyph = brisel::glyphs::check(),
          .onPressed = std::make_shared<const std::function<void()>>(std::move(action)),
          .tooltip = rowTexts().save()};
}

brisel::IconButtonData quickEditButtonData(std::function<void()> action) {
  return {.glyph = brisel::glyphs::edit(),
          .onPressed = std::make_shared<const std::function<void()>>(std::move(action)),
          .tooltip = rowTexts().quickEdit()};
}

// ---- the choice sheet ----

QCoro::Task<std::optional<std::string>> showProxyTypePicker(QWidget* context, container::ProviderContainer& scope,
                                                            QString label, std::vector<std::string> choices,
                                                            ProxyChoiceSelector selected) {
  ItemPageBuilder page = [&scope, label, choices, selected](ItemPageClose close) -> QWidget* {
    auto picked = std::make_shared<bool>(false);
    return new form::SelectionSheet<std::string>(
        scope, {.title = label,
                .sections = {form::SelectionSection<std::string>{.title = std::nullopt, .items = choices}},
                .labelOf = [](const std::string& choice) { return QString::fromStdString(choice); },
                .currentOf = [selected](container::WidgetWatcher& ref) -> std::optional<std::string> {
                  return selected ? selected(ref.watch(providers::customProxyProvider)) : std::nullopt;
                },
                .onSelected = [picked, close](const std::string& choice) {
                  if (*picked) return;
                  *picked = true;
                  close(QVariant(QString::fromStdString(choice)));
                }});
  };
  auto opening = openSheetPage(context, std::move(page));
  const QVariant result = co_await std::move(opening);
  if (!result.isValid()) co_return std::nullopt;
  co_return result.toString().toStdString();
}

// A row whose label is an action in a colour of the scheme (Add setting, Delete).
form::FormRow* actionLabelRow(const QString& label, brisel::Color (*colorOf)(const brisel::ColorScheme&),
                              std::function<void()> onTap, QWidget* leading) {
  auto* row = new form::FormRow({.label = label, .onTap = std::move(onTap)});
  if (leading) row->setLeading(leading);
  auto* text = dynamic_cast<brisel::StyledText*>(row->labelView());
  auto watcher = std::make_shared<brisel::ScopeWatcher*>(nullptr);
  *watcher = new brisel::ScopeWatcher(row, [text, watcher, colorOf] {
    if (text && *watcher) text->setColor(colorOf(brisel::Theme::colorSchemeOf(**watcher)));
  });
  (*watcher)->refreshNow();
  return row;
}

brisel::Color primaryOf(const brisel::ColorScheme& scheme) { return scheme.primaryText(); }
brisel::Color errorOf(const brisel::ColorScheme& scheme) { return scheme.error; }

// ---- KeyedRows ----

std::vector<ProxyListSection::Entry> KeyedRows::entriesOf(std::vector<KeyedRowSpec> specs, const QString& prefix) {
  std::vector<ProxyListSection::Entry> entries;
  entries.reserve(specs.size());
  for (KeyedRowSpec& spec : specs) {
    Stored& stored = _rows[prefix + spec.key];
    if (!stored.widget || stored.signature != spec.signature) {
      stored.widget = spec.make();
      stored.signature = spec.signature;
    }
    if (spec.update) spec.update(stored.widget);
    entries.push_back({spec.key, stored.widget});
  }
  return entries;
}

QWidget* KeyedRows::shownRow(const ProxyListSection& section, const QString& key, const QString& prefix) const {
  const auto it = _rows.find(prefix + key);
  if (it == _rows.end() || !it->second.widget) return nullptr;
  const std::vector<QString> shown = section.shownKeys();
  if (std::find(shown.begin(), shown.end(), key) == shown.end() || section.entries()->isLeaving(key)) return nullptr;
  return it->second.widget;
}

void KeyedRows::forEach(const std::function<void(const QString&, QWidget*)>& visit) const {
  for (const auto& [key, stored] : _rows)
    if (stored.widget) visit(key, stored.widget);
}

}  // namespace korvel::screens::custom
