#pragma once

// The context menu of a profile card: which entries a profile of each type offers, and what
// each one starts. The operations themselves belong to the profiles action; the menu only
// starts them, and shows their success where the card is still there to say so.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

#include <qcoro/qcorotask.h>

#include "brisel_ui/overlays/popup_menu_model.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/screens/components/picker.h"
#include "platform/records/collections.h"

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::screens {

// What the menu reaches outside the application: only the save panel, so far.
struct ProfileMenuSeams {
  ChooseSavePath chooseSave = &chooseSaveWithFileDialog;
};

// The name an exported profile file is offered under: the shown name, with ".yaml" added
// unless it already ends in ".yaml" or ".yml" in any letter case.
QString profileExportFileName(const models::Profile& profile);

// The question before deleting `profile`: the plain one, or the one naming the profiles that
// still use it as a proxy provider.
QString profileDeleteQuestion(const models::Profile& profile, const List<models::Profile>& users);

// The menu of `profile` on `card`, in order. Custom profiles: Rename, Runtime config, Delete
// (their editor is not there yet, so Edit is left out); file profiles: Edit, Extend,
// More (Runtime config, Export file), Delete; URL profiles add Sync before More, and Copy
// link and QR code inside it.
std::vector<brisel::PopupMenuItem> profileMenuEntries(QWidget* card, container::ProviderContainer& container,
                                                      const models::Profile& profile, const ProfileMenuSeams& seams = {});

// Pushes the read-only runtime configuration of the profile over the navigator of `from`.
void openProfileRuntimeConfig(QWidget* from, container::ProviderContainer& container, const models::Profile& profile);

// Puts the profile's URL on the clipboard; "Copied successfully" while `card` is still there.
void copyProfileLink(QPointer<QWidget> card, const models::Profile& profile);

// Offers the profile's file (made empty first when missing) to the save panel under its export
// name. True when a place was chosen and written, false when the panel was cancelled; failures
// are raised. The profile file itself is never moved or changed.
QCoro::Task<bool> exportProfileFile(QPointer<QWidget> card, container::ProviderContainer& container,
                                    models::Profile profile, ChooseSavePath chooseSave);

// The export entry: exportProfileFile under the guarded run titled "Tip", then "Export
// successful" while `card` is still there.
QCoro::Task<> runProfileExport(QPointer<QWidget> card, container::ProviderContainer& container,
                               models::Profile profile, ChooseSavePath chooseSave);

// Asks whether to delete the profile (naming the profiles that use it as a proxy provider) and
// deletes it only on an explicit confirmation.
QCoro::Task<> confirmProfileDelete(QPointer<QWidget> card, container::ProviderContainer& container,
                                   models::Profile profile);

}  // namespace korvel::screens
