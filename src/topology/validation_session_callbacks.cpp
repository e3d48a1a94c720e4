// The validation callbacks of ValidationSession: what the topology engine calls during
// GK_Graph_Validate to read a cell's features and errors and to write back what it changed. Each
// answers {0, 0}, or {0, code} on a failure of its own; none lets an exception reach the engine.
//
// `ValidationSession::Make` takes the topology's error store, its member and error classes, its rules
// and the parameter block the driver filled; `Run` validates the cell area set last through the engine
// (which the driver starts) and answers the engine's status mapped by `MapEngineStatus`. The callbacks
// read and write only through the classes and `ITopologyErrorStore` (find or make is `CreateError`).
// Choices:
// - Every callback runs its body inside `GuardCallback`: an exception becomes {0, E_FAIL}
//   ({0, E_OUTOFMEMORY} for memory), so the run answers 0x80041966 with "error id: -2147467259";
//   Class_Open's unknown class is reported and answered the same way.
// - A failed `GK_Graph_Open` (a callback's failure or a cancellation in Graph_Get_Classes) ends the
//   run with its own status instead of the validation's complaint about a missing graph.
// - A rule class that is no member gets class number 0 and keeps its subtype code (given-flag 1):
//   there is no class entry to take a substitute code from.
// - The batch of updated features is written after a status of 173 as well as 0 (both are success).
// - Error tables are searched without recycling: their rows may stay in the error caches.
// - Memory figures are 64-bit (budget, segment count × bytes per segment, reserved virtual memory),
//   printed clamped to the int range. A session holds `EngineConversationMutex` (recursive, so that
//   the driver may hold it across its cells) from its construction, which resets the adapter's
//   registry, to its destruction.
// - Sub-field lists are built from the stored names as given; the provider matches each name to a
//   field and quotes it in its statement.
// - The adapter takes the class of an error or dirty-area feature through its row writer, as the
//   feature itself refuses its class query.
#include <algorithm>
#include <cstring>
#include <memory>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/typed_array.h"
#include "geometry/curves.h"
#include "geometry/points.h"
#include "geometry/shape_buffer.h"
#include "geometry/surface.h"
#include "interfaces/filters.h"
#include "interfaces/rules.h"
#include "interfaces/tables.h"
#include "interfaces/topology_features.h"
#include "topology/feature_adapter.h"
#include "topology/validation_session.h"
#include "wendle/bstring.h"
#include "wendle/string.h"

