#pragma once

// A group of core settings overridden key by key, as the pages show it: the keys in display
// order, how each is grouped, labelled, described and edited (its field), the group's
// defaults, and, for some groups, a YAML text of all entries at once. The description is shown against
// one target: all profiles (the patch configuration) or one profile.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "brisel_ui/status/null_status.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/providers/override_entries.h"
#include "korvel_app/providers/override_target.h"
#include "korvel_app/screens/components/config_item.h"
#include "korvel_app/screens/editor/yaml_schema.h"
#include "platform/records/collections.h"

class QWidget;

namespace korvel::screens {

using OverrideText = std::function<QString(const l10n::AppLocalizations& texts)>;

template <class K, class M>
class OverrideSpec;

// ---- where an entry reads and writes its value ----

namespace detail {

template <class T>
bool isEmptyOverrideValue(const T& value) {
  if constexpr (requires { value.empty(); }) {
    return value.empty();
  } else {
    return false;
  }
}

}  // namespace detail

// Where an entry component reads and writes its one value: through the target, which keeps the
// key whatever the value, or as a listed value of one profile, where an empty value removes the
// key instead of being stored.
template <class K, class M>
class OverrideModel {
 public:
  OverrideModel(std::shared_ptr<const OverrideSpec<K, M>> spec, std::optional<K> listedKey)
      : _spec(std::move(spec)), _listedKey(listedKey) {}

  // `getter` of the section's model, followed.
  template <class G>
  auto select(G getter) const {
    return configSelectorOf(_spec->target().select(std::move(getter)));
  }

  // Writes `setter` (model and value to model) applied to the current model and the value.
  template <class T, class S>
  std::function<void(container::ProviderContainer&, const T&)> write(S setter) const {
    return [spec = _spec, listedKey = _listedKey, setter = std::move(setter)](container::ProviderContainer& container,
                                                                              const T& value) {
      const bool empty = listedKey && detail::isEmptyOverrideValue(value);
      spec->update(container, [&](const providers::OverrideEntryState<K, M>& state) {
        if (empty)
          return providers::removeOverrideKeys(state, Set<K>{*listedKey}, spec->copyDefault(), spec->defaults());
        return providers::OverrideEntryState<K, M>{state.keys, setter(state.model, value)};
      });
    };
  }

  // Removes the entry (an empty number entry of one profile does).
  std::function<void(container::ProviderContainer&)> clear() const {
    if (!_listedKey) return {};
    return
        [spec = _spec, key = *_listedKey](container::ProviderContainer& container) { spec->remove(container, {key}); };
  }

  // Whether a number entry may be left empty: on one profile it removes the entry; for all
  // profiles it is refused.
  bool allowEmpty() const { return _listedKey.has_value(); }

 private:
  std::shared_ptr<const OverrideSpec<K, M>> _spec;
  std::optional<K> _listedKey;
};

// ---- fields ----

// How one key's value is edited. Every field resets its key to the group default.
template <class K, class M>
class OverrideField {
 public:
  virtual ~OverrideField() = default;
  // The model with this key's value taken from `defaults`.
  virtual M copyDefault(const M& model, const M& defaults) const = 0;
  // Whether entries of this field are listed values on one profile (an empty value removes
  // them); group kinds edit their own way.
  virtual bool isValueField() const { return true; }
  // The entry's row, titled `label`, with `remove` as its leading control.
  virtual QWidget* buildEntry(container::ProviderContainer& container, const OverrideModel<K, M>& source,
                              ConfigLeading remove, ConfigTitle label) const = 0;
};

// A field over one value of the model: `getter` reads it, `setter` writes it into a copy.
template <class K, class M, class T>
class ValueOverrideField : public OverrideField<K, M> {
 public:
  using Getter = std::function<T(const M&)>;
  using Setter = std::function<M(const M&, const T&)>;

  ValueOverrideField(Getter getter, Setter setter) : _getter(std::move(getter)), _setter(std::move(setter)) {}

  M copyDefault(const M& model, const M& defaults) const override { return _setter(model, _getter(defaults)); }
  const Getter& getter() const { return _getter; }
  const Setter& setter() const { return _setter; }

 protected:
  OverrideBinding<T> bindingOf(const OverrideModel<K, M>& source) const {
    return {.selector = source.select(_getter), .write = source.template write<T>(_setter)};
  }

