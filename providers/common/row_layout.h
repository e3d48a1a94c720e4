// RowLayout: what the rows of one cursor share, in either provider: the fields' definitions, which
// fields the rows carry, and the field list they hand out (the table's own when they carry every
// field; else a list of the same Field objects whose cell map gives -1 for a field not carried).
// Immutable once made; shared by the rows.
#pragma once

#include <memory>
#include <vector>

#include "com/interface_ptr.h"
#include "common/stored_field.h"

struct IRowTable;

struct RowLayout {
  std::shared_ptr<const TableDefinition> table;
  std::vector<bool> carried;
  InterfacePtr<IFieldList> fields;

  // The layout of `table`'s rows carrying the fields `carried` marks (empty: all). S_OK; the field
  // list's failure (not reported).
  static HRESULT Make(std::shared_ptr<const TableDefinition> table, std::vector<bool> carried,
                      std::shared_ptr<const RowLayout>* layout);
};

// What each provider's plain row answers from its layout and what it knows of itself: Fields the
// layout's list; HasOID and OID the ID once `known` (stored, or its ID preset), OID E_FAIL
// (reported) before; Table the owning table, E_FAIL (reported) for a row of none. E_POINTER.
HRESULT HandOutRowFields(const RowLayout& layout, IFieldList** fields);
HRESULT HandOutRowHasOID(const RowLayout& layout, bool known, VARIANT_BOOL* has);
HRESULT HandOutRowOID(bool known, LONG id, LONG* oid);
HRESULT HandOutRowTable(IRowTable* owner, IRowTable** table);
