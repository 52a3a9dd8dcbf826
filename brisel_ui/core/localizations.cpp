#include "brisel_ui/core/localizations.h"

#include "brisel_ui/core/outside_texts.h"

#include "platform/base/soft_assert.h"

namespace brisel {

namespace {

struct OutsideTexts {
  const QWidget* root = nullptr;
  UiLocalizationsPtr texts;
};

OutsideTexts& outsideTexts() {
  static OutsideTexts outside;
  return outside;
}

}  // namespace

void setTextsOutsideRoots(const QWidget* root, UiLocalizationsPtr texts) { outsideTexts() = {root, std::move(texts)}; }

void forgetTextsOutsideRoots(const QWidget* root) {
  if (outsideTexts().root == root) outsideTexts() = {};
}

const UiLocalizations& textsOutsideRoots() {
  static const EnglishUiLocalizations english;
  const OutsideTexts& outside = outsideTexts();
  return outside.texts ? *outside.texts : english;
}

const UiLocalizations& Localizations::of(ScopeWatcher& watcher) {
  const UiLocalizationsPtr* texts = maybeOf(watcher);
  if (KORVEL_SOFT_ASSERT(texts && *texts)) return **texts;
  return textsOutsideRoots();
}

const UiLocalizations& Localizations::orEnglish(ScopeWatcher& watcher) {
  const UiLocalizationsPtr* texts = maybeOf(watcher);
  return texts && *texts ? **texts : textsOutsideRoots();
}

}  // namespace brisel
