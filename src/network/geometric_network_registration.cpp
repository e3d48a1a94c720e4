// The registration of feature classes with GeometricNetwork: the checks, the logical network's
// records of the class and its network fields, the fields' domains, the orphan junction class at the
// first registration, the class's link and its GeomNetworkID; and the undo of a failed registration.
//
// AddNetworkClass checks a class before it changes anything (Z like the other members, not named
// like the orphan junction class, points for simple junctions and polylines for edges, and at the
// first registration no table of the orphan junction class's name), then registers it with the
// logical network with its enabled and ancillary-role fields (each schema batch finished on every
// exit), binds those fields to their domains, makes the orphan junction class at the first
// registration (in the network's feature dataset, with the smallest grid size of the dataset's
// classes, 1000 when none), links the class and writes its GeomNetworkID (names qualified and
// delimited by the provider). A failed registration unlinks the class and takes it out of the
// logical network and out of the member list, and leaves the network's Z as it was; domains and
// field records written stay. A member offered again is not counted twice, and a failure leaves it
// the member it was. An orphan junction class made by a failed first registration is taken out of
// the logical network and deleted again, so that a later attempt is not refused for its table. The
// provider keeps no grid sizes: a class read from the file has none, and SmallestGridSize passes it
// over. A registration in the caller's transaction is the caller's to keep or undo: once that
// transaction has ended, the member list is read again from the file before it is used.
#include <algorithm>
#include <vector>

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/kept_error_info.h"
#include "com/out_of_memory_guard.h"
#include "dictionary/dictionary_frame.h"
#include "geometry/geometry.h"
#include "interfaces/provider.h"
#include "interfaces/tables.h"
#include "logicalnet/logical_network.h"
#include "network/geometric_network.h"
#include "network/network_field_domain.h"
#include "ole/error_info.h"
#include "schema/sql_text.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace network_registration {
namespace {

constexpr LONG kSimpleJunction = 7, kSimpleEdge = 8, kComplexEdge = 10;

// Whether a class of `featureType` may have shapes of `geometryType`: simple junctions points, simple
// and complex edges polylines, any other type anything.
bool ShapeFitsFeatureType(LONG featureType, LONG geometryType) {
  if (featureType == kSimpleJunction) return geometryType == kGeometryPoint;
  if (featureType == kSimpleEdge || featureType == kComplexEdge) return geometryType == kGeometryPolyline;
  return true;
}

// `name`, or `fallback` when it is null or empty.
BString NameOr(BSTR name, const OLECHAR* fallback) { return BString(SysStringLen(name) ? name : fallback); }

HRESULT ReportAgainstNetwork(HRESULT code) { return ReportError(code, &IID_IGeometricNetworkAccess, nullptr); }

}  // namespace
}  // namespace network_registration

HRESULT GeometricNetwork::AddNetworkClass(IGeometryClass* featureClass, BSTR enabledFieldName, LONG ancillaryRoleKind,
                                          BSTR ancillaryRoleFieldName) {
  if (!featureClass) return E_POINTER;
  return GuardOutOfMemory(IID_IGeometricNetworkAccess, [&]() -> HRESULT {
    HRESULT hr = FollowCallersTransactionEnd();
    if (FAILED(hr)) return hr;
    const LONG membersBefore = memberClassIds.count;
    const VARIANT_BOOL zKnownBefore = zKnown, hasZBefore = classesHaveZ;
    LONG classId = -1;
    const bool wasMember = SUCCEEDED(featureClass->ObjectClassID(&classId)) && IsMemberClassId(classId);
    hr = AddNetworkClassCore(featureClass, enabledFieldName, ancillaryRoleKind, ancillaryRoleFieldName);
    // The registration is the caller's to keep or undo with its transaction.
    if (SUCCEEDED(hr)) NoteRuleChangeInCallersTransaction();
    if (SUCCEEDED(hr)) return hr;
    // A class that did not join leaves the network's Z as it was: it must not decide what the
    // members to come may be.
    zKnown = zKnownBefore;
    classesHaveZ = hasZBefore;
    // A member offered again stays the member it was: the undo is for a class this call took in.
    if (wasMember) return hr;
    const HRESULT undone = UndoNetworkClass(featureClass, membersBefore);
    return FAILED(undone) ? undone : hr;
  });
}