namespace validation_callbacks_detail {

// The session behind a class handle the engine handed back.
ValidationSession* SessionOf(void* handle) {
  auto* classHandle = static_cast<EngineClassHandle*>(handle);
  return classHandle ? static_cast<ValidationSession*>(classHandle->session) : nullptr;
}

// The error kind (1 point, 3 line, 4 polygon) of an engine error class.
LONG ErrorKindOfClass(int32_t engineKind) {
  return engineKind == GK_CLASS_POLYGON_ERRORS ? 4 : engineKind == GK_CLASS_LINE_ERRORS ? 3 : 1;
}

// The feature `objectId` of `featureClass` (null when there is none), fetched without recycling.
HRESULT FetchFeature(IGeometryClass* featureClass, LONG objectId, InterfacePtr<IFeatureRow>* feature) {
  VARIANT ids;
  VariantInit(&ids);
  HRESULT hr = TypedArray(VT_I4, &objectId, 1).ToVariant(&ids);
  InterfacePtr<IFeatureRowCursor> cursor;
  if (SUCCEEDED(hr)) hr = featureClass->GetFeatures(ids, VARIANT_FALSE, cursor.Reset());
  VariantClear(&ids);
  if (FAILED(hr)) return hr;
  hr = cursor->NextFeature(feature->Reset());
  if (hr != S_OK) *feature = nullptr;
  return FAILED(hr) ? hr : S_OK;
}

// The filter of an iterator over `featureClass` within `area`: the class's shape field, relation 1;
// a member class reads its shape, object-ID and subtype fields, an error table read for whole
// errors only the rule types the engine asks about again.
HRESULT BuildIteratorFilter(IGeometryClass* featureClass, IImportedGeometry* area, bool wholeErrors,
                            InterfacePtr<ISpatialRowFilter>* filter) {
  HRESULT hr = filter->CreateInstance(CLSID_SpatialFilter, nullptr, CLSCTX_INPROC_SERVER);
  BString shapeField, oidField;
  if (SUCCEEDED(hr)) hr = featureClass->ShapeFieldName(&shapeField);
  if (SUCCEEDED(hr)) hr = (*filter)->SetGeometryField(shapeField);
  if (SUCCEEDED(hr)) hr = (*filter)->SetSpatialRelation(1);
  if (SUCCEEDED(hr)) hr = (*filter)->SetGeometry(area);
  if (FAILED(hr)) return hr;
  InterfacePtr<ITopologyMemberSettings> settings;
  SHORT errorTable = 0;
  if (SUCCEEDED(settings.QueryFrom(featureClass))) (void)settings->InMemoryQueryOptionB(&errorTable);
  if (errorTable) {
    return wholeErrors ? (*filter)->SetWhereClause(
                             BString(u"((TopoRuleType = 7) OR (TopoRuleType = 16) OR (TopoRuleType = 43))"))
                       : S_OK;
  }
  if (FAILED(hr = featureClass->OIDFieldName(&oidField))) return hr;
  // The provider quotes each name of the list when it builds its statement.
  String subFields;
  InterfacePtr<IClassSubtypes> subtypes;
  BString subtypeField;
  if (SUCCEEDED(subtypes.QueryFrom(featureClass)) && subtypes->SubtypeFieldName(&subtypeField) == S_OK &&
      subtypeField.Length() > 0)
    subFields.Format(u"%s, %s, %s", static_cast<BSTR>(shapeField), static_cast<BSTR>(oidField),
                     static_cast<BSTR>(subtypeField));
  else
    subFields.Format(u"%s, %s", static_cast<BSTR>(shapeField), static_cast<BSTR>(oidField));
  return (*filter)->SetSubFields(BString(subFields.c_str()));
}

}  // namespace validation_callbacks_detail

// The callbacks, friends of the session.
struct ValidationCallbacks {
  static GK_Status GraphGetClasses(void* session, GK_ClassName*** out) {
    return GuardCallback([&]() -> GK_Status {
      auto* s = static_cast<ValidationSession*>(session);
      if (!s || !out) return {0, int32_t(E_POINTER)};
      const GK_Status cancelled = s->CancelCheck();
      if (cancelled.error) return cancelled;
      return s->MakeClassRecords(s->memberCount, out);
    });
  }

