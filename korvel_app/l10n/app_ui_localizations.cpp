#include "korvel_app/l10n/app_ui_localizations.h"

#include "korvel_app/l10n/l10n.h"

namespace korvel::l10n {

QString AppUiLocalizations::close() const { return _l.close(); }
QString AppUiLocalizations::more() const { return _l.more(); }
QString AppUiLocalizations::select() const { return _l.select(); }
QString AppUiLocalizations::selectAll() const { return _l.selectAll(); }
QString AppUiLocalizations::cut() const { return _l.cut(); }
QString AppUiLocalizations::copy() const { return _l.copy(); }
QString AppUiLocalizations::paste() const { return _l.paste(); }
QString AppUiLocalizations::cancel() const { return _l.cancel(); }
QString AppUiLocalizations::back() const { return _l.back(); }
QString AppUiLocalizations::search() const { return _l.search(); }
QString AppUiLocalizations::sort() const { return _l.sort(); }
QString AppUiLocalizations::clearSearch() const { return _l.clearSearch(); }
QString AppUiLocalizations::noSearchResults() const { return _l.noSearchResults(); }
QString AppUiLocalizations::showMore() const { return _l.showMore(); }
QString AppUiLocalizations::showLess() const { return _l.showLess(); }
QString AppUiLocalizations::hidePassword() const { return _l.hidePassword(); }
QString AppUiLocalizations::showPassword() const { return _l.showPassword(); }
QString AppUiLocalizations::submit() const { return _l.submit(); }
QString AppUiLocalizations::reset() const { return _l.reset(); }
QString AppUiLocalizations::dialog() const { return _l.dialog(); }

}  // namespace korvel::l10n
