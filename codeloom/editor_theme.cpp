#include "codeloom/editor_theme.h"

namespace korvel::codeloom {

SyntaxTheme editorThemeMap(bool dark, bool json, QColor onSurface, QColor surface) {
  (void)json;
  TextStyle root;
  root.color = onSurface.isValid() ? onSurface : (dark ? QColor(0xABB2BF) : QColor(0x383A42));
  root.backgroundColor = surface.isValid() ? surface : (dark ? QColor(0x282C34) : QColor(0xFAFAFA));
  return {{QStringLiteral("root"), root}};
}

}  // namespace korvel::codeloom