  static GK_Status AreaGetFeatureIterator(const uint8_t* area, int32_t areaSize, void* handle,
                                          GK_RETRIEVAL_TYPE retrieval, void** iterator) {
    return GuardCallback([&]() -> GK_Status {
      ValidationSession* s = validation_callbacks_detail::SessionOf(handle);
      if (!s || !iterator) return {0, int32_t(E_POINTER)};
      const GK_Status cancelled = s->CancelCheck();
      if (cancelled.error) return cancelled;
      auto* classHandle = static_cast<EngineClassHandle*>(handle);
      IGeometryClass* featureClass = classHandle->featureClass;
      InterfacePtr<IShapeBuffer> polygon;
      HRESULT hr = polygon.CreateInstance(CLSID_PolygonGeometry, nullptr, CLSCTX_INPROC_SERVER);
      if (SUCCEEDED(hr)) hr = polygon->Import(area, areaSize);
      InterfacePtr<IImportedGeometry> areaGeometry;
      if (SUCCEEDED(hr)) hr = areaGeometry.QueryFrom(polygon);
      const bool wholeErrors = retrieval == GK_RETRIEVE_WHOLE_ERRORS;
      InterfacePtr<ISpatialRowFilter> filter;
      if (SUCCEEDED(hr))
        hr = validation_callbacks_detail::BuildIteratorFilter(featureClass, areaGeometry.Get(), wholeErrors, &filter);
      // Error rows may be kept in the error caches: they are read without recycling.
      auto made = std::make_unique<ValidationFeatureIterator>();
      if (SUCCEEDED(hr))
        hr = featureClass->SearchFeatures(filter.Get(), classHandle->errorClass ? VARIANT_FALSE : VARIANT_TRUE,
                                          made->cursor.Reset());
      LONG classId = 0;
      if (SUCCEEDED(hr)) hr = featureClass->ObjectClassID(&classId);
      if (FAILED(hr)) return {0, int32_t(hr)};
      const int32_t number = s->ClassNumberOfClassId(classId);
      made->session = s;
      made->classId = classId;
      if (number > 0) {
        const SessionClassEntry& entry = s->entries[size_t(number - 1)];
        made->highestSubtype = entry.highestSubtype;
        made->hasZeroSubtype = entry.hasZeroSubtype;
        made->hasSubtypes = entry.hasSubtypes;
      }
      made->errorClass = classHandle->errorClass;
      made->wholeErrors = wholeErrors ? 1 : 0;
      *iterator = made.get();
      s->iterators.push_back(std::move(made));
      return {0, 0};
    });
  }

  // The next feature for the engine; rule-0 errors are kept back and marked in the error store.
  static HRESULT NextEngineFeature(ValidationFeatureIterator* it, InterfacePtr<IFeatureRow>* feature) {
    while (it->cursor) {
      HRESULT hr = it->cursor->NextFeature(feature->Reset());
      if (FAILED(hr)) return hr;
      if (hr != S_OK || !*feature) {
        *feature = nullptr;
        it->cursor = nullptr;
        return S_OK;
      }
      InterfacePtr<ITopologyErrorRow> error;
      LONG ruleType = -1, kind = 0, originClass = 0, originId = 0;
      if (!it->errorClass || FAILED(error.QueryFrom(*feature)) || FAILED(error->RuleType(&ruleType)) || ruleType != 0)
        return S_OK;
      if (FAILED(hr = error->ShapeType(&kind)) || FAILED(hr = error->OriginClassID(&originClass)) ||
          FAILED(hr = error->OriginOID(&originId)) ||
          FAILED(hr = it->session->errorStore->MarkFeature(kind, originClass, originId)))
        return hr;
    }
    *feature = nullptr;
    return S_OK;
  }

  // The rule position of a stored error's rule.
  static int32_t RulePositionOfError(ValidationSession* s, IUnknown* error) {
    InterfacePtr<ITopologyErrorRowEdit> edit;
    LONG ruleId = 0;
    if (FAILED(edit.QueryFrom(error)) || FAILED(edit->StoredRuleID(&ruleId))) return 0;
    return s->RulePositionOfRuleId(ruleId);
  }

  // What the error store learns of an error handed to the engine.
  static HRESULT NoteErrorHandedOut(ValidationFeatureIterator* it, IFeatureRow* feature) {
    InterfacePtr<ITopologyErrorRow> error;
    if (FAILED(error.QueryFrom(feature))) return S_OK;
    LONG kind = 0, oid = 0;
    HRESULT hr = error->ShapeType(&kind);
    if (SUCCEEDED(hr)) hr = feature->OID(&oid);
    if (SUCCEEDED(hr) && kind == 3)
      hr = it->session->errorStore->SetErrorTag(3, oid, RulePositionOfError(it->session, feature));
    if (SUCCEEDED(hr) && it->wholeErrors) hr = it->session->errorStore->AddAreaError(kind, error.Get());
    return hr;
  }