HRESULT GeometricNetwork::AddNetworkClassCore(IGeometryClass* featureClass, BSTR enabledFieldName,
                                              LONG ancillaryRoleKind, BSTR ancillaryRoleFieldName) {
  InvalidateMoveTrace();
  HRESULT hr = CheckNetworkClass(featureClass);
  if (FAILED(hr) || FAILED(hr = VersionNewMemberClass(featureClass)) ||
      FAILED(hr = RegisterClassWithLogicalNetwork(featureClass, logicalNetwork.Get())))
    return hr;
  LONG classId = -1;
  if (FAILED(hr = featureClass->ObjectClassID(&classId))) return hr;
  const BString enabledField = network_registration::NameOr(enabledFieldName, u"Enabled");
  const BString roleField = network_registration::NameOr(ancillaryRoleFieldName, u"AncillaryRole");
  if (!IsMemberClassId(classId)) memberClassIds.Add(classId);
  if (FAILED(hr = RecordNetworkFields(classId, enabledField, ancillaryRoleKind, roleField)) ||
      FAILED(hr = ApplyNetworkFieldDomains(featureClass, enabledField, ancillaryRoleKind, roleField)))
    return hr;
  if (memberClassIds.count == 1 && FAILED(hr = JoinOrphanJunctionClass())) return hr;
  auto info = InterfacePtr<INetworkClassInfo>::ConstructQuery(featureClass);
  if (!info) return E_NOINTERFACE;
  if (FAILED(hr = info->SetGeometricNetwork(static_cast<IGeometricNetworkAccess*>(this)))) return hr;
  return SetClassGeomNetworkID(featureClass);
}

// Z agreement, the name, the shape, and at the first registration the orphan junction class's name:
// all before anything changes (but Z becoming known).
HRESULT GeometricNetwork::CheckNetworkClass(IGeometryClass* featureClass) {
  HRESULT hr = S_OK;
  if (!zKnown) {
    VARIANT_BOOL membersHaveZ = VARIANT_FALSE;
    if (FAILED(hr = ReadMemberZAwareness(&membersHaveZ))) return hr;
    if (hr == S_OK) {
      zKnown = VARIANT_TRUE;
      classesHaveZ = membersHaveZ ? VARIANT_TRUE : VARIANT_FALSE;
    }
  }
  auto maintenance = InterfacePtr<IClassMaintenance>::ConstructQuery(featureClass);
  if (!maintenance) return E_NOINTERFACE;
  VARIANT_BOOL hasZ = VARIANT_FALSE;
  if (FAILED(hr = maintenance->ShapeHasZ(&hasZ))) return hr;
  const VARIANT_BOOL classHasZ = hasZ ? VARIANT_TRUE : VARIANT_FALSE;
  if (!zKnown) {
    zKnown = VARIANT_TRUE;
    classesHaveZ = classHasZ;
  } else if (classesHaveZ != classHasZ) {
    return network_registration::ReportAgainstNetwork(kNetworkZAwarenessMismatch);
  }

  auto dataset = InterfacePtr<IDataset>::ConstructQuery(featureClass);
  if (!dataset) return E_NOINTERFACE;
  BString className;
  if (FAILED(hr = dataset->Name(&className))) return hr;
  if (TextOf(className).CompareNoCase(OrphanJunctionClassName().View()) == 0)
    return network_registration::ReportAgainstNetwork(kInvalidFeatureClassName);

  LONG featureType = 0, geometryType = 0;
  if (FAILED(hr = featureClass->FeatureType(&featureType)) || FAILED(hr = featureClass->ShapeType(&geometryType)))
    return hr;
  if (!network_registration::ShapeFitsFeatureType(featureType, geometryType))
    return network_registration::ReportAgainstNetwork(kNetworkClassGeometryTypeInvalid);

  if (memberClassIds.count != 0) return S_OK;
  VARIANT_BOOL exists = VARIANT_FALSE;
  if (FAILED(hr = OrphanJunctionTableExists(&exists))) return hr;
  return exists ? network_registration::ReportAgainstNetwork(kOrphanJunctionClassExists) : S_OK;
}

HRESULT GeometricNetwork::ReadMemberZAwareness(VARIANT_BOOL* hasZ) {
  *hasZ = VARIANT_FALSE;
  if (memberClassIds.count == 0) return S_FALSE;
  InterfacePtr<IGeometryClass> first;
  HRESULT hr = ClassAt(0, first.Reset());
  if (FAILED(hr)) return hr;
  auto maintenance = InterfacePtr<IClassMaintenance>::ConstructQuery(first);
  if (!maintenance) return E_NOINTERFACE;
  return FAILED(hr = maintenance->ShapeHasZ(hasZ)) ? hr : S_OK;
}

HRESULT GeometricNetwork::OrphanJunctionTableExists(VARIANT_BOOL* exists) {
  *exists = VARIANT_FALSE;
  InterfacePtr<IRowTable> table;
  const HRESULT hr = OpenSystemTable(BString(OrphanJunctionClassName()), table.Reset(), false);
  if (hr == kTableNotFound) {
    SetErrorInfo(0, nullptr);
    return S_OK;
  }
  if (FAILED(hr)) return hr;
  *exists = VARIANT_TRUE;
  return S_OK;
}

