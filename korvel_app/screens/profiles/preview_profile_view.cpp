#include "korvel_app/screens/profiles/preview_profile_view.h"

#include "codeloom/document.h"
#include "korvel_app/providers/actions/profiles.h"

namespace korvel::screens {

EditorPage::Options PreviewProfileView::options(container::ProviderContainer& container) const {
  container::ProviderContainer* shared = &container;
  const std::int64_t id = _profile.id;
  return {.title = QString::fromStdString(_profile.displayLabel()),
          .loader = [shared, id]() -> QCoro::Task<EditorPage::Document> {
            auto previewing = providers::previewConfig(*shared, id);
            const std::string text = co_await std::move(previewing);
            auto loading = codeloom::CodeLoomDocument::load(QString::fromStdString(text));
            co_return EditorPage::Document(co_await std::move(loading));
          },
          .language = Language::yaml,
          .titleEditable = false,
          .readOnly = true,
          .schema = EditorSchema::config};
}

EditorPage* PreviewProfileView::push(QWidget* from, container::ProviderContainer& container) const {
  return pushEditorPage(from, container, options(container));
}

}  // namespace korvel::screens