  static GK_Status GetNextFeature(void* iterator, GK_Feature** out) {
    return GuardCallback([&]() -> GK_Status {
      auto* it = static_cast<ValidationFeatureIterator*>(iterator);
      if (!it || !out) return {0, int32_t(E_POINTER)};
      *out = nullptr;
      ValidationSession* s = it->session;
      const GK_Status cancelled = s->CancelCheck();
      if (cancelled.error) return cancelled;
      InterfacePtr<IFeatureRow> feature;
      HRESULT hr = NextEngineFeature(it, &feature);
      if (FAILED(hr)) return {0, int32_t(hr)};
      if (!feature) return {0, 0};
      InterfacePtr<IImportedGeometry> shape;
      InterfacePtr<IVertexList> vertices;
      int32_t points = 0;
      if (SUCCEEDED(feature->Shape(shape.Reset())) && SUCCEEDED(vertices.QueryFrom(shape)) &&
          SUCCEEDED(vertices->PointCount(&points)) && points > 0)
        s->segmentCount += points - 1;
      if (!s->virtualMemoryMode && double(s->segmentCount) * double(s->bytesPerSegment) > s->memoryBudget)
        return {0, int32_t(kTopologyMemoryConsumed)};
      LONG code = 0;
      InterfacePtr<ISubtypedRow> subtyped;
      if (it->hasSubtypes) {
        if (FAILED(hr = subtyped.QueryFrom(feature)) || FAILED(hr = subtyped->GetSubtypeCode(&code)))
          return {0, int32_t(hr)};
        if (code == 0 && it->hasZeroSubtype) code = it->highestSubtype + 1;
      }
      auto* record = new GK_Feature{};
      if (FAILED(hr = MakeValidationFeature(record, feature.Get(), code, s->tolerance)) ||
          FAILED(hr = NoteErrorHandedOut(it, feature.Get()))) {
        FreeAdapterFeature(record);
        delete record;
        return {0, int32_t(hr)};
      }
      *out = record;
      return {0, 0};
    });
  }

  // The session (after its cancel check) and the geometry of a feature the engine hands back.
  static GK_Status TakeBackFeature(void* handle, const GK_Feature* feature, ValidationSession** session,
                                   InterfacePtr<IImportedGeometry>* geometry) {
    ValidationSession* s = validation_callbacks_detail::SessionOf(handle);
    if (!s || !feature) return {0, int32_t(E_POINTER)};
    const GK_Status cancelled = s->CancelCheck();
    if (cancelled.error) return cancelled;
    *session = s;
    return StatusOf(s->RestoreGeometry(*feature, geometry));
  }

  static GK_Status ClassAddFeature(void* handle, GK_Feature* feature) {
    return GuardCallback([&]() -> GK_Status {
      ValidationSession* s = nullptr;
      InterfacePtr<IImportedGeometry> geometry;
      const GK_Status taken = TakeBackFeature(handle, feature, &s, &geometry);
      if (taken.error) return taken;
      return StatusOf(s->errorStore->CommitPendingError(feature->object_id, geometry.Get()));
    });
  }

  static GK_Status ClassUpdateFeature(void* handle, GK_Feature* feature) {
    return GuardCallback([&]() -> GK_Status {
      ValidationSession* s = nullptr;
      InterfacePtr<IImportedGeometry> geometry;
      const GK_Status taken = TakeBackFeature(handle, feature, &s, &geometry);
      if (taken.error) return taken;
      IGeometryClass* featureClass = static_cast<EngineClassHandle*>(handle)->featureClass;
      LONG classId = 0;
      HRESULT hr = featureClass->ObjectClassID(&classId);
      if (FAILED(hr)) return {0, int32_t(hr)};
      if (s->batchClass && s->batchClassId != classId && FAILED(hr = s->FlushUpdatedFeatures()))
        return {0, int32_t(hr)};
      if (!s->batchClass || s->batchClassId != classId) {
        s->batchClass = InterfacePtr<IGeometryClass>(featureClass);
        s->batchClassId = classId;
      }
      s->batch[feature->object_id] = geometry;
      return {0, 0};
    });
  }