 private:
  Getter _getter;
  Setter _setter;
};

// The getter and setter of one member of a settings record, for the value fields: the setter
// returns a copy with only that member replaced.
template <class M, class T>
auto overrideMemberGetter(T M::*member) {
  return [member](const M& model) { return model.*member; };
}
template <class M, class T>
auto overrideMemberSetter(T M::*member) {
  return [member](const M& model, const T& value) { return model.with(member, value); };
}

template <class K, class M>
class ToggleOverrideField final : public ValueOverrideField<K, M, bool> {
 public:
  using ValueOverrideField<K, M, bool>::ValueOverrideField;
  QWidget* buildEntry(container::ProviderContainer& container, const OverrideModel<K, M>& source, ConfigLeading remove,
                      ConfigTitle label) const override {
    return toggleOverrideItem(container, this->bindingOf(source), std::move(remove), std::move(label));
  }
};

template <class K, class M>
class NumberOverrideField final : public ValueOverrideField<K, M, std::int64_t> {
 public:
  using Base = ValueOverrideField<K, M, std::int64_t>;
  NumberOverrideField(typename Base::Getter getter, typename Base::Setter setter,
                      NumberOverrideLimits limits = {.minimum = 0, .maximum = 2147483647, .maxLength = 10})
      : Base(std::move(getter), std::move(setter)), _limits(limits) {}

  const NumberOverrideLimits& limits() const { return _limits; }
  QWidget* buildEntry(container::ProviderContainer& container, const OverrideModel<K, M>& source, ConfigLeading remove,
                      ConfigTitle label) const override {
    OverrideBinding<std::int64_t> binding = this->bindingOf(source);
    binding.clear = source.clear();
    return numberOverrideItem(container, std::move(binding), _limits, source.allowEmpty(), std::move(remove),
                              std::move(label));
  }

 private:
  NumberOverrideLimits _limits;
};

template <class K, class M>
class TextOverrideField final : public ValueOverrideField<K, M, std::string> {
 public:
  using Base = ValueOverrideField<K, M, std::string>;
  TextOverrideField(typename Base::Getter getter, typename Base::Setter setter, TextOverrideLimits limits)
      : Base(std::move(getter), std::move(setter)), _limits(std::move(limits)) {}

  const TextOverrideLimits& limits() const { return _limits; }
  QWidget* buildEntry(container::ProviderContainer& container, const OverrideModel<K, M>& source, ConfigLeading remove,
                      ConfigTitle label) const override {
    return textOverrideItem(container, this->bindingOf(source), _limits, std::move(remove), std::move(label));
  }

 private:
  TextOverrideLimits _limits;
};

template <class K, class M>
class ListOverrideField final : public ValueOverrideField<K, M, List<std::string>> {
 public:
  using Base = ValueOverrideField<K, M, List<std::string>>;
  ListOverrideField(typename Base::Getter getter, typename Base::Setter setter, ListOverrideLimits limits)
      : Base(std::move(getter), std::move(setter)), _limits(std::move(limits)) {}

  const ListOverrideLimits& limits() const { return _limits; }
  QWidget* buildEntry(container::ProviderContainer& container, const OverrideModel<K, M>& source, ConfigLeading remove,
                      ConfigTitle label) const override {
    return listOverrideItem(container, this->bindingOf(source), _limits, std::move(remove), std::move(label));
  }

 private:
  ListOverrideLimits _limits;
};

namespace detail {
// An enumeration value's name; any other value's text form.
template <class T>
QString overrideOptionName(const T& value) {
  if constexpr (std::is_enum_v<T>) {
    return QString::fromLatin1(records::enumName(value));
  } else if constexpr (std::is_arithmetic_v<T>) {
    return QString::number(value);
  } else {
    return QString::fromStdString(std::string(value));
  }
}
}  // namespace detail

template <class K, class M, class T>
class OptionsOverrideField final : public ValueOverrideField<K, M, T> {
 public:
  using Base = ValueOverrideField<K, M, T>;
  OptionsOverrideField(typename Base::Getter getter, typename Base::Setter setter, std::vector<T> options,
                       std::function<QString(const T&)> nameOf = detail::overrideOptionName<T>)
      : Base(std::move(getter), std::move(setter)), _options(std::move(options)), _nameOf(std::move(nameOf)) {}

  const std::vector<T>& options() const { return _options; }
  QWidget* buildEntry(container::ProviderContainer& container, const OverrideModel<K, M>& source, ConfigLeading remove,
                      ConfigTitle label) const override {
    return optionsOverrideItem<T>(container, this->bindingOf(source), _options, _nameOf, std::move(remove),
                                  std::move(label));
  }

