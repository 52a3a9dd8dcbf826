#include "korvel_app/screens/settings/disclaimer/restate_dialog.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/text/input_decoration_theme.h"
#include "brisel_ui/text/text_field.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/nested_panel.h"
#include "korvel_app/screens/settings/disclaimer/statement_panel.h"

namespace korvel::screens::detail {

namespace {

constexpr int kRestateCancel = 0;
constexpr int kRestateConfirm = 1;

// The field's value as an input method sees it: the committed text with the preedit at its
// place, and where the preedit lies. Qt keeps the preedit out of the document.
std::pair<QString, std::optional<ComposingRange>> composedValue(const QPlainTextEdit& lines) {
  QString text = lines.toPlainText();
  const QTextBlock block = lines.textCursor().block();
  const QTextLayout* layout = block.layout();
  if (!layout || layout->preeditAreaText().isEmpty()) return {text, std::nullopt};
  const QString preedit = layout->preeditAreaText();
  const int at = std::clamp(block.position() + layout->preeditAreaPosition(), 0, int(text.size()));
  text.insert(at, preedit);
  return {text, ComposingRange{at, at + int(preedit.size())}};
}

}  // namespace

Restatement classifyRestatement(const QString& text, std::optional<ComposingRange> composing,
                                const QString& statement) {
  if (text.trimmed() == statement) return Restatement::complete;
  QString rest = text;
  if (composing && composing->start >= 0 && composing->start <= composing->end && composing->end <= rest.size())
    rest.remove(composing->start, composing->end - composing->start);
  qsizetype lead = 0;
  while (lead < rest.size() && rest.at(lead).isSpace()) ++lead;
  return statement.startsWith(QStringView(rest).mid(lead)) ? Restatement::partial : Restatement::diverged;
}

RestateDialog::RestateDialog(QString statement, QWidget* parent)
    : brisel::AlertDialog(parent), _statement(std::move(statement)) {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  setTitle(t.disclaimerRestateTitle());

  // A layout, not a list column: the dialog's scroll area then sizes it by its height for the
  // width it gets, and the growing field is never cut.
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new StatementText(t.disclaimerRestateTip(), std::nullopt));
  column->addSpacing(12);
  auto* shown = new brisel::SelectableText(_statement, brisel::AppTextStyle::subheadline);
  shown->setAlignment(Qt::AlignLeading);
  column->addWidget(new NestedPanel(shown, 20, QMarginsF(16, 12, 16, 12)));
  column->addSpacing(16);

  _field = new brisel::TextField;
  _field->setTextStyle(brisel::AppTextStyle::subheadline);
  _field->setMinLines(3);
  _field->setMaxLines(std::nullopt);
  column->addWidget(_field);
  // The card grows with the field: the dialog lays itself out again when its content asks.
  content->installEventFilter(this);
  setContent(content);

  _cancel = new brisel::TextButton(t.cancel());
  _cancel->setOnPressed([this] {
    if (brisel::AlertRoute* route = alertRouteAround(this)) route->close(kRestateCancel);
  });
  _confirm = new brisel::TextButton(t.confirm());
  _confirm->setOnPressed([this] {
    if (_restatement != Restatement::complete) return;
    if (brisel::AlertRoute* route = alertRouteAround(this)) route->close(kRestateConfirm);
  });
  setActions({_cancel, _confirm});

  // Every change of the value counts: an edit, a caret move, a preedit shown or withdrawn.
  QPlainTextEdit* lines = _field->linesEditor();
  connect(lines, &QPlainTextEdit::textChanged, this, [this] { evaluate(); });
  connect(lines, &QPlainTextEdit::cursorPositionChanged, this, [this] { evaluate(); });
  connect(lines, &QPlainTextEdit::selectionChanged, this, [this] { evaluate(); });
  evaluate();
}

bool RestateDialog::eventFilter(QObject* watched, QEvent* event) {
  // The content's height for a width already counts the field's new lines.
  if (event->type() == QEvent::LayoutRequest && watched == _field->parentWidget()) resizeEvent(nullptr);
  return brisel::AlertDialog::eventFilter(watched, event);
}

void RestateDialog::evaluate() {
  const auto [text, composing] = composedValue(*_field->linesEditor());
  _restatement = classifyRestatement(text, composing, _statement);
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  brisel::InputDecoration decoration{
      .hintText = t.disclaimerRestateHint(),
      .contentPadding = QMarginsF(16, 12, 16, 12),
      .filled = true,
      .border = brisel::AppInputBorder{brisel::BorderSide{brisel::Color(0), 0}, 20},
  };
  if (_restatement == Restatement::diverged) decoration.errorText = t.disclaimerRestateMismatch();
  if (_field->decoration() != decoration) _field->setDecoration(decoration);
  _confirm->setInert(_restatement != Restatement::complete);
}

QCoro::Task<bool> RestateDialog::ask(QWidget* context) {
  auto* dialog = new RestateDialog(l10n::currentAppLocalizations().disclaimerNoServiceStatement());
  auto showing = dialogs().showCommonDialog(dialog, context, false);
  const std::optional<int> answer = co_await std::move(showing);
  co_return answer == kRestateConfirm;
}

}  // namespace korvel::screens::detail
