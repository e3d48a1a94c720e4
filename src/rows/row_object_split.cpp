// RowObject: the split of a feature into two new features of its class, the values the pieces take
// by the split policies of the fields' domains, and the carrying over of the feature's
// relationships to the pieces. The whole split is one transaction of the workspace: a split refused
// or failing part-way leaves the feature, its relationships and the class as they were.
#include <cmath>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/awareness.h"
#include "geometry/curves.h"
#include "geometry/overlay.h"
#include "geometry/parts.h"
#include "geometry/points.h"
#include "geometry/spatial_reference.h"
#include "geometry/surface.h"
#include "interfaces/classes.h"
#include "interfaces/domains.h"
#include "interfaces/enumerators.h"
#include "interfaces/fields.h"
#include "interfaces/provider.h"
#include "interfaces/relationships.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "rows/ask.h"
#include "rows/related_object_record.h"
#include "rows/row_object.h"
#include "rows/split_support.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/object_set.h"
#include "wendle/variant.h"

namespace {

// Carry-over kinds of a relationship (the record's kind): 1 and 2 the larger piece, 3 the smaller,
// 4 both; 5 drops the relationships, 6 leaves them alone.
constexpr LONG kCarryToLarger = 2;
constexpr LONG kCarryToSmaller = 3;
constexpr LONG kCarryToBoth = 4;
constexpr LONG kCarryDrop = 5;
constexpr LONG kCarryLeaveAlone = 6;

InterfacePtr<IObjectSet> NewObjectSet(HRESULT& hr) noexcept {
  InterfacePtr<IObjectSet> set;
  hr = set.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER);
  return set;
}

// The measure of a piece by the class's shape type: length of polylines, area of polygons.
HRESULT MeasureOf(IImportedGeometry* shape, LONG shapeType, double* measure) noexcept {
  *measure = 0.0;
  if (shapeType == kGeometryPolygon) {
    auto surface = Ask<ISurfaceGeometry>(shape);
    return surface ? surface->Area(measure) : E_NOINTERFACE;
  }
  auto curve = Ask<ICurveShape>(shape);
  return curve ? curve->Length(measure) : E_NOINTERFACE;
}

// Value `value` scaled by `share` as the geometry-ratio policy does: integers rounded half up and
// truncated toward zero, reals scaled, other types unchanged.
Variant ScaledValue(const Variant& value, double share) {
  Variant scaled(value);
  switch (value.vt) {
    case VT_I2: scaled.iVal = SHORT(std::trunc(share * value.iVal + 0.5)); break;
    case VT_I4: scaled.lVal = LONG(std::trunc(share * value.lVal + 0.5)); break;
    case VT_R4: scaled.fltVal = float(share * value.fltVal); break;
    case VT_R8: scaled.dblVal = share * value.dblVal; break;
    default: break;
  }
  return scaled;
}

// The name and type code of field `position` of `fields`.
HRESULT FieldNameAndType(IFieldList* fields, LONG position, BString& name, LONG* type) noexcept {
  InterfacePtr<IFieldDefinition> field;
  HRESULT hr = fields->FieldAt(position, field.Reset());
  if (SUCCEEDED(hr)) hr = field->Name(&name);
  if (SUCCEEDED(hr)) hr = field->Type(type);
  return hr;
}

// The area and length field indexes of the class (-1 for none). S_FALSE without IClassMaintenance.
HRESULT DerivedFieldsOf(IRowTable* table, LONG* area, LONG* length) noexcept {
  *area = *length = -1;
  auto maintenance = Ask<IClassMaintenance>(table);
  if (!maintenance) return S_FALSE;
  HRESULT hr = maintenance->AreaFieldIndex(area);
  if (SUCCEEDED(hr)) hr = maintenance->LengthFieldIndex(length);
  return FAILED(hr) ? hr : S_OK;
}

