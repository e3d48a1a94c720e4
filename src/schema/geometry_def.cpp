/*
 * Stores the description of a geometry field and copies or compares it with any object that
 * answers IGeometryDefinition. Copying reads the source through its getters and writes through the
 * setters of IGeometryDefinitionEdit, so neither side needs to be this class. The grid sizes live
 * in a heap array whose length is gridCount_, and SetGridCount has to come before SetGridSize
 * because it discards the sizes already set.
 */
#include "schema/geometry_def.h"

#include "com/class_ids.h"
#include "wendle/hand_out.h"

namespace {

// Makes the definition `target` (any interface of one) equal to `source` through its setters,
// whose results are ignored. S_OK; E_FAIL when the target answers no IGeometryDefinitionEdit.
HRESULT CopyGeometryDefinition(IGeometryDefinition& source, IUnknown* target) {
  auto edit = InterfacePtr<IGeometryDefinitionEdit>::ConstructQuery(target);
  if (!edit) return E_FAIL;
  LONG number = 0;
  if (SUCCEEDED(source.CountHint(&number)) && number != 0) edit->SetCountHint(number);
  VARIANT_BOOL flag = 0;
  // A value the source fails to give is skipped, and the target keeps its own.
  if (SUCCEEDED(source.HasZ(&flag))) edit->SetHasZ(flag);
  if (SUCCEEDED(source.HasM(&flag))) edit->SetHasM(flag);
  if (SUCCEEDED(source.GeometryType(&number))) edit->SetGeometryType(number);
  LONG gridCount = 0;
  if (SUCCEEDED(source.GridCount(&gridCount)) && gridCount != 0) {
    // Must precede the loop: on a GeometryDef it replaces the array by a zeroed one of this
    // length, so sizes written earlier would be lost. With a count of 3, the loop then fills
    // indexes 0 to 2.
    edit->SetGridCount(gridCount);
    for (LONG i = 0; i < gridCount; ++i) {
      double size = 0;
      if (SUCCEEDED(source.GridSize(i, &size))) edit->SetGridSize(i, size);
    }
  }
  InterfacePtr<ISpatialReference> reference;
  source.SpatialReference(reference.Reset());  // E_POINTER, and none, when the source has none
  // Called with null as well, so that copying a definition without a reference also clears the one
  // the target had.
  edit->SetSpatialReference(reference.Get());
  return S_OK;
}

}  // namespace

HRESULT GeometryDef::CountHint(LONG* count) { return HandOutValue(countHint_, count); }
HRESULT GeometryDef::GeometryType(LONG* type) { return HandOutValue(geometryType_, type); }

HRESULT GeometryDef::GridSize(LONG index, double* size) {
  // Guards the array access below; with a grid count of 0 there is no array at all.
  if (!IsGridIndex(index)) return E_INVALIDARG;
  return HandOutValue(gridSizes_[size_t(index)], size);
}

HRESULT GeometryDef::GridCount(LONG* count) { return HandOutValue(gridCount_, count); }

HRESULT GeometryDef::SpatialReference(ISpatialReference** reference) {
  // E_POINTER has two meanings here: no place for the result, or no reference to give. In the
  // second case the caller's pointer is not written, so callers start from a null one, as the copy
  // and the comparison in this file do.
  if (!reference || !spatialReference_) return E_POINTER;
  // This reference belongs to the caller, who must release it.
  spatialReference_.AddRef();
  *reference = spatialReference_.Get();
  return S_OK;
}

HRESULT GeometryDef::HasZ(VARIANT_BOOL* hasZ) { return HandOutValue(hasZ_, hasZ); }
HRESULT GeometryDef::HasM(VARIANT_BOOL* hasM) { return HandOutValue(hasM_, hasM); }

HRESULT GeometryDef::SetCountHint(LONG count) {
  // Zero and negative hints are all kept as 0: -5 becomes 0, while 7 stays 7.
  countHint_ = count < 1 ? 0 : count;
  return S_OK;
}

HRESULT GeometryDef::SetGeometryType(LONG type) {
  geometryType_ = type;
  return S_OK;
}

