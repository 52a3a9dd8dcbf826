#include "korvel_app/common/system_fonts.h"

#include <QString>
#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>

#include "platform/async/background.h"
#include "platform/base/loaded_library.h"

namespace korvel::common {

std::vector<std::string> normalizeFontFamilies(const std::vector<std::string>& names) {
  struct Kept {
    QString lower;
    std::string name;
  };
  std::vector<Kept> kept;
  std::set<QString> seen;
  for (const std::string& raw : names) {
    const QString name = QString::fromStdString(raw).trimmed();
    if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) continue;
    QString lower = name.toLower();
    if (!seen.insert(lower).second) continue;
    kept.push_back({std::move(lower), name.toStdString()});
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.lower < b.lower; });
  std::vector<std::string> out;
  out.reserve(kept.size());
  for (Kept& k : kept) out.push_back(std::move(k.name));
  return out;
}

namespace detail {

std::vector<std::string> readFontFamilies(const FontCatalogue& catalogue) {
  void* list = catalogue.copyFamilyNames();
  if (!list) throw std::runtime_error("the font catalogue gave no list");
  const std::unique_ptr<void, void (*)(void*)> owned(list, catalogue.release);
  std::vector<std::string> names;
  // The count is asked again before every element, as the catalogue may say less later.
  for (std::ptrdiff_t i = 0; i < catalogue.count(list); ++i) {
    const char* name = catalogue.nameAt(list, i);
    names.emplace_back(name ? name : "");
  }
  return names;
}

namespace {

// The part of fontconfig's interface the reading needs; its structures are declared here,
// as the library is loaded at run time and its headers are not needed.
struct FcFontSet {
  int nfont;
  int sfont;
  void** fonts;
};

struct Fontconfig {
  void* (*patternCreate)();
  void (*patternDestroy)(void*);
  void* (*objectSetBuild)(const char*, ...);
  void (*objectSetDestroy)(void*);
  FcFontSet* (*fontList)(void*, void*, void*);
  void (*fontSetDestroy)(FcFontSet*);
  int (*patternGetString)(void*, const char*, int, const unsigned char**);
  int (*init)();
};

const Fontconfig& fontconfig() {
  static const Fontconfig api = [] {
    static const LoadedLibrary library("libfontconfig.so.1");
    Fontconfig f{};
    library.bind("FcPatternCreate", f.patternCreate);
    library.bind("FcPatternDestroy", f.patternDestroy);
    library.bind("FcObjectSetBuild", f.objectSetBuild);
    library.bind("FcObjectSetDestroy", f.objectSetDestroy);
    library.bind("FcFontList", f.fontList);
    library.bind("FcFontSetDestroy", f.fontSetDestroy);
    library.bind("FcPatternGetString", f.patternGetString);
    library.bind("FcInit", f.init);
    return f;
  }();
  return api;
}

}  // namespace

const FontCatalogue& systemFontCatalogue() {
  fontconfig();  // fails here, before any list is made, when the library is missing
  static const FontCatalogue catalogue{
      .copyFamilyNames = []() -> void* {
        const Fontconfig& f = fontconfig();
        void* pattern = f.patternCreate();
        void* objects = f.objectSetBuild("family", static_cast<const char*>(nullptr));
        FcFontSet* set = f.fontList(nullptr, pattern, objects);
        f.objectSetDestroy(objects);
        f.patternDestroy(pattern);
        return set;
      },
      .count = [](void* list) -> std::ptrdiff_t { return static_cast<FcFontSet*>(list)->nfont; },
      .nameAt = [](void* list, std::ptrdiff_t index) -> const char* {
        const unsigned char* name = nullptr;
        const int found = fontconfig().patternGetString(static_cast<FcFontSet*>(list)->fonts[index], "family", 0, &name);
        return found == 0 ? reinterpret_cast<const char*>(name) : nullptr;
      },
      .release = [](void* list) { fontconfig().fontSetDestroy(static_cast<FcFontSet*>(list)); },
  };
  return catalogue;
}

}  // namespace detail

void readFontConfiguration() { detail::fontconfig().init(); }

FontFamiliesReader& systemFontFamiliesReader() {
  static FontFamiliesReader reader = []() -> QCoro::Task<std::vector<std::string>> {
    auto names = co_await async::runInBackground(
        [](int) { return normalizeFontFamilies(detail::readFontFamilies(detail::systemFontCatalogue())); }, 0);
    co_return names;
  };
  return reader;
}

}  // namespace korvel::common
