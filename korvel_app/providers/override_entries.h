#pragma once

// The changes a settings section goes through, as pure steps on its entry state: adding a key,
// removing keys, writing a value where an empty one removes the key, and taking the text of a
// quick edit. A key's value returns to the section's default through `copyDefault` (the key's
// field: its value in `defaults` set into the model).

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "korvel_app/providers/override_target.h"
#include "platform/records/collections.h"

namespace korvel::providers {

template <class K, class M>
using OverrideCopyDefault = std::function<M(K key, const M& model, const M& defaults)>;

// `key` added: it joins the keys, and its value starts from the default whatever the model held.
template <class K, class M>
OverrideEntryState<K, M> addOverrideKey(const OverrideEntryState<K, M>& state, K key,
                                        const OverrideCopyDefault<K, M>& copyDefault, const M& defaults) {
  std::vector<K> keys = state.keys.toVector();
  if (!state.keys.contains(key)) keys.push_back(key);
  return {Set<K>(std::move(keys)), copyDefault(key, state.model, defaults)};
}

// `removed` taken out of the keys, each value back at its default.
template <class K, class M>
OverrideEntryState<K, M> removeOverrideKeys(const OverrideEntryState<K, M>& state, const Set<K>& removed,
                                            const OverrideCopyDefault<K, M>& copyDefault, const M& defaults) {
  std::vector<K> kept;
  for (const K& key : state.keys)
    if (!removed.contains(key)) kept.push_back(key);
  M model = state.model;
  for (const K& key : removed) model = copyDefault(key, model, defaults);
  return {Set<K>(std::move(kept)), std::move(model)};
}

// A value written into one profile's section: `written` is the model with the new value. An
// empty value (string, list, set or map) removes the key instead of storing it.
template <class K, class M>
OverrideEntryState<K, M> writeListedOverrideValue(const OverrideEntryState<K, M>& state, K key, M written, bool empty,
                                                  const OverrideCopyDefault<K, M>& copyDefault, const M& defaults) {
  if (empty) return removeOverrideKeys(state, Set<K>{key}, copyDefault, defaults);
  return {state.keys, std::move(written)};
}

// What a quick edit's text reads as: the keys it holds and the model with their values.
template <class K, class M>
using OverrideTextParse = std::function<OverrideEntryState<K, M>(const M& model, const std::string& text)>;
template <class K, class M>
using OverrideToText = std::function<std::string(const M& model, const Set<K>& keys)>;

// The entry state after a quick edit turned `initialText` (made by `toText` from `current`)
// into `editedText`. `parseEdited` reads the edited text (with whatever retry the editor
// offers), `parse` the texts this makes. An added key that the text cannot show stays added;
// a key of the initial text that the edit no longer holds is removed, back at its default.
// Throws what the parsers throw.
template <class K, class M>
OverrideEntryState<K, M> quickEditedOverrideState(const OverrideEntryState<K, M>& current,
                                                  const std::string& initialText, const std::string& editedText,
                                                  const OverrideTextParse<K, M>& parse,
                                                  const OverrideTextParse<K, M>& parseEdited,
                                                  const OverrideToText<K, M>& toText,
                                                  const OverrideCopyDefault<K, M>& copyDefault, const M& defaults) {
  const Set<K> initialKeys = parse(current.model, initialText).keys;
  const OverrideEntryState<K, M> edited = parseEdited(current.model, editedText);
  const Set<K> held = parse(edited.model, toText(edited.model, edited.keys)).keys;
  std::vector<K> keys = edited.keys.toVector();
  for (const K& key : current.keys)
    if (!initialKeys.contains(key) && !edited.keys.contains(key)) keys.push_back(key);
  std::vector<K> dropped;
  for (const K& key : initialKeys)
    if (!held.contains(key)) dropped.push_back(key);
  return removeOverrideKeys<K, M>({Set<K>(std::move(keys)), edited.model}, Set<K>(std::move(dropped)), copyDefault,
                                  defaults);
}

}  // namespace korvel::providers