// Copies every value of `source` into `target` except the fields whose names (compared without
// regard to case) are in `skipped`; the results of the puts are ignored.
void CopyRelationshipValues(IRowValues* source, IRowValues* target, const std::vector<BString>& skipped) noexcept {
  InterfacePtr<IFieldList> fields;
  LONG count = 0;
  if (FAILED(source->Fields(fields.Reset())) || FAILED(fields->FieldCount(&count))) return;
  for (LONG i = 0; i < count; ++i) {
    BString name;
    LONG type = 0;
    if (FAILED(FieldNameAndType(fields.Get(), i, name, &type))) continue;
    bool skip = false;
    for (const BString& key : skipped) skip = skip || (key && name && _wcsicmp(name, key) == 0);
    Variant value;
    if (!skip && SUCCEEDED(source->GetValue(i, &value))) target->PutValue(i, value);
  }
}

// The fields a re-created relationship does not take from the record: its table's OID field and
// the class's two foreign keys.
std::vector<BString> RelationshipKeyFields(IRelationshipClassAccess* relationshipClass) {
  std::vector<BString> names(3);
  if (auto table = Ask<IRowTable>(relationshipClass)) table->OIDFieldName(&names[0]);
  relationshipClass->OriginForeignKey(&names[1]);
  relationshipClass->DestForeignKey(&names[2]);
  return names;
}

