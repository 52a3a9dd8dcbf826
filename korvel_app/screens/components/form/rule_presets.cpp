#include "korvel_app/screens/components/form/rule_presets.h"

#include <QPointer>
#include <memory>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/overlays/sheets.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/enum_constants.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/form/rule_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"

namespace korvel::screens::form {

namespace {

struct RulePresetStyle {
  int lineLines = 2;
  double checkSize = 20;
};
constexpr RulePresetStyle kRulePreset;

// One footnote line per rule of the preset, in the rule face.
QWidget* presetSubtitle(models::RulePreset preset) {
  auto* column = new ListColumn;
  for (std::string_view line : models::rulePresetRuleLines(preset)) {
    auto* text = new brisel::StyledText(QString::fromUtf8(line.data(), qsizetype(line.size())));
    text->setAppStyle(brisel::AppTextStyle::footnote);
    text->setFontFamily(kRuleFontFamily);
    text->setMaxLines(kRulePreset.lineLines);
    column->addChild(text);
  }
  return column;
}

}  // namespace

QString rulePresetTitle(models::RulePreset preset) {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  switch (preset) {
    case models::RulePreset::blockQuic: return t.rulePresetBlockQuic();
    case models::RulePreset::blockStun: return t.rulePresetBlockStun();
    case models::RulePreset::blockDot: return t.rulePresetBlockDot();
    case models::RulePreset::blockLoopback: return t.rulePresetBlockLoopback();
    case models::RulePreset::lanDirect: return t.rulePresetLanDirect();
    case models::RulePreset::systemServicesDirect: return t.rulePresetSystemServicesDirect();
    case models::RulePreset::bittorrentDirect: return t.rulePresetBittorrentDirect();
  }
  return {};
}

std::vector<models::Rule> rulePresetRules(const std::set<models::RulePreset>& chosen) {
  std::vector<models::Rule> rules;
  for (models::RulePreset preset : records::enumValues<models::RulePreset>()) {
    if (!chosen.contains(preset)) continue;
    for (std::string_view line : models::rulePresetRuleLines(preset)) rules.push_back(models::Rule::parse(line));
  }
  return rules;
}

RulePresetSheet::RulePresetSheet(std::function<void(std::vector<models::Rule>)> onConfirm, QWidget* parent)
    : QWidget(parent), _onConfirm(std::move(onConfirm)) {
  std::vector<QWidget*> rows;
  for (models::RulePreset preset : records::enumValues<models::RulePreset>()) {
    auto* row = new brisel::DecorationListItem(rulePresetTitle(preset));
    row->setLeading(new brisel::GlyphIcon({.glyph = glyphs::rulePreset(preset)}));
    row->setSubtitle(presetSubtitle(preset));
    row->setTrailing(new brisel::GlyphIcon({.glyph = brisel::glyphs::check(), .size = kRulePreset.checkSize}));
    row->setOnTap([self = QPointer<RulePresetSheet>(this), preset] {
      if (self) self->toggle(preset);
    });
    _rows.push_back(row);
    rows.push_back(row);
  }
  auto* column = new ListColumn;
  column->addChild(buildListSection(std::move(rows)));
  auto* body = new ScrolledListColumn(column, [](brisel::ScopeWatcher& watcher) {
    const QMarginsF sides = sheetPaddingOf(watcher);
    return QMarginsF(sides.left(), topInsetInsidePaddingOf(watcher), sides.right(), bottomInsetOf(watcher) + sides.bottom());
  });
  _scaffold = new Scaffold(body, ScaffoldOptions{.title = l10n::currentAppLocalizations().quickActions()}, this);
  refresh();
}

brisel::DecorationListItem* RulePresetSheet::rowOf(models::RulePreset preset) const {
  return _rows[records::enumIndex(preset)];
}

void RulePresetSheet::toggle(models::RulePreset preset) {
  if (!_chosen.erase(preset)) _chosen.insert(preset);
  refresh();
}

void RulePresetSheet::refresh() {
  for (models::RulePreset preset : records::enumValues<models::RulePreset>()) {
    brisel::DecorationListItem* row = rowOf(preset);
    const bool chosen = _chosen.contains(preset);
    row->setChecked(chosen);
    if (QWidget* check = row->row().trailing()) check->setVisible(chosen);
  }
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  ScaffoldOptions options{.title = t.quickActions()};
  if (!_chosen.empty()) {
    options.primary = brisel::IconButtonData{
        .glyph = brisel::glyphs::check(),
        .onPressed = std::make_shared<const std::function<void()>>([self = QPointer<RulePresetSheet>(this)] {
          if (self) self->_handleConfirm();
        }),
        .tooltip = t.confirm()};
  }
  _scaffold->setOptions(std::move(options));
}

void RulePresetSheet::_handleConfirm() {
  std::vector<models::Rule> rules = rulePresetRules(_chosen);
  auto onConfirm = _onConfirm;
  // The sheet is gone before the list stores the rules.
  closeSheetAround(this);
  if (onConfirm) onConfirm(std::move(rules));
}

void RulePresetSheet::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

RulePresetSheet* showRulePresetSheet(QWidget* from, std::function<void(std::vector<models::Rule>)> onConfirm) {
  auto* sheet = new RulePresetSheet(std::move(onConfirm));
  brisel::showSideSheet(from, sheet);
  return sheet;
}

}  // namespace korvel::screens::form
