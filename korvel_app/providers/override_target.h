#pragma once

// Settings sections that may be overridden either for all profiles, in the patch
// configuration, or for one profile, in its overrides. A target says where a section lives
// and how it is read and written there; an OverrideSpec describes the section against its target.
// Views read one value of a section through `select`, which watches the one provider that
// stores the section.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "korvel_app/models/clash_config.h"
#include "korvel_app/models/custom_issue.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/profile_overrides.h"
#include "korvel_app/providers/config.h"
#include "platform/container/any_selection.h"
#include "platform/records/collections.h"

namespace korvel::providers {

// What a section holds: the keys the user added, and the section's settings record, in which
// only the added keys count.
template <class K, class M>
struct OverrideEntryState {
  Set<K> keys;
  M model;
  friend bool operator==(const OverrideEntryState&, const OverrideEntryState&) = default;
};

template <class K, class M>
class PatchOverrideTarget;
template <class K, class M>
class ProfileOverrideTarget;

// Where a section of key type K and settings record M lives.
template <class K, class M>
class OverrideTarget {
 public:
  using EntryState = OverrideEntryState<K, M>;

  virtual ~OverrideTarget() = default;

  // `projection` of the section's entry state, on the provider that stores the section;
  // watchers hear of it only when the projected value changes.
  template <class F>
  auto selectState(F projection) const;
  // The same of the section's settings record.
  template <class F>
  auto select(F projection) const {
    return selectState(
        [projection = std::move(projection)](const EntryState& state) { return projection(state.model); });
  }

 protected:
  OverrideTarget() = default;
  OverrideTarget(const OverrideTarget&) = default;
  OverrideTarget& operator=(const OverrideTarget&) = default;
};

// A section of the patch configuration: it applies to every profile.
template <class K, class M>
class PatchOverrideTarget : public OverrideTarget<K, M> {
 public:
  using EntryState = OverrideEntryState<K, M>;
  using Read = std::function<EntryState(const models::PatchClashConfig&)>;
  using Write = std::function<models::PatchClashConfig(const models::PatchClashConfig&, const EntryState&)>;

  PatchOverrideTarget(Read read, Write write) : _read(std::move(read)), _write(std::move(write)) {}

  const Read& read() const { return _read; }
  const Write& write() const { return _write; }

 private:
  Read _read;
  Write _write;
};

// A section of one profile's overrides.
template <class K, class M>
class ProfileOverrideTarget : public OverrideTarget<K, M> {
 public:
  using EntryState = OverrideEntryState<K, M>;
  using Read = std::function<EntryState(const models::ProfileOverrides&)>;
  using Write = std::function<models::ProfileOverrides(const models::ProfileOverrides&, const EntryState&)>;

  // The profile's issues with this section.
  using Issues = std::optional<container::AnySelection<models::CustomIssues>>;

  ProfileOverrideTarget(std::int64_t profileId, Read read, Write write, Issues issues = {})
      : _profileId(profileId), _read(std::move(read)), _write(std::move(write)), _issues(std::move(issues)) {}

  std::int64_t profileId() const { return _profileId; }
  const Read& read() const { return _read; }
  const Write& write() const { return _write; }
  // None when the section reports no issues.
  const Issues& issues() const { return _issues; }

 private:
  std::int64_t _profileId;
  Read _read;
  Write _write;
  Issues _issues;
};

// A section described against its target. Views select through this description, which
// hands the projection on to its target.
template <class K, class M>
class OverrideSpec {
 public:
  explicit OverrideSpec(std::shared_ptr<const OverrideTarget<K, M>> target) : _target(std::move(target)) {}
  virtual ~OverrideSpec() = default;

  const OverrideTarget<K, M>& target() const { return *_target; }

  template <class F>
  auto select(F projection) const {
    return _target->select(std::move(projection));
  }

 private:
  std::shared_ptr<const OverrideTarget<K, M>> _target;
};

// The read and write of a section held in two fields of a record (the patch configuration or a
// profile's overrides): its settings record and its key set.
template <class R, class K, class M>
auto sectionRead(M R::*model, Set<K> R::*keys) {
  return [model, keys](const R& record) { return OverrideEntryState<K, M>{record.*keys, record.*model}; };
}
template <class R, class K, class M>
auto sectionWrite(M R::*model, Set<K> R::*keys) {
  return [model, keys](const R& record, const OverrideEntryState<K, M>& state) {
    R next = record;
    next.*model = state.model;
    next.*keys = state.keys;
    return next;
  };
}

// The general settings that may replace every profile's own: the keys in
// "general-override-keys", the values the patch's own fields.
std::shared_ptr<const PatchOverrideTarget<models::GeneralOverrideKey, models::PatchClashConfig>>
generalOverrideTarget();

namespace detail {

// One profile, or none when there is no profile of that id.
container::Provider<std::optional<models::Profile>> profileOf(std::int64_t profileId);
// Replaces the overrides of the profile `profileId` by `change` of them; nothing when there is
// no such profile or nothing changed.
void updateProfileOverrides(container::ProviderContainer& container, std::int64_t profileId,
                            const std::function<models::ProfileOverrides(const models::ProfileOverrides&)>& change);
// The profile's overrides; the default ones when there is no such profile.
const models::ProfileOverrides& overridesOf(const std::optional<models::Profile>& profile);

}  // namespace detail

// Applies `change` to the section's entry state where `target` stores it: the patch
// configuration, which keeps the result only when it differs, or the profile's overrides.
template <class K, class M>
void updateOverrideTarget(container::ProviderContainer& container, const OverrideTarget<K, M>& target,
                          const std::function<OverrideEntryState<K, M>(const OverrideEntryState<K, M>&)>& change) {
  if (const auto* profile = dynamic_cast<const ProfileOverrideTarget<K, M>*>(&target)) {
    detail::updateProfileOverrides(container, profile->profileId(),
                                   [profile, &change](const models::ProfileOverrides& overrides) {
                                     return profile->write()(overrides, change(profile->read()(overrides)));
                                   });
    return;
  }
  const auto& patch = dynamic_cast<const PatchOverrideTarget<K, M>&>(target);
  container.read(patchClashConfigProvider.notifier())
      ->updateState([&patch, &change](const models::PatchClashConfig& config) {
        return patch.write()(config, change(patch.read()(config)));
      });
}

template <class K, class M>
template <class F>
auto OverrideTarget<K, M>::selectState(F projection) const {
  using R = std::decay_t<std::invoke_result_t<F&, const EntryState&>>;
  if (const auto* profile = dynamic_cast<const ProfileOverrideTarget<K, M>*>(this)) {
    return container::AnySelection<R>(detail::profileOf(profile->profileId())
                                          .select([read = profile->read(), projection = std::move(projection)](
                                                      const std::optional<models::Profile>& stored) {
                                            return projection(read(detail::overridesOf(stored)));
                                          }));
  }
  const auto& patch = dynamic_cast<const PatchOverrideTarget<K, M>&>(*this);
  return container::AnySelection<R>(patchClashConfigProvider.select(
      [read = patch.read(), projection = std::move(projection)](const models::PatchClashConfig& config) {
        return projection(read(config));
      }));
}

}  // namespace korvel::providers
