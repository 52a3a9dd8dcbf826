#include "korvel_app/screens/settings/hot_keys/hot_key_view.h"

namespace korvel::screens {

HotKeyView::HotKeyView(container::ProviderContainer& container, QWidget* parent) : QWidget(parent) {
  (void)container;
}

}  // namespace korvel::screens
