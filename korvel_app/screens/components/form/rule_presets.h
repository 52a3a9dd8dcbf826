#pragma once

// The quick actions of the rule lists: ready-made groups of rules, picked any number at a
// time. The rules of the chosen presets are handed over in the presets' own order (not the
// order they were picked in), each with a new id, after the sheet has closed.

#include <QString>
#include <QWidget>
#include <functional>
#include <set>
#include <vector>

#include "korvel_app/models/enums.h"
#include "korvel_app/models/rule.h"

namespace brisel {
class DecorationListItem;
}

namespace korvel::screens {
class Scaffold;
}

namespace korvel::screens::form {

// A preset's title ("Block QUIC").
QString rulePresetTitle(models::RulePreset preset);
// The rules of the chosen presets, in the presets' order, each line parsed with a new id.
std::vector<models::Rule> rulePresetRules(const std::set<models::RulePreset>& chosen);

class RulePresetSheet : public QWidget {
 public:
  explicit RulePresetSheet(std::function<void(std::vector<models::Rule>)> onConfirm, QWidget* parent = nullptr);

  Scaffold* scaffold() const { return _scaffold; }
  const std::set<models::RulePreset>& chosen() const { return _chosen; }
  // The row of a preset, in the presets' order.
  brisel::DecorationListItem* rowOf(models::RulePreset preset) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void toggle(models::RulePreset preset);
  void refresh();
  void _handleConfirm();

  std::function<void(std::vector<models::Rule>)> _onConfirm;
  std::set<models::RulePreset> _chosen;
  std::vector<brisel::DecorationListItem*> _rows;
  Scaffold* _scaffold = nullptr;
};

// Opens the sheet as a side sheet over `from`; `onConfirm` gets the rules once it has closed.
RulePresetSheet* showRulePresetSheet(QWidget* from, std::function<void(std::vector<models::Rule>)> onConfirm);

}  // namespace korvel::screens::form