// Relates `piece` to the record's related object in the record's relationship class (the piece on
// the record's side) and copies the record's attribute values into the new relationship.
HRESULT RelatePiece(IRelatedObjectRecord* record, IObjectRow* piece) noexcept {
  InterfacePtr<IRelationshipClassAccess> relationshipClass;
  InterfacePtr<IObjectRow> related;
  VARIANT_BOOL isOrigin = VARIANT_FALSE;
  record->GetRelationshipClass(relationshipClass.Reset());
  record->GetRelatedObject(related.Reset());
  record->GetIsOrigin(&isOrigin);
  if (!relationshipClass) return E_FAIL;
  InterfacePtr<IRelationshipPair> relationship;
  const HRESULT hr = isOrigin ? relationshipClass->RelateObjects(piece, related.Get(), relationship.Reset())
                              : relationshipClass->RelateObjects(related.Get(), piece, relationship.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IRowValues> attributes;
  record->GetAttributeRow(attributes.Reset());
  if (auto values = Ask<IRowValues>(relationship); values && attributes)
    CopyRelationshipValues(attributes.Get(), values.Get(), RelationshipKeyFields(relationshipClass.Get()));
  return S_OK;
}

// The relationship rows of `row` in `relationshipClass` (its own table) whose other end is `related`,
// each as a new row buffer of the table filled with the row's values.
HRESULT AttributeRowsFor(IRelationshipClassAccess* relationshipClass, IObjectRow* row, IObjectRow* related,
                         bool isOrigin, std::vector<InterfacePtr<IRowValues>>& buffers) noexcept {
  auto table = Ask<IRowTable>(relationshipClass);
  auto lookup = Ask<IRelClassEndpointNotify>(relationshipClass);
  if (!table || !lookup) return E_NOINTERFACE;
  InterfacePtr<IRowCursor> cursor;
  HRESULT hr = lookup->RelationshipRowsForObject(row, cursor.Reset());
  if (FAILED(hr) || !cursor) return hr;
  InterfacePtr<IStoredRow> stored;
  while (cursor->NextRow(stored.Reset()) == S_OK && stored) {
    auto pair = Ask<IRelationshipPair>(stored);
    InterfacePtr<IObjectRow> otherEnd;
    if (!pair || FAILED(isOrigin ? pair->GetDestRow(otherEnd.Reset()) : pair->GetOriginRow(otherEnd.Reset())) ||
        !otherEnd.EqualIdentity(related))
      continue;
    InterfacePtr<IRowValues> buffer;
    if (FAILED(hr = table->CreateRowBuffer(buffer.Reset()))) return hr;
    CopyRelationshipValues(stored.Get(), buffer.Get(), {});
    buffers.push_back(std::move(buffer));
  }
  return S_OK;
}

// The carry-over kind of the relationships of `row` in `relationshipClass`: 6 for a composite class,
// else 1, as the class's extension may decide otherwise (asked with `firstRelated`).
HRESULT CarryOverKindOf(IRelationshipClassAccess* relationshipClass, IObjectRow* firstRelated, LONG* kind) noexcept {
  VARIANT_BOOL composite = VARIANT_FALSE;
  relationshipClass->IsComposite(&composite);
  *kind = composite ? kCarryLeaveAlone : 1;
  auto source = Ask<IRelClassExtensionSource>(relationshipClass);
  InterfacePtr<IUnknown> extension;
  if (!source || FAILED(source->Extension(extension.Reset()))) return S_OK;
  auto policy = Ask<IRelClassSplitPolicy>(extension);
  VARIANT_BOOL decides = VARIANT_FALSE;
  if (!policy) return S_OK;
  HRESULT hr = policy->DecidesSplitPolicy(&decides);
  if (FAILED(hr) || !decides) return hr;
  return policy->SplitPolicy(firstRelated, relationshipClass, kind);
}

// A record of the relationship of the feature with `related` (attribute row: may be null) into
// `records`.
HRESULT AddRecord(IObjectSet* records, IRelationshipClassAccess* relationshipClass, IObjectRow* related,
                  bool isOrigin, LONG kind, IRowValues* attributes) noexcept {
  InterfacePtr<IRelatedObjectRecord> record;
  record.Attach(NewComObject<RelatedObjectRecord>());
  if (!record) return E_OUTOFMEMORY;
  record->SetIsOrigin(isOrigin ? 1 : 0);
  record->SetCarryOverKind(kind);
  record->SetRelationshipClass(relationshipClass);
  record->SetRelatedObject(related);
  record->SetAttributeRow(attributes);
  return records->Add(record.Get());
}

// The records of the relationships of `row` in `relationshipClass` into `records`, then the
// relationships deleted (unless they are left alone).
HRESULT CollectFromClass(IObjectRow* row, LONG classId, IRelationshipClassAccess* relationshipClass,
                         IObjectSet* records) noexcept {
  InterfacePtr<IObjectClassSchema> origin, destination;
  InterfacePtr<IObjectSet> related;
  HRESULT hr = relationshipClass->OpenOriginClass(origin.Reset());
  if (SUCCEEDED(hr)) hr = relationshipClass->OpenDestClass(destination.Reset());
  if (SUCCEEDED(hr)) hr = relationshipClass->RelatedObjectsOf(row, related.Reset());
  if (FAILED(hr)) return hr;
  std::vector<InterfacePtr<IObjectRow>> objects;
  InterfacePtr<IUnknown> member;
  if (related) {
    related->Reset();
    while (related->Next(member.Reset()) == S_OK && member)
      if (auto object = Ask<IObjectRow>(member)) objects.push_back(std::move(object));
  }
  if (objects.empty()) return S_OK;
  LONG originId = -1;
  const bool isOrigin = origin && SUCCEEDED(origin->ObjectClassID(&originId)) && originId == classId;
  LONG kind = 1;
  if (FAILED(hr = CarryOverKindOf(relationshipClass, objects.front().Get(), &kind))) return hr;
  if (kind == kCarryLeaveAlone) return S_OK;
  const bool ownTable = bool(Ask<IRowTable>(relationshipClass));
  for (const auto& object : objects) {
    if (kind == kCarryDrop) break;
    if (!ownTable) {
      if (FAILED(hr = AddRecord(records, relationshipClass, object.Get(), isOrigin, kind, nullptr))) return hr;
      continue;
    }
    std::vector<InterfacePtr<IRowValues>> buffers;
    if (FAILED(hr = AttributeRowsFor(relationshipClass, row, object.Get(), isOrigin, buffers))) return hr;
    for (const auto& buffer : buffers)
      if (FAILED(hr = AddRecord(records, relationshipClass, object.Get(), isOrigin, kind, buffer.Get()))) return hr;
  }
  return relationshipClass->UnrelateAllOf(row);
}

// Every record of `records` related again to `row` in its relationship class: the feature's
// relationships given back after a failed split.
void RelateAgain(IObjectSet* records, IObjectRow* row) noexcept {
  records->Reset();
  InterfacePtr<IUnknown> member;
  while (records->Next(member.Reset()) == S_OK && member)
    if (auto record = Ask<IRelatedObjectRecord>(member)) RelatePiece(record.Get(), row);
  records->Reset();
}

// Takes back the relationships a failed split gave its pieces: each piece unrelated in every
// relationship class of `records` (the pieces are new, so every relationship they have there is the
// split's). Needed for a relationship class outside the transaction, and when deleting the pieces is
// refused too. The results are not looked at.
void UnrelatePieces(IObjectSet* pieces, IObjectSet* records) noexcept {
  std::vector<InterfacePtr<IRelationshipClassAccess>> classes;
  InterfacePtr<IUnknown> member;
  records->Reset();
  while (records->Next(member.Reset()) == S_OK && member) {
    auto record = Ask<IRelatedObjectRecord>(member);
    InterfacePtr<IRelationshipClassAccess> relationshipClass;
    if (!record || FAILED(record->GetRelationshipClass(relationshipClass.Reset())) || !relationshipClass) continue;
    bool known = false;
    for (const auto& each : classes) known = known || each.EqualIdentity(relationshipClass.Get());
    if (!known) classes.push_back(std::move(relationshipClass));
  }
  records->Reset();
  pieces->Reset();
  while (pieces->Next(member.Reset()) == S_OK && member)
    if (auto piece = Ask<IObjectRow>(member))
      for (const auto& each : classes) each->UnrelateAllOf(piece.Get());
  pieces->Reset();
}

// Deletes the stored pieces of a failed split (their results are not looked at).
void DeletePieces(IObjectSet* pieces) noexcept {
  pieces->Reset();
  InterfacePtr<IUnknown> member;
  while (pieces->Next(member.Reset()) == S_OK && member)
    if (auto piece = Ask<IStoredRow>(member)) piece->Delete();
  pieces->Reset();
}

// The share of `piece` in `whole`: areas for a polygon, lengths otherwise.
HRESULT ShareOf(IImportedGeometry* whole, IImportedGeometry* piece, double* share) noexcept {
  int32_t type = kGeometryNull;
  if (!whole || FAILED(whole->GeometryType(&type))) return E_FAIL;
  const LONG measureType = type == kGeometryPolygon ? kGeometryPolygon : kGeometryPolyline;
  double wholeMeasure = 0.0, pieceMeasure = 0.0;
  HRESULT hr = MeasureOf(whole, measureType, &wholeMeasure);
  if (SUCCEEDED(hr)) hr = MeasureOf(piece, measureType, &pieceMeasure);
  if (FAILED(hr)) return hr;
  *share = wholeMeasure == 0.0 ? 0.0 : pieceMeasure / wholeMeasure;
  return S_OK;
}

// Whether a relationship carried to both pieces may relate the second one too: many to many, or one
// to many with the feature on the destination side.
bool SecondPieceRelated(IRelatedObjectRecord* record) noexcept {
  InterfacePtr<IRelationshipClassAccess> relationshipClass;
  VARIANT_BOOL isOrigin = VARIANT_FALSE;
  LONG cardinality = 0;
  record->GetRelationshipClass(relationshipClass.Reset());
  record->GetIsOrigin(&isOrigin);
  if (!relationshipClass || FAILED(relationshipClass->Cardinality(&cardinality))) return false;
  return cardinality == kCardinalityManyToMany || (cardinality == kCardinalityOneToMany && !isOrigin);
}

// The new features of a split, one per piece in order: the controlling object's OnBeforeSplit, then
// for each piece a feature created by the class, given the piece, the row's values and stored, into
// a new set handed out in *pieces. The first failure (the features stored so far in *pieces all the
// same, for the caller to undo).
HRESULT StorePieces(RowObject* row, IRowTable* table, IImportedGeometry* first, IImportedGeometry* second,
                    IObjectSet** pieces) noexcept {
  InterfacePtr<IRowSplitHooks> hooks;
  InterfacePtr<IFeatureEditActions> actions;
  HRESULT hr = hooks.QueryFrom(row);
  if (SUCCEEDED(hr)) hr = hooks->OnBeforeSplit();
  if (SUCCEEDED(hr)) hr = actions.QueryFrom(row);
  auto geometryClass = Ask<IGeometryClass>(table);
  if (SUCCEEDED(hr) && !geometryClass) hr = E_NOINTERFACE;
  if (FAILED(hr)) return hr;
  auto set = NewObjectSet(hr);
  if (FAILED(hr)) return hr;
  for (IImportedGeometry* piece : {first, second}) {
    InterfacePtr<IFeatureRow> feature;
    hr = geometryClass->CreateFeature(feature.Reset());
    if (SUCCEEDED(hr)) hr = feature->SetShape(piece);
    if (SUCCEEDED(hr)) hr = actions->CopyValuesInto(feature.Get());
    if (SUCCEEDED(hr)) hr = feature->Store();
    if (FAILED(hr)) break;
    if (FAILED(hr = set->Add(feature.Get()))) break;
  }
  set->Reset();
  *pieces = set.Detach();
  return hr;
}

}  // namespace