 private:
  std::vector<T> _options;
  std::function<QString(const T&)> _nameOf;
};

// ---- the quick edit ----

// A group whose entries can also be edited as one YAML document.
template <class K, class M>
class OverrideQuickEdit {
 public:
  virtual ~OverrideQuickEdit() = default;
  virtual EditorSchema schema() const = 0;
  // The document of exactly the added entries, each under its wire key.
  virtual std::string toText(const M& model, const Set<K>& keys) const = 0;
  // The keys the text holds and `model` with their values; throws with a message for text
  // that is no map of the group's keys.
  virtual providers::OverrideEntryState<K, M> parse(const M& model, const std::string& text) const = 0;
};

// ---- the group's description ----

template <class K, class M>
class OverrideSpec : public providers::OverrideSpec<K, M>, public std::enable_shared_from_this<OverrideSpec<K, M>> {
 public:
  using Target = providers::OverrideTarget<K, M>;
  using EntryState = providers::OverrideEntryState<K, M>;
  using Field = OverrideField<K, M>;

  using providers::OverrideSpec<K, M>::OverrideSpec;

  // The keys the pages list and add, in display order.
  virtual std::vector<K> keys() const = 0;
  virtual QString sectionOf(K key, const l10n::AppLocalizations& texts) const = 0;
  virtual QString labelOf(K key, const l10n::AppLocalizations& texts) const = 0;
  // None for a key without an explanation.
  virtual OverrideText descriptionOf(K key) const {
    (void)key;
    return {};
  }
  virtual const Field& fieldOf(K key) const = 0;
  virtual const M& defaults() const = 0;
  virtual QString title(const l10n::AppLocalizations& texts) const = 0;
  virtual brisel::NullStatusIllustration illustration() const = 0;

  // What the target's entries are for: one profile says "Applies to this profile only …" unless
  // the group says otherwise; a group for all profiles gives its own.
  virtual QString targetDescription(const l10n::AppLocalizations& texts) const {
    return isProfileTarget() ? texts.profileSettingsDesc() : QString();
  }

  bool isProfileTarget() const {
    return dynamic_cast<const providers::ProfileOverrideTarget<K, M>*>(&this->target()) != nullptr;
  }
  // "Override entries" for all profiles, "settings" for one.
  QString emptyTitle(const l10n::AppLocalizations& texts) const {
    return isProfileTarget() ? texts.noSettingsYet() : texts.noOverrideEntriesYet();
  }
  QString addText(const l10n::AppLocalizations& texts) const {
    return isProfileTarget() ? texts.addSettingEntry() : texts.addOverrideEntry();
  }
  // The profile's issues with this group; none without.
  typename providers::ProfileOverrideTarget<K, M>::Issues issues() const {
    if (const auto* profile = dynamic_cast<const providers::ProfileOverrideTarget<K, M>*>(&this->target()))
      return profile->issues();
    return std::nullopt;
  }
  const OverrideQuickEdit<K, M>* quickEdit() const { return dynamic_cast<const OverrideQuickEdit<K, M>*>(this); }

  // ---- the changes, each one update of the target ----

  providers::OverrideCopyDefault<K, M> copyDefault() const {
    return [self = this->shared_from_this()](K key, const M& model, const M& defaults) {
      return self->fieldOf(key).copyDefault(model, defaults);
    };
  }
  void update(container::ProviderContainer& container,
              const std::function<EntryState(const EntryState&)>& change) const {
    providers::updateOverrideTarget<K, M>(container, this->target(), change);
  }
  // The key joins, its value at the group default.
  void add(container::ProviderContainer& container, K key) const {
    update(container, [this, key](const EntryState& state) {
      return providers::addOverrideKey(state, key, copyDefault(), defaults());
    });
  }
  // The keys leave, their values back at the group default.
  void remove(container::ProviderContainer& container, const Set<K>& keys) const {
    update(container, [this, &keys](const EntryState& state) {
      return providers::removeOverrideKeys(state, keys, copyDefault(), defaults());
    });
  }
  // Where an entry of `key` reads and writes its value.
  OverrideModel<K, M> valueSource(K key) const {
    const bool listed = isProfileTarget() && fieldOf(key).isValueField();
    return OverrideModel<K, M>(this->shared_from_this(), listed ? std::optional<K>(key) : std::nullopt);
  }
};

}  // namespace korvel::screens
