// The indexes of a provider's table as its callers see them: an index definition a caller hands to
// AddIndex read against the table's fields, and the index list a table answers (CLSID_Indexes of
// Index objects) made from what the provider stored. The database's own statements stay in each
// provider. Stateless.
#pragma once

#include <string>
#include <vector>

#include "common/stored_field.h"
#include "interfaces/fields.h"

// One index a provider made for AddIndex, as it lists it.
struct StoredIndex {
  std::u16string name;       // the name AddIndex was given
  std::u16string sqlName;    // the index's name in the database
  bool unique = false;
  std::vector<LONG> fields;  // positions in the table's fields, in key order
};

// A caller's index definition read against `table`: its name, uniqueness and the positions of its
// key fields in order. S_OK; E_INVALIDARG for one without fields and kFieldNotFound for a key the
// table lacks, the definition's failures, all reported against `failingInterface`.
HRESULT ReadIndexRequest(IIndexDefinition* index, const TableDefinition& table, const IID& failingInterface,
                         StoredIndex* request);
// Whether `request` keys the shape field alone, which the table's spatial index serves already.
bool IsSpatialIndexRequest(const StoredIndex& request, const TableDefinition& table);
// The index of `indexes` named `name` (ignoring case); null for none.
const StoredIndex* FindStoredIndex(const std::vector<StoredIndex>& indexes, std::u16string_view name);
// A new index list (CLSID_Indexes) of `table`: first its spatial index, a plain index on the shape
// field named TableDefinition::spatialIndex, then `indexes` in order; each a new Index with its
// name, uniqueness and key fields (the table's own Field objects). S_OK; the failure, reported
// against `failingInterface` (*list null).
HRESULT BuildIndexList(const TableDefinition& table, const std::vector<StoredIndex>& indexes,
                       const IID& failingInterface, IIndexList** list);
