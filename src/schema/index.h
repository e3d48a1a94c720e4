// Index and Indexes: the definition of one attribute index of a table (a name, the indexed fields and
// the unique and ascending flags) and the ordered list of a table's index definitions. Both are
// creatable (CLSID_Index, CLSID_Indexes); tables, the dictionary and the saved-selection tables
// create and read them. An Index holds its field list by reference (later changes to the list show
// in the index) and, until it is given a name, reports "VXT_" followed by its field names joined by
// "_". An Indexes list owns one reference per definition it holds and hands out IndexEnumerator
// snapshots of the definitions that cover a field. Neither is persisted; IPersist only reports the
// class ID that IDuplicable compares. No failure here records error information. Objects live in
// their creator's apartment and take no locks.
#pragma once

#include <vector>

#include "com/array_enumerator.h"
#include "com/interface_ptr.h"
#include "interfaces/fields.h"
#include "ole/stream.h"
#include "wendle/duplicable_value.h"
#include "wendle/string.h"

// The enumerator Indexes::IndexesOnField hands out: a snapshot of definitions, each held until the
// enumerator goes, independent of later changes to the list.
using IndexEnumerator = ArrayEnumerator<IIndexEnumerator>;

class Index final : public DuplicableValue<ComObject<IIndexDefinitionEdit, Via<IIndexDefinition, IIndexDefinitionEdit>,
                                                     IDuplicable, IPersist>> {
 public:
  // A new definition: no name, no fields, not unique, ascending.
  explicit Index(IUnknown* outer) noexcept : DuplicableValue(outer) {}

  // IIndexDefinition, IIndexDefinitionEdit (see interfaces/fields.h). The generated name skips
  // empty positions of the field list.
  HRESULT Name(BSTR* name) override;
  HRESULT IsUnique(VARIANT_BOOL* unique) override;
  HRESULT IsAscending(VARIANT_BOOL* ascending) override;
  HRESULT IndexFields(IFieldList** fields) override;
  HRESULT SetName(BSTR name) override;
  HRESULT SetIsUnique(VARIANT_BOOL unique) override;
  HRESULT SetIsAscending(VARIANT_BOOL ascending) override;
  HRESULT SetIndexFields(IFieldList* fields) override;

  // IDuplicable and IPersist (CLSID_Index) are DuplicableValue's.
  // IDuplicable: a copy carries the source's name (generated or not) as its explicit name, a
  // duplicate of its field list and its flags; two definitions are equal when their names (exact
  // case), field lists (IDuplicable) and flags agree.

 private:
  // DuplicableValue's hooks.
  const CLSID& DuplicableClassId() const noexcept override;
  HRESULT TakeContentFrom(IUnknown* source) noexcept override;
  HRESULT CompareContentWith(IUnknown* other, VARIANT_BOOL* equal) noexcept override;
  // "VXT_" and the names of the fields joined by "_". Throws std::bad_alloc.
  HRESULT GeneratedName(String& name);
  HRESULT CompareWith(IIndexDefinition& other, VARIANT_BOOL* equal);

  String name_;
  bool hasName_ = false;
  InterfacePtr<IFieldList> fields_;
  bool isUnique_ = false;
  bool isAscending_ = true;
};

class Indexes final
    : public DuplicableValue<ComObject<IIndexListEdit, Via<IIndexList, IIndexListEdit>, IDuplicable, IPersist>> {
 public:
  // A new, empty list.
  explicit Indexes(IUnknown* outer) noexcept : DuplicableValue(outer) {}

  // IIndexList, IIndexListEdit (see interfaces/fields.h). Empty positions (left by SetIndexCount)
  // answer E_FAIL from IndexAt and are skipped by FindIndex and IndexesOnField, as are indexes
  // without a field list.
  HRESULT IndexCount(LONG* count) override;
  HRESULT IndexAt(LONG position, IIndexDefinition** index) override;
  HRESULT FindIndex(BSTR name, LONG* position) override;
  HRESULT IndexesOnField(BSTR fieldName, IIndexEnumerator** indexes) override;
  HRESULT SetIndexCount(LONG count) override;
  HRESULT SetIndex(LONG position, IIndexDefinition* index) override;
  HRESULT AddIndex(IIndexDefinition* index) override;
  HRESULT DeleteIndex(IIndexDefinition* index) override;
  HRESULT DeleteAllIndexes() override;

  // IDuplicable and IPersist (CLSID_Indexes) are DuplicableValue's.
  // IDuplicable: a copy holds duplicates of the definitions at the same positions (empty ones stay
  // empty); two lists are equal when their definitions agree position by position.

 private:
  // DuplicableValue's hooks.
  const CLSID& DuplicableClassId() const noexcept override;
  HRESULT TakeContentFrom(IUnknown* source) noexcept override;
  HRESULT CompareContentWith(IUnknown* other, VARIANT_BOOL* equal) noexcept override;
  using IndexRef = InterfacePtr<IIndexDefinition>;

  HRESULT CompareWith(IIndexList& other, VARIANT_BOOL* equal);

  std::vector<IndexRef> entries_;  // one per position; null for an empty position
};

// The object map's creation functions: a new Index / Indexes with one reference; null when memory runs out.
ComObjectBase* CreateIndex(IUnknown* outer);
ComObjectBase* CreateIndexes(IUnknown* outer);