HRESULT GeometryDef::SetGridSize(LONG index, double size) {
  if (!IsGridIndex(index)) return E_INVALIDARG;
  gridSizes_[size_t(index)] = size;
  return S_OK;
}

HRESULT GeometryDef::SetGridCount(LONG count) {
  // The old array goes and the count drops to 0 before anything is allocated. If the allocation
  // fails, the definition has no grids, and never a count without an array behind it.
  gridSizes_.reset();
  gridCount_ = 0;
  if (count < 1) return S_OK;
  // Zero-filled, so that a size read before it was set is 0 rather than whatever the heap held.
  gridSizes_.reset(static_cast<double*>(std::calloc(size_t(count), sizeof(double))));
  if (!gridSizes_) return E_OUTOFMEMORY;
  // Set only once the array exists, since the count is what other methods go by when they read it.
  gridCount_ = count;
  return S_OK;
}

HRESULT GeometryDef::SetSpatialReference(ISpatialReference* reference) {
  spatialReference_.Assign(reference);
  return S_OK;
}

HRESULT GeometryDef::SetHasZ(VARIANT_BOOL hasZ) {
  hasZ_ = hasZ;
  return S_OK;
}

HRESULT GeometryDef::SetHasM(VARIANT_BOOL hasM) {
  hasM_ = hasM;
  return S_OK;
}

// S_OK when equal, S_FALSE at the first difference.
HRESULT GeometryDef::CompareWith(IGeometryDefinition& other, VARIANT_BOOL* equal) {
  LONG number = 0;
  VARIANT_BOOL flag = 0;
  // A getter that fails counts as a difference, not as an error of the comparison.
  if (FAILED(other.CountHint(&number)) || number != countHint_) return EqualityAnswer(false, equal);
  if (FAILED(other.HasZ(&flag)) || flag != hasZ_) return EqualityAnswer(false, equal);
  if (FAILED(other.HasM(&flag)) || flag != hasM_) return EqualityAnswer(false, equal);
  if (FAILED(other.GeometryType(&number)) || number != geometryType_) return EqualityAnswer(false, equal);
  // Equal counts are established before the loop, so each index used there is within both
  // definitions.
  if (FAILED(other.GridCount(&number)) || number != gridCount_) return EqualityAnswer(false, equal);
  for (LONG i = 0; i < gridCount_; ++i) {
    double size = 0;
    const double mine = gridSizes_[size_t(i)];
    // Two order tests in place of !=, so a NaN on either side does not count as a difference; a
    // size that cannot be read does.
    if (FAILED(other.GridSize(i, &size)) || mine < size || mine > size) return EqualityAnswer(false, equal);
  }
  // Stays null when the other has no reference, so a missing reference enters the comparison as
  // null instead of ending it.
  InterfacePtr<ISpatialReference> reference;
  other.SpatialReference(reference.Reset());  // none when the other has none
  return EqualityAnswer(spatialReference_.EqualIdentity(reference), equal);
}

const CLSID& GeometryDef::DuplicableClassId() const noexcept { return CLSID_GeometryDef; }

HRESULT GeometryDef::TakeContentFrom(IUnknown* source) noexcept {
  auto definition = InterfacePtr<IGeometryDefinition>::ConstructQuery(source);
  // The cast names the interface through which this object is passed as IUnknown; the copy then
  // queries it for the edit interface like any other target.
  return definition ? CopyGeometryDefinition(*definition.Get(), static_cast<IGeometryDefinitionEdit*>(this))
                    : E_FAIL;
}

HRESULT GeometryDef::CompareContentWith(IUnknown* other, VARIANT_BOOL* equal) noexcept {
  auto definition = InterfacePtr<IGeometryDefinition>::ConstructQuery(other);
  // An object that is no geometry definition is answered as unequal, whereas TakeContentFrom fails
  // for one.
  return definition ? CompareWith(*definition.Get(), equal) : EqualityAnswer(false, equal);
}

ComObjectBase* CreateGeometryDef(IUnknown* outer) { return CreateComObject<GeometryDef>(outer); }