// The enabled field, and for a non-zero kind the ancillary role, recorded with the logical network
// in one schema batch, which is finished whatever happens inside it.
HRESULT GeometricNetwork::RecordNetworkFields(LONG classId, BSTR enabledFieldName, LONG ancillaryRoleKind,
                                              BSTR ancillaryRoleFieldName) {
  auto batch = InterfacePtr<ILogicalNetworkSchemaBatch>::ConstructQuery(logicalNetwork);
  auto schema = InterfacePtr<ILogicalNetworkSchemaEdit>::ConstructQuery(logicalNetwork);
  if (!batch || !schema) return E_NOINTERFACE;
  HRESULT hr = batch->Begin();
  if (FAILED(hr)) return hr;
  hr = schema->SetEnabledField(classId, enabledFieldName);
  if (SUCCEEDED(hr) && ancillaryRoleKind != 0)
    hr = schema->SetAncillaryRole(classId, ancillaryRoleKind, ancillaryRoleFieldName);
  const HRESULT ended = batch->End();
  return FAILED(hr) ? hr : FAILED(ended) ? ended : S_OK;
}

// The enabled field bound to "EnabledDomain"; for ancillary role kind 1 the ancillary-role field to
// "AncillaryRoleDomain". A missing field: 0x80040653.
HRESULT GeometricNetwork::ApplyNetworkFieldDomains(IGeometryClass* featureClass, BSTR enabledFieldName,
                                                   LONG ancillaryRoleKind, BSTR ancillaryRoleFieldName) {
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = DatasetWorkspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  const auto apply = [&](BSTR fieldName, NetworkFieldDomainKind kind) -> HRESULT {
    InterfacePtr<IFieldList> fields;
    LONG index = -1;
    HRESULT step = featureClass->Fields(fields.Reset());
    if (SUCCEEDED(step)) step = fields->FindField(fieldName, &index);
    if (FAILED(step) || index < 0) return network_registration::ReportAgainstNetwork(kFieldNotFound);
    InterfacePtr<IFieldDefinition> field;
    if (FAILED(step = fields->FieldAt(index, field.Reset()))) return step;
    return ApplyNetworkFieldDomain(workspace.Get(), featureClass, field.Get(), kind);
  };
  if (FAILED(hr = apply(enabledFieldName, NetworkFieldDomainKind::kEnabled))) return hr;
  if (ancillaryRoleKind != 1) return S_OK;
  return apply(ancillaryRoleFieldName, NetworkFieldDomainKind::kAncillaryRole);
}

// The orphan junction class made and made a member: linked, its ID appended and its GeomNetworkID
// written. A table of its name: 0x8004050C. When a step after its creation fails, the class goes
// again.
HRESULT GeometricNetwork::JoinOrphanJunctionClass() {
  auto dataset = InterfacePtr<IFeatureDataset>::ConstructQuery(ownerDataset);
  if (!dataset) return E_FAIL;
  InterfacePtr<IGeometryClass> junctions;
  HRESULT hr = CreateOrphanJunctionClass(dataset.Get(), classesHaveZ, junctions.Reset());
  if (hr == kTableExists) {
    SetErrorInfo(0, nullptr);
    return network_registration::ReportAgainstNetwork(kOrphanJunctionClassExists);
  }
  if (FAILED(hr)) return hr;
  LONG classId = -1;
  auto info = InterfacePtr<INetworkClassInfo>::ConstructQuery(junctions);
  if (!info) hr = E_NOINTERFACE;
  if (SUCCEEDED(hr)) hr = junctions->ObjectClassID(&classId);
  if (SUCCEEDED(hr)) hr = info->SetGeometricNetwork(static_cast<IGeometricNetworkAccess*>(this));
  if (SUCCEEDED(hr)) {
    memberClassIds.Add(classId);
    hr = SetClassGeomNetworkID(junctions.Get());
  }
  if (SUCCEEDED(hr)) return hr;
  KeptErrorInfo kept;
  if (info) info->SetGeometricNetwork(nullptr);
  if (memberClassIds.count > 0 && memberClassIds[memberClassIds.count - 1] == classId)
    memberClassIds.RemoveAt(1, memberClassIds.count - 1);
  DiscardOrphanJunctionClass(junctions.Get());
  return hr;
}

HRESULT GeometricNetwork::UndoNetworkClass(IGeometryClass* featureClass, LONG membersBefore) {
  KeptErrorInfo kept;
  if (auto info = InterfacePtr<INetworkClassInfo>::ConstructQuery(featureClass)) info->SetGeometricNetwork(nullptr);
  LONG classId = -1;
  if (FAILED(featureClass->ObjectClassID(&classId))) return S_OK;
  for (LONG at = memberClassIds.count - 1; at >= membersBefore; --at) {
    if (memberClassIds[at] != classId) continue;
    memberClassIds.RemoveAt(1, at);
    break;
  }
  return RemoveFromLogicalNetwork(classId);
}

