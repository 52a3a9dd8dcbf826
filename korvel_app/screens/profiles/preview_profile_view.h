#pragma once

// The runtime configuration of a profile: what applying it would give the core, shown in the
// editor page as read-only YAML, without a save action.

#include "korvel_app/models/profile.h"
#include "korvel_app/screens/editor/editor_page.h"

class QWidget;

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens {

class PreviewProfileView {
 public:
  explicit PreviewProfileView(models::Profile profile) : _profile(std::move(profile)) {}

  // The editor page's options: titled with the profile's shown name, loading the preview
  // (an empty document when building it fails; the failure shows as a banner).
  EditorPage::Options options(container::ProviderContainer& container) const;
  // Pushes the page over the navigator around `from`; null when there is none.
  EditorPage* push(QWidget* from, container::ProviderContainer& container) const;

 private:
  models::Profile _profile;
};

}  // namespace korvel::screens