// The helpers shared with the other features that split (rows/split_support.h).

SplitTransaction::SplitTransaction(IRowTable* table) noexcept {
  auto dataset = Ask<IDataset>(table);
  InterfacePtr<IWorkspace> workspace;
  if (dataset && SUCCEEDED(dataset->Workspace(workspace.Reset()))) transactions_.QueryFrom(workspace);
  owned_ = transactions_ && transactions_->StartTransaction() == S_OK;
}

HRESULT SplitTransaction::Commit() noexcept { return owned_ ? transactions_->CommitTransaction() : S_OK; }

void SplitTransaction::Abort() noexcept {
  if (owned_) transactions_->AbortTransaction();
}

InterfacePtr<IImportedGeometry> NewPolylineLike(IImportedGeometry* shape, HRESULT& hr) noexcept {
  InterfacePtr<IImportedGeometry> line;
  if (FAILED(hr = line.CreateInstance(CLSID_LineGeometry, nullptr, CLSCTX_INPROC_SERVER))) return nullptr;
  InterfacePtr<ISpatialReference> reference;
  shape->SpatialReference(reference.Reset());
  if (reference && FAILED(hr = line->SetSpatialReference(reference.Get()))) return nullptr;
  auto from = Ask<IGeometryAwareness>(shape);
  auto to = Ask<IGeometryAwareness>(line);
  int32_t setting = 0;
  if (from && to && SUCCEEDED(hr = from->Setting(&setting))) hr = to->SetSetting(setting);
  return FAILED(hr) ? nullptr : line;
}

