// TableDataCopier: the stand-in for a data-transfer tool's row copier, created through the class
// table by CLSID_TableDataCopier (datatransfer_classes.h). CopyRows reads every row of one table
// through a search cursor and inserts its values into another through an insert cursor, handing each
// filled buffer to the swizzler (when one is set) before it is inserted. The copier keeps its
// options, its swizzler and keyword and the counts of the last copy; PrepareCopy resets them. The
// interfaces are declared in wendle/data_transfer.h. One thread.
#pragma once

#include <utility>
#include <vector>

#include "ole/held_ref.h"
#include "ole/platform_object.h"
#include "wendle/data_transfer.h"
#include "wendle/string.h"

struct IRowCursor;  // interfaces/tables.h

class TableDataCopier final
    : public PlatformObject<TableDataCopier, ITableDataCopier, ITableCopySetup, ITableCopyHooks> {
 public:
  // A new copier with the default options, one reference; null when memory runs out.
  static TableDataCopier* Make() { return Create(); }

  // ITableCopySetup. PrepareCopy: fields matched by name, unbuffered inserts, a failed row ends the
  // copy, no swizzler, no keyword, counts 0; S_OK. SetConfigurationKeyword: kept for the copy (the
  // copier creates no storage, so it only holds it); S_OK.
  HRESULT PrepareCopy() override;
  HRESULT SetConfigurationKeyword(BSTR keyword) override;

  // ITableDataCopier. The three options: S_OK. CopiedRowCounts: S_OK; E_POINTER for a null
  // out-pointer.
  // CopyRows: E_POINTER for a null table. Each source field but the object-ID field goes to the
  // target field of the same name (ignoring case) or, without name matching, of the same position;
  // source fields without an editable target field are left out. The swizzler is bound to `target`
  // first. A row whose values cannot be put, that the swizzler refuses or that the insert refuses
  // ends the copy with that failure, or with skipping on is left out and counted. Rows inserted
  // before a failure stay. S_OK, or the first failing call's code.
  HRESULT SetMatchFieldsByName(VARIANT_BOOL byName) override;
  HRESULT CopiedRowCounts(LONG* inserted, LONG* skipped) override;
  HRESULT CopyRows(IRowTable* source, IRowTable* target) override;
  HRESULT SetBufferedInsert(VARIANT_BOOL buffered) override;
  HRESULT SetSkipFailedRows(VARIANT_BOOL skip) override;

  // ITableCopyHooks. SetSwizzler: holds `swizzler` (null for none) in place of the one before; S_OK.
  HRESULT SetSwizzler(ITableSwizzler* swizzler) override;

  // The reserved slots: E_NOTIMPL.
  HRESULT ReservedSetup1() override { return E_NOTIMPL; }
  HRESULT ReservedSetup3() override { return E_NOTIMPL; }
  HRESULT ReservedSetup4() override { return E_NOTIMPL; }
  HRESULT ReservedSetup5() override { return E_NOTIMPL; }
  HRESULT ReservedSetup6() override { return E_NOTIMPL; }
  HRESULT ReservedSetup7() override { return E_NOTIMPL; }
  HRESULT ReservedSetup8() override { return E_NOTIMPL; }
  HRESULT ReservedSetup9() override { return E_NOTIMPL; }
  HRESULT ReservedCopier1() override { return E_NOTIMPL; }
  HRESULT ReservedCopier2() override { return E_NOTIMPL; }
  HRESULT ReservedCopier3() override { return E_NOTIMPL; }
  HRESULT ReservedCopier4() override { return E_NOTIMPL; }
  HRESULT ReservedCopier5() override { return E_NOTIMPL; }
  HRESULT ReservedCopier6() override { return E_NOTIMPL; }
  HRESULT ReservedCopier7() override { return E_NOTIMPL; }
  HRESULT ReservedCopier8() override { return E_NOTIMPL; }
  HRESULT ReservedCopier9() override { return E_NOTIMPL; }
  HRESULT ReservedCopier10() override { return E_NOTIMPL; }
  HRESULT ReservedCopier11() override { return E_NOTIMPL; }
  HRESULT ReservedCopier12() override { return E_NOTIMPL; }
  HRESULT ReservedCopier13() override { return E_NOTIMPL; }
  HRESULT ReservedCopier14() override { return E_NOTIMPL; }
  HRESULT ReservedCopier15() override { return E_NOTIMPL; }
  HRESULT ReservedHooks1() override { return E_NOTIMPL; }
  HRESULT ReservedHooks2() override { return E_NOTIMPL; }
  HRESULT ReservedHooks3() override { return E_NOTIMPL; }
  HRESULT ReservedHooks4() override { return E_NOTIMPL; }
  HRESULT ReservedHooks5() override { return E_NOTIMPL; }
  HRESULT ReservedHooks6() override { return E_NOTIMPL; }
  HRESULT ReservedHooks7() override { return E_NOTIMPL; }
  HRESULT ReservedHooks8() override { return E_NOTIMPL; }
  HRESULT ReservedHooks9() override { return E_NOTIMPL; }
  HRESULT ReservedHooks10() override { return E_NOTIMPL; }
  HRESULT ReservedHooks11() override { return E_NOTIMPL; }
  HRESULT ReservedHooks12() override { return E_NOTIMPL; }
  HRESULT ReservedHooks13() override { return E_NOTIMPL; }

  // The keyword of the copy, as last set (empty after PrepareCopy).
  const String& ConfigurationKeyword() const noexcept { return keyword_; }

 private:
  friend class PlatformObject<TableDataCopier, ITableDataCopier, ITableCopySetup, ITableCopyHooks>;
  TableDataCopier() = default;

  // Source and target positions of the columns a copy carries over.
  using ColumnPairs = std::vector<std::pair<LONG, LONG>>;
  HRESULT MatchColumns(IRowTable* source, IRowTable* target, ColumnPairs* columns) const;
  // Copies the rows once the column pairs are known.
  HRESULT CopyMatchedRows(IRowTable* source, IRowTable* target, const ColumnPairs& columns);
  // Puts the row's values into the buffer, swizzles and inserts it.
  HRESULT CopyOneRow(IRowValues* row, IRowValues* buffer, IRowCursor* inserter, const ColumnPairs& columns);

  bool matchByName_ = true;
  bool buffered_ = false;
  bool skipFailedRows_ = false;
  ole::HeldRef<ITableSwizzler> swizzler_;
  String keyword_;
  LONG inserted_ = 0;
  LONG skipped_ = 0;
};
