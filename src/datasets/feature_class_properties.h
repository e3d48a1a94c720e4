// FeatureClassProperties: the feature-class part a name object records of the class it names: the
// shape field's name, the geometry type and the feature type (1 simple; 7 to 10 the network kinds),
// stored as given, with the bodies of their IFeatureClassMoniker operations and their stream form.
// Held by value in the names of feature classes and of queries that yield features. Used by one
// thread at a time.
//
// Stream (little-endian): shape-field name (String::Write) | geometry type int32 | feature type int32
#pragma once

#include "ole/stream.h"
#include "wendle/string.h"

class FeatureClassProperties {
 public:
  // Gets: S_OK; E_POINTER for a null out-pointer. Sets take any value (a null name as empty);
  // SetShapeFieldName answers E_OUTOFMEMORY (reported against IFeatureClassMoniker, the name kept).
  HRESULT GeometryType(LONG* type) const noexcept;
  void SetGeometryType(LONG type) noexcept { geometryType_ = type; }
  HRESULT FeatureType(LONG* type) const noexcept;
  void SetFeatureType(LONG type) noexcept { featureType_ = type; }
  HRESULT ShapeFieldName(BSTR* name) const noexcept;
  HRESULT SetShapeFieldName(BSTR name) noexcept;

  // The stream form above. S_OK; the first failing step's code. Load replaces each field as it reads
  // it (those read before a failure stay replaced).
  HRESULT Save(IStream* stream) const;
  HRESULT Load(IStream* stream);

 private:
  String shapeFieldName_;
  LONG geometryType_ = 0;
  LONG featureType_ = 1;  // simple features
};