HRESULT SplitLineInTwo(IImportedGeometry* line, IPointCoords* point, InterfacePtr<IImportedGeometry> (&halves)[2]) noexcept {
  auto polyline = Ask<IPolylineShape>(line);
  HRESULT hr = polyline ? polyline->Simplify() : E_NOINTERFACE;
  VARIANT_BOOL split = VARIANT_FALSE;
  int32_t newPart = -1, newSegment = -1;
  if (SUCCEEDED(hr)) hr = polyline->SplitAtPoint(point, VARIANT_TRUE, VARIANT_TRUE, &split, &newPart, &newSegment);
  if (FAILED(hr)) return hr;
  if (!split) return S_FALSE;
  auto parts = Ask<IGeometryParts>(line);
  int32_t partCount = 0;
  if (!parts || FAILED(hr = parts->PartCount(&partCount))) return FAILED(hr) ? hr : E_NOINTERFACE;
  for (int half = 0; half < 2; ++half) {
    auto geometry = NewPolylineLike(line, hr);
    const int32_t from = half == 0 ? 0 : newPart, to = half == 0 ? newPart : partCount;
    auto target = Ask<IGeometryParts>(geometry);
    for (int32_t i = from; SUCCEEDED(hr) && i < to; ++i) {
      InterfacePtr<IImportedGeometry> part;
      hr = parts->Part(i, part.Reset());
      if (SUCCEEDED(hr)) hr = target ? target->AddPart(part.Get()) : E_NOINTERFACE;
    }
    if (FAILED(hr)) return hr;
    halves[half] = std::move(geometry);
  }
  return S_OK;
}

void UndoSplitPieces(IObjectSet* made, IObjectSet* records, IObjectRow* row) noexcept {
  if (made && records) UnrelatePieces(made, records);
  if (made) DeletePieces(made);
  if (records && row) RelateAgain(records, row);
}

