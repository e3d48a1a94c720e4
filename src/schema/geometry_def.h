// GeometryDef: the definition of a feature class's geometry column: the geometry type, whether
// shapes carry Z and M values, the spatial reference, the sizes of the spatial-index grid and a
// non-negative count kept for clients. Creatable (CLSID_GeometryDef); class descriptions, feature
// classes, topologies and rows create and read it, and a geometry Field holds one, duplicating it
// when the field is copied. It owns its grid sizes and one reference to its spatial reference,
// which copies share rather than clone. Not persisted; IPersist only reports the class ID that
// IDuplicable compares. No failure here records error information. An object lives in its
// creator's apartment and takes no locks.
#pragma once

#include <cstdlib>
#include <memory>

#include "com/interface_ptr.h"
#include "geometry/spatial_reference.h"
#include "interfaces/fields.h"
#include "ole/stream.h"
#include "wendle/duplicable_value.h"

class GeometryDef final
    : public DuplicableValue<ComObject<IGeometryDefinitionEdit, Via<IGeometryDefinition, IGeometryDefinitionEdit>,
                                       IDuplicable, IPersist>> {
 public:
  // A new definition: everything zero, no grid, no spatial reference.
  explicit GeometryDef(IUnknown* outer) noexcept : DuplicableValue(outer) {}

  // IGeometryDefinition, IGeometryDefinitionEdit (see interfaces/fields.h). Grid sizes not yet
  // given by SetGridSize read as 0.
  HRESULT CountHint(LONG* count) override;
  HRESULT GeometryType(LONG* type) override;
  HRESULT GridSize(LONG index, double* size) override;
  HRESULT GridCount(LONG* count) override;
  HRESULT SpatialReference(ISpatialReference** reference) override;
  HRESULT HasZ(VARIANT_BOOL* hasZ) override;
  HRESULT HasM(VARIANT_BOOL* hasM) override;
  HRESULT SetCountHint(LONG count) override;
  HRESULT SetGeometryType(LONG type) override;
  HRESULT SetGridSize(LONG index, double size) override;
  HRESULT SetGridCount(LONG count) override;
  HRESULT SetSpatialReference(ISpatialReference* reference) override;
  HRESULT SetHasZ(VARIANT_BOOL hasZ) override;
  HRESULT SetHasM(VARIANT_BOOL hasM) override;

  // IDuplicable and IPersist (CLSID_GeometryDef) are DuplicableValue's.
  // IDuplicable: a copy takes the count hint (when not 0), the flags, the type, the grid (when the
  // source has one; otherwise the target keeps its own) and the same spatial reference object. Two
  // definitions are equal when all of these agree, the spatial references by object identity.

 private:
  // DuplicableValue's hooks.
  const CLSID& DuplicableClassId() const noexcept override;
  HRESULT TakeContentFrom(IUnknown* source) noexcept override;
  HRESULT CompareContentWith(IUnknown* other, VARIANT_BOOL* equal) noexcept override;
  struct FreeSizes {
    void operator()(double* sizes) const noexcept { std::free(sizes); }
  };

  bool IsGridIndex(LONG index) const noexcept { return index >= 0 && index < gridCount_; }
  HRESULT CompareWith(IGeometryDefinition& other, VARIANT_BOOL* equal);

  LONG countHint_ = 0;  // never negative
  LONG gridCount_ = 0;
  std::unique_ptr<double[], FreeSizes> gridSizes_;  // gridCount_ sizes; null while gridCount_ is 0
  LONG geometryType_ = 0;
  InterfacePtr<ISpatialReference> spatialReference_;
  VARIANT_BOOL hasZ_ = 0;
  VARIANT_BOOL hasM_ = 0;
};

// The object map's creation function: a new GeometryDef with one reference; null when memory runs out.
ComObjectBase* CreateGeometryDef(IUnknown* outer);