HRESULT GeometricNetwork::RemoveFromLogicalNetwork(LONG classId) {
  auto batch = InterfacePtr<ILogicalNetworkSchemaBatch>::ConstructQuery(logicalNetwork);
  auto removal = InterfacePtr<ILogicalNetworkClassRemoval>::ConstructQuery(logicalNetwork);
  if (!batch || !removal) return E_NOINTERFACE;
  const HRESULT hr = batch->Begin();
  if (FAILED(hr)) return hr;
  removal->RemoveUserClass(classId);  // its answer does not matter: the class may not be registered
  return batch->End();
}

// "UPDATE <GDB_FeatureClasses> SET <GeomNetworkID> = <network ID> WHERE <ObjectClassID> = <class ID>",
// the names from the system-table constants, qualified and delimited by the provider.
HRESULT GeometricNetwork::SetClassGeomNetworkID(IUnknown* featureClass) {
  auto schema = InterfacePtr<IObjectClassSchema>::ConstructQuery(featureClass);
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(featureClass);
  if (!schema || !dataset) return E_NOINTERFACE;
  LONG classId = -1;
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = schema->ObjectClassID(&classId);
  if (SUCCEEDED(hr)) hr = dataset->Workspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  using FC = GDB_FeatureClasses;
  return ExecuteOnSystemTable(workspace.Get(), FC::kTable, [&](const QualifiedStatementNames& names) {
    String statement;
    statement.Format(u"UPDATE %s SET %s = %d WHERE %s = %d", names.Table(), names.Column(FC::GeomNetworkID), datasetId,
                     names.Column(FC::ObjectClassID), classId);
    return statement;
  });
}

bool GeometricNetwork::IsMemberClassId(LONG classId) const noexcept {
  for (LONG member : memberClassIds)
    if (member == classId) return true;
  return false;
}

String GeometricNetwork::OrphanJunctionClassName() const { return name + u"_Junctions"; }

// ---- the members after the caller's transaction ----

HRESULT GeometricNetwork::FollowCallersTransactionEnd() {
  if (!CallersTransactionEnded()) return S_OK;
  // The caller committed or aborted: the file says which, for the rules and for the members.
  return ReadStoredDefinition(false);
}

HRESULT GeometricNetwork::ReadStoredDefinition(bool wasDeleted) {
  ReleaseRuleLists();
  rulesLoaded = false;
  HRESULT hr = ReadMembersAgain();
  if (FAILED(hr) || !wasDeleted) return hr;
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(hr = DatasetWorkspace(workspace.Reset())) ||
      FAILED(hr = OpenLogicalNetwork(workspace.Get(), false, Variant(), nullptr, Variant())))
    return hr;
  for (const LONG classId : memberClassIds) {
    InterfacePtr<IGeometryClass> member;
    if (SUCCEEDED(ClassByID(classId, member.Reset())) && member && FAILED(hr = AttachNetworkClass(member.Get())))
      return hr;
  }
  SetErrorInfo(0, nullptr);
  return S_OK;
}

HRESULT GeometricNetwork::ReadMembersAgain() {
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = DatasetWorkspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  const std::vector<LONG> held(memberClassIds.begin(), memberClassIds.end());
  memberClassIds.Reset();
  if (FAILED(hr = LoadMemberClassIDs(workspace.Get()))) {
    memberClassIds.Reset();
    for (LONG id : held) memberClassIds.Add(id);
    return hr;
  }
  // Members that stay keep their order, members the file adds come after them; the classes that
  // left are unlinked.
  std::vector<LONG> stored(memberClassIds.begin(), memberClassIds.end());
  memberClassIds.Reset();
  for (LONG id : held) {
    if (std::find(stored.begin(), stored.end(), id) != stored.end()) memberClassIds.Add(id);
    else UnlinkFormerMember(id);
  }
  for (LONG id : stored)
    if (!IsMemberClassId(id)) memberClassIds.Add(id);
  // The Z of the members decides again at the next registration.
  zKnown = VARIANT_FALSE;
  return S_OK;
}

void GeometricNetwork::UnlinkFormerMember(LONG classId) noexcept {
  KeptErrorInfo kept;
  auto source = InterfacePtr<IClassContainer>::ConstructQuery(classSource);
  InterfacePtr<IGeometryClass> former;
  // A class whose table went with the transaction has nothing to unlink.
  if (!source || FAILED(source->ClassByID(classId, former.Reset())) || !former) return;
  if (auto info = InterfacePtr<INetworkClassInfo>::ConstructQuery(former)) info->SetGeometricNetwork(nullptr);
}