// The edit actions: split and copy of values.

HRESULT RowObject::Split(IImportedGeometry* splitter, IObjectSet** pieces) {
  if (!pieces) return E_POINTER;
  *pieces = nullptr;
  InterfacePtr<IImportedGeometry> cutter(splitter);
  VARIANT_BOOL matches = VARIANT_TRUE;
  HRESULT hr = SpatialReferenceMatches(splitter, &matches);
  if (SUCCEEDED(hr) && !matches) {
    InterfacePtr<IUnknown> copy;
    auto duplicable = Ask<IDuplicable>(splitter);
    hr = duplicable ? duplicable->Duplicate(copy.Reset()) : E_NOINTERFACE;
    if (SUCCEEDED(hr)) hr = cutter.QueryFrom(copy);
    if (SUCCEEDED(hr)) hr = ConformGeometry(cutter.Get());
  }
  if (SUCCEEDED(hr)) hr = ConformShape();
  if (FAILED(hr)) return hr;
  LONG shapeType = kGeometryNull;
  auto geometryClass = Ask<IGeometryClass>(table_);
  if (!geometryClass || FAILED(geometryClass->ShapeType(&shapeType)) ||
      (shapeType != kGeometryPolyline && shapeType != kGeometryPolygon))
    return ReportError(kSplitTypeNotSupported, &IID_IFeatureShapeEdits, nullptr);

  SplitTransaction transaction(table_.Get());
  InterfacePtr<IObjectSet> made, records;
  hr = shapeType == kGeometryPolyline ? SplitPolyline(cutter.Get(), made.Reset())
                                      : SplitPolygon(cutter.Get(), made.Reset());
  if (hr == S_FALSE)
    hr = ReportError(shapeType == kGeometryPolyline ? kSplitZeroLengthPolyline : kSplitZeroAreaPolygon,
                     &IID_IFeatureShapeEdits, nullptr);
  if (SUCCEEDED(hr)) hr = CollectRelatedObjects(records.Reset());
  if (SUCCEEDED(hr)) hr = RestoreRelationships(made.Get(), records.Get());
  if (SUCCEEDED(hr)) hr = Delete();
  if (SUCCEEDED(hr)) hr = transaction.Commit();
  if (SUCCEEDED(hr)) {
    *pieces = made.Detach();
    return hr;
  }
  // Undone as a whole: the pieces' relationships taken back, the pieces deleted and the feature's
  // relationships given back (which a relationship class outside the transaction keeps), then the
  // class's writes rolled back.
  InterfacePtr<IObjectRow> self;
  self.QueryFrom(this);
  UndoSplitPieces(made.Get(), records.Get(), self.Get());
  transaction.Abort();
  return hr;
}