  // A rule-0 error marking a feature that the engine would delete, found or made with its shape.
  static HRESULT MarkCollapsedFeature(ValidationSession* s, IGeometryClass* featureClass, IFeatureRow* feature,
                                      LONG objectId) {
    LONG shapeType = 0, classId = 0;
    HRESULT hr = featureClass->ShapeType(&shapeType);
    if (SUCCEEDED(hr)) hr = featureClass->ObjectClassID(&classId);
    VARIANT_BOOL marked = VARIANT_FALSE;
    if (SUCCEEDED(hr)) hr = s->errorStore->IsFeatureMarked(shapeType, classId, objectId, &marked);
    if (FAILED(hr)) return hr;
    InterfacePtr<IImportedGeometry> shape;
    if (marked) {
      (void)s->errorStore->UnmarkFeature(shapeType, classId, objectId);
      InterfacePtr<ITopologyErrorRow> error;
      bool pointError = shapeType == 1;
      hr = s->errorStore->FindFeatureAreaError(0, shapeType, classId, objectId, error.Reset());
      if (FAILED(hr) && shapeType != 1) {
        pointError = true;
        hr = s->errorStore->FindFeatureAreaError(0, 1, classId, objectId, error.Reset());
      }
      if (FAILED(hr)) return hr;
      int32_t featureShapeType = 0;
      if (FAILED(hr = feature->ShapeCopy(shape.Reset())) || FAILED(hr = shape->GeometryType(&featureShapeType)))
        return hr;
      if (pointError && featureShapeType != kGeometryPoint) return S_OK;
      InterfacePtr<IDirectFeatureEdit> direct;
      if (FAILED(hr = direct.QueryFrom(error)) || FAILED(hr = direct->PutShape(shape.Get()))) return hr;
      return direct->Store();
    }
    if (FAILED(hr = feature->ShapeCopy(shape.Reset()))) return hr;
    LONG kind = shapeType;
    if (FAILED(hr = CollapseToPoint(shapeType, &shape, &kind))) return hr;
    LONG errorId = 0;
    if (FAILED(hr = s->errorStore->CreateError(0, 0, kind, classId, objectId, 0, 0, &errorId))) return hr;
    return s->errorStore->CommitPendingError(errorId, shape.Get());
  }

  // A line without length becomes its from point, a polygon without area its label point (kind 1).
  static HRESULT CollapseToPoint(LONG shapeType, InterfacePtr<IImportedGeometry>* shape, LONG* kind) {
    InterfacePtr<IPointCoords> point;
    HRESULT hr = S_OK;
    if (shapeType == kGeometryPolyline) {
      InterfacePtr<ICurveShape> curve;
      double length = -1.0;
      if (SUCCEEDED(curve.QueryFrom(*shape)) && SUCCEEDED(curve->Length(&length)) && length == 0.0)
        hr = curve->FromPoint(point.Reset());
    } else if (shapeType == kGeometryPolygon) {
      InterfacePtr<IAreaMeasure> surface;
      double area = -1.0;
      if (SUCCEEDED(surface.QueryFrom(*shape)) && SUCCEEDED(surface->Area(&area)) && area == 0.0)
        hr = surface->LabelPoint(point.Reset());
    }
    if (FAILED(hr) || !point) return hr;
    InterfacePtr<IImportedGeometry> replacement;
    if (FAILED(hr = replacement.QueryFrom(point))) return hr;
    *shape = replacement;
    *kind = 1;
    return S_OK;
  }

  static GK_Status ClassDeleteFeature(void* handle, int32_t objectId) {
    return GuardCallback([&]() -> GK_Status {
      ValidationSession* s = validation_callbacks_detail::SessionOf(handle);
      if (!s) return {0, int32_t(E_POINTER)};
      const GK_Status cancelled = s->CancelCheck();
      if (cancelled.error) return cancelled;
      IGeometryClass* featureClass = static_cast<EngineClassHandle*>(handle)->featureClass;
      if (objectId <= 0) return StatusOf(s->errorStore->DiscardPendingError(featureClass, objectId));
      InterfacePtr<IFeatureRow> feature;
      HRESULT hr = validation_callbacks_detail::FetchFeature(featureClass, objectId, &feature);
      if (FAILED(hr)) return {0, int32_t(hr)};
      if (!feature) return {0, 107};
      InterfacePtr<IDirectFeatureEdit> direct;
      if (SUCCEEDED(direct.QueryFrom(feature))) return StatusOf(direct->Delete());
      return StatusOf(MarkCollapsedFeature(s, featureClass, feature.Get(), objectId));
    });
  }

