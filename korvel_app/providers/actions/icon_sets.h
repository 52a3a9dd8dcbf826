#pragma once

// Icon sets: the document both imports and every synchronisation read, and the action that
// imports sets from a URL or a file and synchronises remote ones.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/resources.h"
#include "korvel_app/providers/action.h"

namespace korvel::providers {

// A text that is no icon set: not a JSON object with an "icons" list, or no usable icon.
class IconSetFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct IconSetDocument {
  List<models::IconSetIcon> icons;
  // The document's trimmed "name", "" without one.
  std::string name;
  KORVEL_RECORD(IconSetDocument, icons, name)
};

// The icons of an icon-set document in document order: only entries whose "url" is an http or
// https URL with a host, the first of equal URL texts. An icon without a non-blank "name" is
// named by the last path segment of its URL. Throws IconSetFormatError (a JSON syntax error
// included).
IconSetDocument parseIconSetDocument(std::string_view text);

// Event-loop thread only.
class IconSetsAction : public container::Notifier<void> {
 public:
  void build() override {}

  // The set with the id from the shown list when it has loaded, else from the database.
  QCoro::Task<std::optional<models::IconSet>> iconSetById(std::int64_t id);
  // Downloads the URL as text and reads it (parseIconSet).
  QCoro::Task<IconSetDocument> fetchIconSet(std::string url);
  // parseIconSetDocument; a format error becomes the MessageException "Not a valid icon set".
  IconSetDocument parseIconSet(std::string_view text) const;
  // Stores the set (replaced by id, or appended) and gives it back.
  QCoro::Task<models::IconSet> putIconSet(models::IconSet set);

  // A new local set named by the document, else by the file name without its extension.
  QCoro::Task<models::IconSet> importFromFile(std::string fileName, std::string text);
  // A set already stored with exactly this URL is synchronised (renamed to a non-empty
  // `label`) instead of added twice; otherwise a new remote set.
  QCoro::Task<models::IconSet> importFromUrl(std::string url, std::string label);
  // Downloads the set's URL again and stores the icons, unless the stored set was deleted
  // (`set` is given back, nothing written) or re-pointed to another URL (the stored set is
  // given back) while the download ran. A rename by the caller wins over the stored name.
  QCoro::Task<models::IconSet> syncIconSet(models::IconSet set);

 private:
  QCoro::Task<List<models::IconSet>> _storedIconSets(bool preferShown);
  std::string _fallbackName() const;
};

}  // namespace korvel::providers