HRESULT RowObject::CopyValuesInto(IUnknown* target) {
  auto feature = Ask<IFeatureRow>(target);
  if (!feature) return E_NOINTERFACE;
  InterfacePtr<IImportedGeometry> shape;
  HRESULT hr = feature->Shape(shape.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IRowValues> values;
  if (FAILED(hr = values.QueryFrom(target))) return hr;
  return SplitAttributes(shape.Get(), values.Get());
}

// IFeatureSupport: the split helpers.

HRESULT RowObject::SplitAttributes(IImportedGeometry* piece, IRowValues* target) {
  if (!target) return E_POINTER;
  LONG subtype = 0;
  if (FAILED(GetSubtypeCode(&subtype))) return CopyAttributeValues(target);
  LONG area = -1, length = -1;
  HRESULT hr = DerivedFieldsOf(table_.Get(), &area, &length);
  if (hr != S_OK) return hr;
  auto subtypes = Ask<IClassSubtypes>(table_);
  double share = NAN;  // the piece's share of the feature, computed when a domain first asks
  for (LONG i = 0; i < fieldCount_; ++i) {
    BString name;
    LONG type = 0;
    if (FAILED(hr = FieldNameAndType(fields_.Get(), i, name, &type))) return hr;
    if (i == area || i == length || type == kFieldTypeOID || type == kFieldTypeGeometry) continue;
    Variant value;
    if (FAILED(hr = GetValue(i, &value))) return hr;
    if (value.vt == VT_NULL) {
      target->PutValue(i, value);
      continue;
    }
    InterfacePtr<IAttributeDomain> domain;
    hr = subtypes ? subtypes->Domain(subtype, name, domain.Reset()) : S_FALSE;
    if (FAILED(hr)) return hr;
    LONG policy = kSplitPolicyDuplicate;
    if (domain && FAILED(hr = domain->SplitPolicy(&policy))) return hr;
    if (policy == kSplitPolicyGeometryRatio) {
      if (!piece) return E_FAIL;
      if (std::isnan(share) && FAILED(hr = ShareOf(CurrentShape().Get(), piece, &share))) return hr;
      hr = target->PutValue(i, ScaledValue(value, share));
    } else if (policy == kSplitPolicyDuplicate) {
      hr = target->PutValue(i, value);
    } else if (policy == kSplitPolicyDefaultValue) {
      Variant fallback;
      const bool hasDefault = subtypes && subtypes->DefaultValue(subtype, name, &fallback) == S_OK;
      hr = target->PutValue(i, hasDefault ? fallback : value);
    }
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT RowObject::CollectRelatedObjects(IObjectSet** records) {
  if (!records) return E_POINTER;
  *records = nullptr;
  InterfacePtr<IObjectClassSchema> objectClass;
  InterfacePtr<IObjectRow> self;
  InterfacePtr<IRelationshipClassEnumerator> relationshipClasses;
  LONG classId = -1;
  HRESULT hr = Class(objectClass.Reset());
  if (SUCCEEDED(hr)) hr = self.QueryFrom(this);
  if (SUCCEEDED(hr)) hr = objectClass->ObjectClassID(&classId);
  if (SUCCEEDED(hr)) hr = objectClass->RelationshipClasses(kRelationshipRoleAny, relationshipClasses.Reset());
  if (FAILED(hr)) return hr;
  auto set = NewObjectSet(hr);
  if (FAILED(hr)) return hr;
  InterfacePtr<IRelationshipClassAccess> relationshipClass;
  while (relationshipClasses && relationshipClasses->Next(relationshipClass.Reset()) == S_OK && relationshipClass)
    if (FAILED(hr = CollectFromClass(self.Get(), classId, relationshipClass.Get(), set.Get()))) {
      // The relationships already deleted go back to the feature.
      RelateAgain(set.Get(), self.Get());
      return hr;
    }
  set->Reset();
  *records = set.Detach();
  return S_OK;
}

HRESULT RowObject::RestoreRelationships(IObjectSet* pieces, IObjectSet* records) {
  if (!pieces || !records) return E_POINTER;
  InterfacePtr<IObjectRow> piece[2];
  InterfacePtr<IUnknown> member;
  pieces->Reset();
  for (auto& each : piece)
    if (pieces->Next(member.Reset()) != S_OK || FAILED(each.QueryFrom(member))) return E_INVALIDARG;
  pieces->Reset();
  LONG shapeType = kGeometryNull;
  auto geometryClass = Ask<IGeometryClass>(table_);
  if (!geometryClass || FAILED(geometryClass->ShapeType(&shapeType)) ||
      (shapeType != kGeometryPolyline && shapeType != kGeometryPolygon))
    return ReportError(kSplitTypeNotSupported, &IID_IFeatureShapeEdits, nullptr);
  double measure[2] = {0.0, 0.0};
  for (int i = 0; i < 2; ++i) {
    InterfacePtr<IImportedGeometry> shape;
    auto feature = Ask<IFeatureRow>(piece[i]);
    HRESULT hr = feature ? feature->Shape(shape.Reset()) : E_NOINTERFACE;
    if (SUCCEEDED(hr)) hr = shape ? MeasureOf(shape.Get(), shapeType, &measure[i]) : E_FAIL;
    if (FAILED(hr)) return hr;
  }
  // A tie goes to the second piece.
  IObjectRow* const larger = measure[0] > measure[1] ? piece[0].Get() : piece[1].Get();
  IObjectRow* const smaller = larger == piece[0].Get() ? piece[1].Get() : piece[0].Get();
  records->Reset();
  HRESULT hr = S_OK;
  while (SUCCEEDED(hr) && records->Next(member.Reset()) == S_OK && member) {
    auto record = Ask<IRelatedObjectRecord>(member);
    if (!record) continue;
    LONG kind = 1;
    record->GetCarryOverKind(&kind);
    hr = RelatePiece(record.Get(), kind == kCarryToSmaller ? smaller : larger);
    if (SUCCEEDED(hr) && kind == kCarryToBoth && SecondPieceRelated(record.Get())) hr = RelatePiece(record.Get(), smaller);
  }
  records->Reset();
  return hr;
}

// IRowSplitHooks: a plain feature has nothing to do around a split.

HRESULT RowObject::OnSplitHook1() { return S_OK; }
HRESULT RowObject::OnBeforeSplit() { return S_OK; }
HRESULT RowObject::OnSplitHook3() { return S_OK; }

// The row's own split operations.

HRESULT RowObject::CopyAttributeValues(IRowValues* target) {
  if (!target) return E_POINTER;
  LONG area = -1, length = -1;
  HRESULT hr = DerivedFieldsOf(table_.Get(), &area, &length);
  if (hr != S_OK) return hr;
  for (LONG i = 0; i < fieldCount_; ++i) {
    BString name;
    LONG type = 0;
    Variant value;
    if (i == area || i == length || FAILED(FieldNameAndType(fields_.Get(), i, name, &type)) ||
        type == kFieldTypeOID || type == kFieldTypeGeometry || FAILED(GetValue(i, &value)))
      continue;
    target->PutValue(i, value);
  }
  return S_OK;
}

HRESULT RowObject::SplitPolyline(IImportedGeometry* splitter, IObjectSet** pieces) {
  if (!pieces) return E_POINTER;
  *pieces = nullptr;
  auto point = Ask<IPointCoords>(splitter);
  if (!point) return ReportError(kSplitNeedsPointSplitter, &IID_IFeatureShapeEdits, nullptr);
  // The split works on a copy: a refused split leaves the feature's shape as it was.
  InterfacePtr<IImportedGeometry> shape;
  HRESULT hr = ShapeCopy(shape.Reset());
  if (SUCCEEDED(hr) && !shape) hr = E_FAIL;
  InterfacePtr<IImportedGeometry> halves[2];
  if (SUCCEEDED(hr)) hr = SplitLineInTwo(shape.Get(), point.Get(), halves);
  if (hr != S_OK) return hr;
  return StorePieces(this, table_.Get(), halves[0].Get(), halves[1].Get(), pieces);
}

HRESULT RowObject::SplitPolygon(IImportedGeometry* splitter, IObjectSet** pieces) {
  if (!pieces) return E_POINTER;
  *pieces = nullptr;
  if (!Ask<IPolylineShape>(splitter)) return ReportError(kSplitNeedsPolylineSplitter, &IID_IFeatureShapeEdits, nullptr);
  // The cut works on a copy: a refused split leaves the feature's shape as it was.
  InterfacePtr<IImportedGeometry> shape;
  HRESULT hr = ShapeCopy(shape.Reset());
  if (SUCCEEDED(hr) && !shape) hr = E_FAIL;
  auto overlay = Ask<IGeometryOverlay>(shape);
  if (SUCCEEDED(hr) && !overlay) hr = E_NOINTERFACE;
  if (FAILED(hr)) return hr;
  overlay->Simplify();
  InterfacePtr<IImportedGeometry> left, right;
  if (FAILED(hr = overlay->Cut(splitter, left.Reset(), right.Reset()))) return hr;
  VARIANT_BOOL leftEmpty = VARIANT_TRUE, rightEmpty = VARIANT_TRUE;
  if (!left || !right || FAILED(left->IsEmpty(&leftEmpty)) || FAILED(right->IsEmpty(&rightEmpty)) || leftEmpty ||
      rightEmpty)
    return S_FALSE;
  return StorePieces(this, table_.Get(), left.Get(), right.Get(), pieces);
}