  // The object-class ID of class number `number` (0 stays 0). False for a number without a class.
  static bool ClassIdOfNumber(const ValidationSession* s, int32_t number, LONG* classId) {
    if (number == 0) {
      *classId = 0;
      return true;
    }
    if (number < 0 || size_t(number) > s->entries.size()) return false;
    *classId = s->entries[size_t(number - 1)].classId;
    return true;
  }

  static GK_Status ErrorFidGet(GK_Class* errorClass, int32_t originClass, int32_t originId, int32_t destinationClass,
                               int32_t destinationId, int32_t ruleInstance, int32_t* errorId, int32_t* errorIdAgain) {
    return GuardCallback([&]() -> GK_Status {
      ValidationSession* s = errorClass ? validation_callbacks_detail::SessionOf(errorClass->handle) : nullptr;
      if (!s || !errorId || !errorIdAgain) return {0, int32_t(E_POINTER)};
      const GK_Status cancelled = s->CancelCheck();
      if (cancelled.error) return cancelled;
      LONG originClassId = 0, destinationClassId = 0, ruleType = 0, ruleId = 0;
      if (!ClassIdOfNumber(s, originClass, &originClassId) ||
          !ClassIdOfNumber(s, destinationClass, &destinationClassId) || ruleInstance < 1 ||
          size_t(ruleInstance) > s->ruleIndexes.size())
        return {0, int32_t(E_INVALIDARG)};
      const auto& rule = s->rules[size_t(s->ruleIndexes[size_t(ruleInstance - 1)])];
      InterfacePtr<IValidationRule> validationRule;
      HRESULT hr = rule->TopologyRuleType(&ruleType);
      if (SUCCEEDED(hr)) hr = validationRule.QueryFrom(rule);
      if (SUCCEEDED(hr)) hr = validationRule->ID(&ruleId);
      const LONG kind = validation_callbacks_detail::ErrorKindOfClass(errorClass->name.kind);
      LONG made = 0;
      if (SUCCEEDED(hr))
        hr = s->errorStore->CreateError(ruleType, ruleId, kind, originClassId, originId, destinationClassId,
                                        destinationId, &made);
      if (SUCCEEDED(hr) && kind == 3) hr = s->errorStore->SetErrorTag(3, made, ruleInstance);
      if (FAILED(hr)) return {0, int32_t(hr)};
      *errorId = *errorIdAgain = made;
      return {0, 0};
    });
  }

