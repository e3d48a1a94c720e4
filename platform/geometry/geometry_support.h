// Helpers shared by the geometry and spatial-reference classes of this library: the spatial
// reference a geometry holds (comparison, projection, snapping grid) and the head of every geometry
// stream form. The common rules of IDuplicable are wendle's (duplicable_value.h). Internal to
// platform/geometry.
#pragma once

#include <string>

#include "geometry/shape.h"
#include "geometry/spatial_reference.h"
#include "ole/hand_out.h"
#include "ole/held_ref.h"
#include "ole/stream.h"
#include "wendle/duplicable_helpers.h"

struct IImportedGeometry;
struct IImportedShape;

namespace geometry {

// The version every stream form of this library starts with; Load refuses any other.
inline constexpr int16_t kStreamVersion = 1;

// True when both are absent, are one object, or are equal in content (IDuplicable).
bool SameReference(ISpatialReference* a, ISpatialReference* b);
// The coordinate-system text of `reference`. S_OK; its failure.
HRESULT DefinitionOf(ISpatialReference* reference, std::u16string* text);
// Whether coordinates held in `from` change when projected to `to`: *needed is false without
// `from`, for an unknown system on either side and for the same system. The definitions are
// returned for the projection. S_OK; E_POINTER for a null `to`; failures reading the definitions.
HRESULT ProjectionBetween(ISpatialReference* from, ISpatialReference* to, std::u16string* fromText,
                          std::u16string* toText, bool* needed);
// Projects `vertices` (a copy the caller owns) as ProjectionBetween decided; S_OK also when no
// projection is needed. Codes of ProjectionBetween and ProjectVertices (projection.h).
HRESULT ProjectCopy(ISpatialReference* from, ISpatialReference* to, std::vector<Vertex>* vertices);

// How far from a line a point at (x, y) may lie and still be on it: the XY tolerance of
// `reference`, or a rounding allowance without one.
double OnLineTolerance(ISpatialReference* reference, double x, double y);

// Makes `target` the envelope `box` (empty for the empty record) with the Z and M ranges given (a
// NaN range is left unset) and the spatial reference `reference`. S_OK; the target's failure.
HRESULT FillEnvelope(IImportedShape* target, const WKSEnvelope& box, Range z, Range m, ISpatialReference* reference);
// A new EnvelopeGeometry made through the class table and filled by `geometry`'s QueryEnvelope
// (IImportedGeometry::Envelope of the classes that are not envelopes). S_OK; E_POINTER; the class
// table's or QueryEnvelope's failure (*envelope null).
HRESULT NewEnvelopeOf(IImportedGeometry* geometry, IImportedShape** envelope);

// The XY grid of a spatial reference, for snapping.
struct XYGrid {
  bool defined = false;
  double falseX = 0;
  double falseY = 0;
  double units = 1;
  // Rounds x and y to the grid; false (and nothing changed) for a point outside the domain.
  bool Snap(double* x, double* y) const;
};
// The grid of `reference` (not defined without one or without XY precision). S_OK; its failure.
HRESULT XYGridOf(ISpatialReference* reference, XYGrid* grid);

// The head of every geometry stream form: int16 version, then the spatial reference as an object
// element (SaveObject; the null element without one). Codes of WriteValue and SaveObject.
HRESULT SaveStreamHead(IStream* stream, ISpatialReference* reference);
// Reads the head: E_FAIL for another version; only SpatialReference objects are created
// (E_ACCESSDENIED for another class); the read codes of persistence.h. *reference may stay null.
HRESULT LoadStreamHead(IStream* stream, ole::HeldRef<ISpatialReference>* reference);
// The bytes SaveStreamHead writes. S_OK; the spatial reference's GetSizeMax failure.
HRESULT StreamHeadSize(ISpatialReference* reference, uint64_t* bytes);

}  // namespace geometry
