// The row copier of a data-transfer tool: ITableCopySetup (the copier's own interface),
// ITableDataCopier, ITableCopyHooks, and ITableSwizzler, the hook that rewrites each row before it is
// inserted. A tool creates the copier by CLSID_TableDataCopier (platform/datatransfer), prepares it
// before every table, sets its options and its swizzler and copies every row of one table into
// another. Only the operations callers use are declared; reserved slots keep the later operations
// in their places (ITableDataCopier's copy is its eighteenth operation). Declarations only; the
// caller's thread.
#pragma once

#include "ole/guid.h"
#include "ole/unknown.h"

struct IRowTable;   // interfaces/tables.h
struct IRowValues;  // interfaces/rows.h

KES_CLSID(TableDataCopier, "4c3b9258-65f7-4873-b66b-7c67db04beca");

// Rewrites the rows of one table as they are copied. BindTable comes first, with the table the rows
// belong to (the copy's target); SwizzleRow then changes one row's values in place, before the
// copier inserts it. A failure of SwizzleRow keeps the row out of the copy.
KES_INTERFACE(ITableSwizzler, "6c3238f8-dbcc-45c1-92c9-ece29348a1f6");
struct ITableSwizzler : IUnknown {
  virtual HRESULT BindTable(IRowTable* table) = 0;
  virtual HRESULT SwizzleRow(IRowValues* row) = 0;
};

// The copier's set-up: PrepareCopy before every table copy (options back to their defaults, no
// swizzler, no keyword, the counts to 0); the configuration keyword of the copy's storage.
KES_INTERFACE(ITableCopySetup, "5a29e15f-da6f-4bb9-9c51-49fa41e3f870");
struct ITableCopySetup : IUnknown {
  virtual HRESULT ReservedSetup1() = 0;
  virtual HRESULT PrepareCopy() = 0;
  virtual HRESULT ReservedSetup3() = 0;
  virtual HRESULT ReservedSetup4() = 0;
  virtual HRESULT ReservedSetup5() = 0;
  virtual HRESULT ReservedSetup6() = 0;
  virtual HRESULT ReservedSetup7() = 0;
  virtual HRESULT ReservedSetup8() = 0;
  virtual HRESULT ReservedSetup9() = 0;
  virtual HRESULT SetConfigurationKeyword(BSTR keyword) = 0;
};

// The copy itself and its options (VARIANT_BOOL, true only at VARIANT_TRUE).
KES_INTERFACE(ITableDataCopier, "fc67dfeb-5ab5-4cbb-8190-62531f24ffa0");
struct ITableDataCopier : IUnknown {
  virtual HRESULT ReservedCopier1() = 0;
  virtual HRESULT ReservedCopier2() = 0;
  virtual HRESULT ReservedCopier3() = 0;
  virtual HRESULT ReservedCopier4() = 0;
  virtual HRESULT ReservedCopier5() = 0;
  virtual HRESULT ReservedCopier6() = 0;
  virtual HRESULT ReservedCopier7() = 0;
  virtual HRESULT ReservedCopier8() = 0;
  virtual HRESULT ReservedCopier9() = 0;
  virtual HRESULT ReservedCopier10() = 0;
  virtual HRESULT ReservedCopier11() = 0;
  virtual HRESULT ReservedCopier12() = 0;
  virtual HRESULT ReservedCopier13() = 0;
  virtual HRESULT ReservedCopier14() = 0;
  virtual HRESULT ReservedCopier15() = 0;
  // True: source fields go to the target fields of the same name; false: to the same position.
  virtual HRESULT SetMatchFieldsByName(VARIANT_BOOL byName) = 0;
  // The rows the last copy inserted and left out.
  virtual HRESULT CopiedRowCounts(LONG* inserted, LONG* skipped) = 0;
  // Copies every row of `source` into `target`.
  virtual HRESULT CopyRows(IRowTable* source, IRowTable* target) = 0;
  // True: the target's insert cursor may hold rows until the copy ends.
  virtual HRESULT SetBufferedInsert(VARIANT_BOOL buffered) = 0;
  // True: a row that fails to be rewritten or inserted is left out and counted; false: it ends
  // the copy with its failure.
  virtual HRESULT SetSkipFailedRows(VARIANT_BOOL skip) = 0;
};

// The hooks of a copy: the row swizzler, its fourteenth operation.
KES_INTERFACE(ITableCopyHooks, "47beb7dd-d596-467a-8ef9-43c6ad7dafb9");
struct ITableCopyHooks : IUnknown {
  virtual HRESULT ReservedHooks1() = 0;
  virtual HRESULT ReservedHooks2() = 0;
  virtual HRESULT ReservedHooks3() = 0;
  virtual HRESULT ReservedHooks4() = 0;
  virtual HRESULT ReservedHooks5() = 0;
  virtual HRESULT ReservedHooks6() = 0;
  virtual HRESULT ReservedHooks7() = 0;
  virtual HRESULT ReservedHooks8() = 0;
  virtual HRESULT ReservedHooks9() = 0;
  virtual HRESULT ReservedHooks10() = 0;
  virtual HRESULT ReservedHooks11() = 0;
  virtual HRESULT ReservedHooks12() = 0;
  virtual HRESULT ReservedHooks13() = 0;
  // The swizzler of the next copy (held; null for none).
  virtual HRESULT SetSwizzler(ITableSwizzler* swizzler) = 0;
};
