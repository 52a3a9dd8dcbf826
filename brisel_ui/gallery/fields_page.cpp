#include "brisel_ui/gallery/fields_page.h"

#include <QLineEdit>

#include "brisel_ui/gallery/gallery_widgets.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/text/form_fields.h"
#include "brisel_ui/text/input_decoration_theme.h"
#include "brisel_ui/text/search_field.h"
#include "brisel_ui/theme/theme.h"

namespace brisel::gallery {

namespace {

constexpr int kFieldsMargin = 24;
constexpr int kFieldsGap = 12;
constexpr int kFieldsHeaderHeight = 24;
constexpr int kFieldsRowHeight = 72;
// The search row has no line below its fields.
constexpr int kSearchRowHeight = 60;
constexpr int kSearchRow = 2;

enum Look { empty, filled, focused, error, disabled };

void apply(TextField* field, Look look, const QString& text) {
  if (look != empty) field->setText(text);
  if (look == focused) field->setFocusedLook(true);
  if (look == disabled) field->setFieldEnabled(false);
}

TextField* textField(QWidget* parent, Look look, const QString& hint, const QString& text) {
  auto* field = new TextField(parent);
  InputDecoration d{.hintText = hint};
  if (look == error) d.errorText = QStringLiteral("Required");
  field->setDecoration(d);
  field->setMaxLength(20);
  apply(field, look, text);
  return field;
}

QWidget* searchField(QWidget* parent, Look look) {
  if (look == error) return nullptr;
  auto* field = new SearchField({.glyph = glyphs::search(), .forceFocusRing = look == focused}, parent);
  apply(field, look, QStringLiteral("vpn"));
  return field;
}

QWidget* secretField(QWidget* parent, Look look) {
  auto* field = new SecretTextFormField(parent);
  field->setFormDecoration(
      {.hintText = QStringLiteral("Password"),
       .errorText = look == error ? std::optional<QString>(QStringLiteral("Too short")) : std::nullopt});
  apply(field, look, QStringLiteral("kv42"));
  if (look == focused) field->toggleObscured();
  return field;
}

}  // namespace

FieldsPage::FieldsPage(QWidget* parent)
    : QWidget(parent), _filledHost(new QWidget(this)), _filledTheme(nullptr), _watcher(nullptr) {
  for (const char* name : {"empty", "filled", "focused", "error", "disabled"})
    _headers.push_back(new Label(QString::fromLatin1(name), AppTextStyle::footnote, onSurfaceVariant, this));

  const Look looks[] = {empty, filled, focused, error, disabled};
  _rows.emplace_back();
  for (Look look : looks) _rows.back().push_back(textField(this, look, QStringLiteral("Name"), QStringLiteral("Korvel")));
  _rows.emplace_back();
  for (Look look : looks)
    _rows.back().push_back(textField(_filledHost, look, QStringLiteral("Filled"), QStringLiteral("Rename me")));
  _rows.emplace_back();
  for (Look look : looks) _rows.back().push_back(searchField(this, look));
  _rows.emplace_back();
  for (Look look : looks) _rows.back().push_back(secretField(this, look));

  // Chinese and Arabic, right to left, and a counter past its limit.
  _rows.emplace_back();
  _rows.back().push_back(textField(this, filled, QStringLiteral("名称"), QStringLiteral("你好，世界")));
  _rows.back().push_back(textField(this, focused, QStringLiteral("名称"), QStringLiteral("代理配置")));
  auto* arabic = textField(this, filled, QStringLiteral("الاسم"), QStringLiteral("مرحبا بالعالم"));
  arabic->setLayoutDirection(Qt::RightToLeft);
  _rows.back().push_back(arabic);
  auto* arabicSearch = new SearchField({.glyph = glyphs::search(), .hintText = QStringLiteral("بحث")}, this);
  arabicSearch->setLayoutDirection(Qt::RightToLeft);
  _rows.back().push_back(arabicSearch);
  // Past its limit and focused: the caret takes the error colour.
  _rows.back().push_back(textField(this, focused, QStringLiteral("Name"), QString(21, QLatin1Char('x'))));

  // Several lines: a note wrapping onto a second line, a shown key wrapping likewise, and an
  // empty field of at least two lines whose hint wraps onto its second line and is cut there.
  auto* note = new TextField(this);
  note->setDecoration(InputDecoration{.hintText = QStringLiteral("Note")});
  note->setMaxLines(3);
  note->setText(QStringLiteral("Rules apply from top to bottom; the first match wins."));
  auto* key = new SecretTextFormField(this);
  key->setFormDecoration({.hintText = QStringLiteral("Key")});
  key->setText(QStringLiteral("age1qyqszqgpqyqszqgpqyqszqgpqyqszqgpqy"));
  key->toggleObscured();
  auto* empty = new TextField(this);
  empty->setDecoration(
      InputDecoration{.hintText = QStringLiteral("A comment, shown under the profile's name"), .hintMaxLines = 2});
  empty->setMinLines(2);
  empty->setMaxLines(std::nullopt);
  _wide = {{note, 0, 2}, {key, 2, 2}, {empty, 4, 1}};

  _filledTheme = new InputDecorationTheme(_filledHost, nullptr);
  _watcher = new ScopeWatcher(this, [this] {
    const ColorScheme& scheme = Theme::colorSchemeOf(*_watcher);
    _filledTheme->setValue(std::make_shared<const InputDecorationThemeData>(
        filledInputThemeData(scheme, 12, std::nullopt, std::nullopt, SurfaceLevel::page)));
  });
  _watcher->refreshNow();
}

void FieldsPage::resizeEvent(QResizeEvent*) {
  const int columns = 5;
  const int cell = (width() - 2 * kFieldsMargin - (columns - 1) * kFieldsGap) / columns;
  for (int c = 0; c < columns; ++c)
    _headers[c]->setGeometry(kFieldsMargin + c * (cell + kFieldsGap), kFieldsMargin / 2, cell, kFieldsHeaderHeight);
  _filledHost->setGeometry(rect());
  const auto heightAt = [](QWidget* w, int width) {
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
  };
  int y = kFieldsMargin / 2 + kFieldsHeaderHeight + 4;
  for (int r = 0; r < int(_rows.size()); ++r) {
    const auto& row = _rows[r];
    for (int c = 0; c < int(row.size()); ++c)
      if (QWidget* w = row[c]) w->setGeometry(kFieldsMargin + c * (cell + kFieldsGap), y, cell, heightAt(w, cell));
    y += r == kSearchRow ? kSearchRowHeight : kFieldsRowHeight;
  }
  for (const Wide& wide : _wide) {
    const int w = wide.span * cell + (wide.span - 1) * kFieldsGap;
    wide.widget->setGeometry(kFieldsMargin + wide.column * (cell + kFieldsGap), y, w, heightAt(wide.widget, w));
  }
}

}  // namespace brisel::gallery
