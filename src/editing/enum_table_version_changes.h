// EnumTableVersionChanges: the collector of table pairs a client hands out when it moves open tables
// to another version of their workspace (creatable, CLSID_EnumTableVersionChanges). Whoever
// re-opens a table in the other version adds the pair (the table as it was, the table re-opened)
// through ITablePairCollect; the client walks the pairs through ITablePairEnum in the order they
// were added. It neither opens nor compares tables. It holds one reference to every non-null table
// and releases them in RemoveAll and when it goes. Pairs added after the walk reached the end are
// handed out by the next Next without a Reset. Failures are answered by return code only (no error
// information). Not copyable; one thread.
#pragma once

#include "com/base_array.h"
#include "com/object_base.h"
#include "interfaces/table_pairs.h"

class EnumTableVersionChanges final : public ComObject<ITablePairEnum, ITablePairCollect> {
 public:
  // Empty, with room for 16 pairs, the walk at the start.
  explicit EnumTableVersionChanges(IUnknown* outer);
  ~EnumTableVersionChanges() override;

  // ITablePairEnum (interfaces/table_pairs.h).
  HRESULT Next(IRowTable** first, IRowTable** second) override;
  HRESULT Reset() override;

  // ITablePairCollect (interfaces/table_pairs.h).
  HRESULT Add(IRowTable* first, IRowTable* second) override;
  HRESULT RemoveAll() override;

 private:
  BaseArray<IRowTable*> firsts_;   // counted references; entry i of both arrays is pair i
  BaseArray<IRowTable*> seconds_;  // counted references
  LONG position_ = 0;              // the pair the next Next hands out
};

// The object map's creation function: a new EnumTableVersionChanges with one reference; null when
// memory runs out.
ComObjectBase* CreateEnumTableVersionChanges(IUnknown* outer);