  static GK_Status ErrorInfoGet(GK_Class* errorClass, int32_t errorId, int32_t /*unused*/, int32_t* rulePosition,
                                int32_t* originClass, int32_t* originId, int32_t* destinationClass,
                                int32_t* destinationId, int32_t* exception) {
    return GuardCallback([&]() -> GK_Status {
      ValidationSession* s = errorClass ? validation_callbacks_detail::SessionOf(errorClass->handle) : nullptr;
      if (!s || !rulePosition || !originClass || !originId || !destinationClass || !destinationId || !exception)
        return {0, int32_t(E_POINTER)};
      const GK_Status cancelled = s->CancelCheck();
      if (cancelled.error) return cancelled;
      LONG kind = 0;
      HRESULT hr = static_cast<EngineClassHandle*>(errorClass->handle)->featureClass->ShapeType(&kind);
      if (FAILED(hr)) return {0, int32_t(hr)};
      const int64_t bound = -2 * int64_t(std::max(s->rules.size(), s->entries.size()));
      LONG values[6] = {};  // rule type or tag, rule ID, origin class, origin, destination class, destination
      if (errorId > 0) {
        InterfacePtr<ITopologyErrorRow> error;
        VARIANT_BOOL isException = VARIANT_FALSE;
        if (FAILED(hr = s->errorStore->GetAreaErrorByID(kind, errorId, error.Reset())) ||
            FAILED(hr = error->OriginClassID(&values[2])) || FAILED(hr = error->OriginOID(&values[3])) ||
            FAILED(hr = error->DestinationClassID(&values[4])) || FAILED(hr = error->DestinationOID(&values[5])) ||
            FAILED(hr = error->IsException(&isException)))
          return {0, int32_t(hr)};
        *rulePosition = RulePositionOfError(s, error.Get());
        *exception = isException ? 1 : 0;
      } else if (errorId > bound) {
        LONG tag = 0;
        if (FAILED(hr = s->errorStore->GetErrorTag(kind, errorId, &tag))) return {0, int32_t(hr)};
        *rulePosition = tag;
        *originClass = -errorId;
        *originId = *destinationClass = *destinationId = *exception = 0;
        return {0, 0};
      } else {
        if (FAILED(hr = s->errorStore->GetPendingError(kind, errorId, &values[0], &values[1], &values[2], &values[3],
                                                       &values[4], &values[5])))
          return {0, int32_t(hr)};
        *rulePosition = s->RulePositionOfRuleId(values[1]);
        *exception = 0;
      }
      *originClass = s->ClassNumberOfClassId(values[2]);
      *originId = values[3];
      *destinationClass = s->ClassNumberOfClassId(values[4]);
      *destinationId = values[5];
      return {0, 0};
    });
  }

  static GK_Status ProcessStepsCompleted(void* session, int32_t done, int32_t total) {
    return GuardCallback([&]() -> GK_Status {
      auto* s = static_cast<ValidationSession*>(session);
      if (!s) return {0, int32_t(E_POINTER)};
      s->stepsDone = done;
      s->stepsTotal = total;
      const GK_Status cancelled = s->CancelCheck();
      if (cancelled.error) return cancelled;
      s->LogReservedMemoryChange(true);
      return {0, 0};
    });
  }

  static GK_Status DistressReport(GK_Status distress, void* session, int32_t /*features*/, int32_t /*cap*/) {
    auto* s = static_cast<ValidationSession*>(session);
    if (!s || !s->distressHandling) return {0, 0};
    const bool memory = distress.error == GK_DISTRESS_WORKING_SET || distress.error == GK_DISTRESS_MEMORY;
    if (!memory) return {0, int32_t(E_FAIL)};
    return s->virtualMemoryMode ? GK_Status{0, 0} : GK_Status{0, int32_t(kTopologyMemoryConsumed)};
  }
};

void ValidationSession::RegisterValidationCallbacks() noexcept {
  RegisterBaseCallbacks();
  GK_Engine_Register_CB_ErrorFid_Get(&ValidationCallbacks::ErrorFidGet);
  GK_Engine_Register_CB_Graph_Get_Classes(&ValidationCallbacks::GraphGetClasses);
  GK_Engine_Register_CB_Area_Get_Feature_Iterator(&ValidationCallbacks::AreaGetFeatureIterator);
  GK_Engine_Register_CB_Class_Add_Feature(&ValidationCallbacks::ClassAddFeature);
  GK_Engine_Register_CB_Class_Delete_Feature(&ValidationCallbacks::ClassDeleteFeature);
  GK_Engine_Register_CB_Class_Update_Feature(&ValidationCallbacks::ClassUpdateFeature);
  GK_Engine_Register_CB_Process_Steps_Completed(&ValidationCallbacks::ProcessStepsCompleted);
  GK_Engine_Register_CB_Get_Next_Feature(&ValidationCallbacks::GetNextFeature);
  GK_Engine_Register_CB_Distress_Report(&ValidationCallbacks::DistressReport);
  GK_Engine_Register_CB_ErrorInfo_Get(&ValidationCallbacks::ErrorInfoGet);
}
