// RelatedObjectRecord: one relationship of a feature being split, held between the feature's
// collection of its relationships and their re-creation on the pieces (IRelatedObjectRecord,
// interfaces/rows.h). Made by RowObject's CollectRelatedObjects; holds one counted reference to each
// object set. Not copyable; the creator's thread.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/rows.h"

class RelatedObjectRecord final : public ComObject<IRelatedObjectRecord> {
 public:
  RelatedObjectRecord() noexcept : ComObjectOn(nullptr) {}

  HRESULT GetRelationshipClass(IRelationshipClassAccess** relationshipClass) override;
  HRESULT SetRelationshipClass(IUnknown* relationshipClass) override;
  HRESULT GetRelatedObject(IObjectRow** related) override;
  HRESULT SetRelatedObject(IUnknown* related) override;
  HRESULT GetIsOrigin(VARIANT_BOOL* isOrigin) override;
  // The flag is true when `isOrigin` is not zero.
  HRESULT SetIsOrigin(LONG isOrigin) override;
  HRESULT GetCarryOverKind(LONG* kind) override;
  HRESULT SetCarryOverKind(LONG kind) override;
  HRESULT GetAttributeRow(IRowValues** row) override;
  HRESULT SetAttributeRow(IUnknown* row) override;

 private:
  ~RelatedObjectRecord() override = default;

  VARIANT_BOOL isOrigin_ = VARIANT_FALSE;
  LONG carryOverKind_ = 1;
  InterfacePtr<IUnknown> relationshipClass_;
  InterfacePtr<IUnknown> related_;
  InterfacePtr<IUnknown> attributeRow_;
};
