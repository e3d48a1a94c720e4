/*
 * Keeps schema look-ups in maps tied to one schema version, and loaded spatial references in a map
 * that ignores the version. Check has to come before names and definitions are stored, since these
 * are dropped while no version is set. Storing is best effort: a map at its limit is emptied
 * first, and running out of memory just leaves the entry out.
 */
#include "sqlite/schema_cache.h"

#include <new>
#include <utility>

void SchemaCache::Check(int64_t version) noexcept {
  // An unset version_ differs from every number, so the first Check after Clear empties the maps
  // too. The version is assigned afterwards because Clear resets it.
  if (version_ != version) Clear();
  version_ = version;
}

void SchemaCache::Clear() noexcept {
  version_.reset();
  storedNames_.clear();
  definitions_.clear();
}

// The pointer leads into the map, so it must not be kept across a later store or Clear.
const std::optional<std::u16string>* SchemaCache::StoredName(const std::u16string& key) const noexcept {
  const auto found = storedNames_.find(key);
  return found == storedNames_.end() ? nullptr : &found->second;
}

std::shared_ptr<const TableDefinition> SchemaCache::Definition(const std::u16string& key) const noexcept {
  const auto found = definitions_.find(key);
  return found == definitions_.end() ? nullptr : found->second;
}

void SchemaCache::RememberStoredName(const std::u16string& key, const std::optional<std::u16string>& name) noexcept {
  if (!version_) return;  // read before any check: its version is unknown
  if (storedNames_.size() >= kMaxEntries) storedNames_.clear();
  try {
    storedNames_.insert_or_assign(key, name);
  } catch (const std::bad_alloc&) {
  }
}

void SchemaCache::RememberDefinition(const std::u16string& key,
                                     std::shared_ptr<const TableDefinition> definition) noexcept {
  if (!version_) return;
  if (definitions_.size() >= kMaxEntries) definitions_.clear();
  try {
    definitions_.insert_or_assign(key, std::move(definition));
  } catch (const std::bad_alloc&) {
  }
}

const ole::HeldRef<IUnknown>* SchemaCache::ParsedReference(std::string_view bytes) const noexcept {
  const auto found = references_.find(bytes);
  return found == references_.end() ? nullptr : &found->second;
}

void SchemaCache::RememberParsedReference(std::string_view bytes, IUnknown* reference) noexcept {
  if (references_.size() >= kMaxReferences) references_.clear();
  try {
    references_.insert_or_assign(std::string(bytes), ole::Hold(reference));
    // Reached only when the insert succeeded; bytes loaded again after the map was emptied count
    // again.
    ++referencesParsed_;
  } catch (const std::bad_alloc&) {
  }
}
