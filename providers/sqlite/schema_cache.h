// SchemaCache: what the provider read of the tables in one connection's schema, kept while that
// schema stays as it was read: the stored name of each table or view looked up by its folded name
// (or that there is none), and the definitions TableCatalog read. The connection (SqliteDatabase)
// owns one; SqliteDatabase::Schema checks it against SQLite's schema version before each use (a
// change by this connection or a commit of another one), and the connection empties it after what
// may undo or bypass a change without a new version: a rollback and a caller's statement.
// Everything it holds is read-only and shared; a definition here has no field list. Beside the
// schema it keeps the spatial references SpatialReferenceStore loaded from stored bytes, keyed by
// those bytes: the same bytes always load alike, so they stay for the connection's life whatever
// the schema does, and a stored reference (above all a damaged one, which PROJ takes long to
// refuse) is parsed once per connection, not once per open of its class. Used by one thread at a
// time, like its connection. Not copyable.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ole/held_ref.h"
#include "ole/unknown.h"

struct TableDefinition;

class SchemaCache {
 public:
  SchemaCache() = default;
  SchemaCache(const SchemaCache&) = delete;
  SchemaCache& operator=(const SchemaCache&) = delete;

  // Empties the cache unless its entries were read at schema version `version`; they count as read
  // at `version` from then on.
  void Check(int64_t version) noexcept;
  void Clear() noexcept;

  // The stored name of the table or view whose name folds to `key`: null when not cached; else the
  // name, or nullopt for none.
  const std::optional<std::u16string>* StoredName(const std::u16string& key) const noexcept;
  // The definition of the table keyed `key`; empty when not cached.
  std::shared_ptr<const TableDefinition> Definition(const std::u16string& key) const noexcept;
  // Remember what was read for `key`. Out of memory, they remember nothing.
  void RememberStoredName(const std::u16string& key, const std::optional<std::u16string>& name) noexcept;
  void RememberDefinition(const std::u16string& key, std::shared_ptr<const TableDefinition> definition) noexcept;

  // What loading the stored reference `bytes` gave: null when not cached; else the spatial
  // reference (the cache's own, which readers copy and never change), or an empty holder for bytes
  // that hold none. Check and Clear keep these.
  const ole::HeldRef<IUnknown>* ParsedReference(std::string_view bytes) const noexcept;
  // Remember what loading `bytes` gave (null: none), with a reference of the cache's own. Out of
  // memory, nothing is kept.
  void RememberParsedReference(std::string_view bytes, IUnknown* reference) noexcept;
  // How many stored references were loaded and remembered in the connection's life (for tests).
  size_t ParsedReferenceCount() const noexcept { return referencesParsed_; }

 private:
  // Past this many names (most of them look-ups of names that do not exist), the cache starts over.
  static constexpr size_t kMaxEntries = 4096;
  // Past this many distinct stored references, their cache starts over.
  static constexpr size_t kMaxReferences = 256;

  std::optional<int64_t> version_;
  std::map<std::u16string, std::optional<std::u16string>> storedNames_;
  std::map<std::u16string, std::shared_ptr<const TableDefinition>> definitions_;
  std::map<std::string, ole::HeldRef<IUnknown>, std::less<>> references_;
  size_t referencesParsed_ = 0;
};
