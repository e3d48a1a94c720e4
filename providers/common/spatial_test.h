// SpatialTest: the spatial part of a search. Built from a filter's ISpatialRowFilter, it holds the
// search geometry, its envelope and the relation code, and decides for each candidate row (the
// stored shape's bytes) whether the row qualifies. Codes, with the search geometry G and the
// candidate C: 0 and 3 the spatial index's answer (envelopes meet, as the R*Tree stores them);
// 2 the envelopes meet (exactly, edges included); 1 G and C are not disjoint; 4 G touches C;
// 5 G overlaps C; 6 G crosses C; 7 G lies within C; 8 G contains C; 9 the relation text
// ("RELATE(G1, G2, '...')"; empty: true). Relations are the geometry library's, on the coordinates
// as stored (no projection), except that an envelope G, or a polygon G that is a rectangle of
// straight sides, intersects (code 1) every C whose envelope lies inside it, which the envelopes
// alone decide, and a line C of straight segments when one of its segments meets it, decided on
// the stored coordinates (by the geometry library when doubles cannot tell). The other candidates of codes 1
// and 4 to 8 are tested against the search geometry prepared once (geometry::PreparedRelation), the
// rest through the geometry objects' IShapeRelations. A row without a shape never qualifies. Owned
// by one search; its copies share the prepared geometry; used by one thread at a time.
#pragma once

#include <memory>
#include <string>

#include "com/interface_ptr.h"
#include "geometry/prepared_relation.h"
#include "geometry/relations.h"
#include "interfaces/filters.h"
#include "common/stored_field.h"
#include "wendle/wks.h"

class SpatialTest {
 public:
  // Reads the filter's geometry, relation and geometry field (empty: the table's shape field).
  // S_OK (also for a filter without geometry: IsActive answers false); kSpatialFilterInvalid for a
  // field that is not a geometry field of the table; kSpatialRelationUnknown for an unknown code;
  // the geometry's failure. Failures are reported against `failingInterface`. With an output
  // spatial reference for the searched field in the filter, the search geometry is taken to be in it
  // and a copy projected into the field's stored spatial reference when that differs (a geometry
  // without one takes the output reference first).
  HRESULT Prepare(ISpatialRowFilter* filter, const TableDefinition& table, const IID& failingInterface);

  bool IsActive() const noexcept { return active_; }
  // The search geometry is empty: no row can qualify.
  bool IsEmpty() const noexcept { return active_ && box_.IsEmpty(); }
  // The position of the geometry field searched.
  LONG Field() const noexcept { return field_; }
  // The filter's output spatial reference of the searched field (null: none); the cursor gives the
  // shapes it reads that reference.
  ISpatialReference* OutputReference() const noexcept { return output_.Get(); }
  // The search geometry's envelope.
  const WKSEnvelope& Envelope() const noexcept { return box_; }
  // Whether each candidate must be tested here when the spatial index already chose the
  // candidates (`indexed`), or when no index took part.
  bool NeedsRowTest(bool indexed) const noexcept { return active_ && !(indexed && indexOnly_); }
  // Whether the stored shape in `size` bytes at `bytes` (null: no shape) qualifies. S_OK; the
  // geometry library's failure, reported.
  HRESULT Test(const void* bytes, size_t size, bool* qualifies, const IID& failingInterface) const;

 private:
  // The prepared search geometry for codes 1 and 4 to 8, made on first use; null: none.
  const geometry::PreparedRelation* Prepared() const;

  bool active_ = false;
  bool indexOnly_ = false;  // codes 0 and 3
  bool searchIsBox_ = false;  // the search geometry is an envelope, or a polygon that is a rectangle (no arc)
  LONG code_ = 0;
  LONG field_ = -1;
  LONG geometryType_ = 0;
  WKSEnvelope box_{};
  InterfacePtr<IShapeRelations> relations_;
  // The search geometry prepared for testing many candidates, made on the first candidate that needs
  // it (a window's candidates rarely do) and shared by the copies made after; null when the general
  // road answers every candidate.
  mutable std::shared_ptr<const geometry::PreparedRelation> prepared_;
  mutable bool preparedTried_ = false;
  InterfacePtr<ISpatialReference> output_;
  std::u16string relationText_;
};
