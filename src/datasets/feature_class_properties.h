// FeatureClassProperties: the feature-class part a name object records of the class it names: the
// shape field's name, the geometry type and the feature type (1 simple; 7 to 10 the network kinds),
// stored as given, with the bodies of their IFeatureClassMoniker operations and their stream form.
// FeatureClassPropertiesOn<Base> answers those six operations of IFeatureClassMoniker from one held
// value; the names of feature classes and of queries that yield features derive from it and supply
// the two feature-dataset operations. Used by one thread at a time.
//
// Stream (little-endian): shape-field name (String::Write) | geometry type int32 | feature type int32
#pragma once

#include "interfaces/names.h"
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

// Base lists IFeatureClassMoniker. Gets: E_POINTER for a null out-pointer; sets: any value, S_OK (a
// null shape-field name as empty; E_OUTOFMEMORY reported).
template <class Base>
class FeatureClassPropertiesOn : public Base {
 public:
  HRESULT GeometryType(LONG* type) override { return properties_.GeometryType(type); }
  HRESULT SetGeometryType(LONG type) override {
    properties_.SetGeometryType(type);
    return S_OK;
  }
  HRESULT FeatureType(LONG* type) override { return properties_.FeatureType(type); }
  HRESULT SetFeatureType(LONG type) override {
    properties_.SetFeatureType(type);
    return S_OK;
  }
  HRESULT ShapeFieldName(BSTR* name) override { return properties_.ShapeFieldName(name); }
  HRESULT SetShapeFieldName(BSTR name) override { return properties_.SetShapeFieldName(name); }

 protected:
  using Base::Base;

  FeatureClassProperties properties_;
};
