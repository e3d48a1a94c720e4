// FeatureDatasetBase: the dataset-level settings: the metadata document and the workspace's say on
// the dataset, the change of its spatial reference (member feature classes following, each keeping
// its own precision), the check of the members' spatial references, the schema locks of the whole
// dataset, and the detached description of the dataset both ways.
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "datasets/copy_coordinate_precision.h"
#include "datasets/feature_dataset_base.h"
#include "datasets/feature_dataset_info.h"
#include "datasets/metadata_sync_pass.h"
#include "datasets/schema_lock_info_enum.h"
#include "interfaces/metadata.h"
#include "interfaces/relationships.h"
#include "interfaces/workspace_services.h"
#include "wendle/bstring.h"
#include "wendle/duplicable_helpers.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"

// A member feature class changed by ChangeMemberSpatialReferences, with the reference it held.
struct FeatureDatasetBase::ChangedMember {
  // Held as its own counted reference, so the undo can still reach the class after the walk has
  // moved on.
  InterfacePtr<IClassMaintenance> featureClass;
  // Null when the class handed out no reference of its own; the undo then assigns null again.
  InterfacePtr<ISpatialReference> former;
};

namespace {

// The interface I of the workspace `dataset` hands out: E_FAIL when it hands out none; S_OK with
// `found` empty when the workspace does not answer I.
template <class I>
HRESULT WorkspaceService(IDataset* dataset, InterfacePtr<I>& found) noexcept {
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(dataset->Workspace(workspace.Reset())) || !workspace) return E_FAIL;
  found = InterfacePtr<I>::ConstructQuery(workspace);
  return S_OK;
}

// `ask(type, name)` with the feature-dataset type code and the dataset's qualified name.
template <class Ask>
HRESULT AskAboutDataset(const String& name, const IID& failingInterface, Ask&& ask) noexcept {
  // The BString copy of the name is made inside the guard, because this function is noexcept and
  // running out of memory has to come back as a failure code. The copy lives until `ask` returns.
  return GuardOutOfMemory(failingInterface, [&] { return ask(kDatasetTypeFeatureDataset, BString(name)); });
}

// The geometry definition of `featureClass`'s shape field.
HRESULT ShapeDefinitionOf(IGeometryClass* featureClass, InterfacePtr<IGeometryDefinition>& definition) {
  BString shapeField;
  LONG index = -1;
  InterfacePtr<IFieldList> fields;
  InterfacePtr<IFieldDefinition> field;
  HRESULT hr = featureClass->ShapeFieldName(&shapeField);
  if (SUCCEEDED(hr)) hr = featureClass->FindField(shapeField, &index);
  if (SUCCEEDED(hr)) hr = featureClass->Fields(fields.Reset());
  // The lookups can succeed and still leave the index at -1 or the field list null. Both are
  // turned into E_FAIL here, before the index reaches FieldAt.
  if (SUCCEEDED(hr) && (index < 0 || !fields)) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = fields->FieldAt(index, field.Reset());
  if (SUCCEEDED(hr) && !field) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = field->GeometryDefinition(definition.Reset());
  // A success without a definition counts as a failure, so callers may use `definition` unchecked
  // after any success.
  return SUCCEEDED(hr) && !definition ? E_FAIL : hr;
}

// Gives `target` the M (Z) origin and units of `source` where the field stores no M (Z) values and
// the source has that precision.
void GiveUnstoredPrecision(ISpatialReferencePrecision* source, ISpatialReferencePrecision* target,
                           VARIANT_BOOL storesM, VARIANT_BOOL storesZ) noexcept {
  VARIANT_BOOL has = VARIANT_FALSE;
  double origin = 0, units = 1;
  if (!storesM && SUCCEEDED(source->HasMPrecision(&has)) && has &&
      SUCCEEDED(source->MOriginAndUnits(&origin, &units)))
    target->SetMOriginAndUnits(origin, units);
  // Cleared so that the Z test starts from "no" and not from the answer given for M.
  has = VARIANT_FALSE;
  if (!storesZ && SUCCEEDED(source->HasZPrecision(&has)) && has &&
      SUCCEEDED(source->ZOriginAndUnits(&origin, &units)))
    target->SetZOriginAndUnits(origin, units);
}

// The text a metadata document's NativeForm takes: the name object's, else empty.
BString NativeFormOf(IDatasetNameQuery* query) {
  InterfacePtr<IUnknown> nameObject;
  BString text;
  // A failed query is not passed on: the text stays empty, and WriteDatasetItems then writes an
  // empty NativeForm.
  if (FAILED(query->DatasetNameObject(nameObject.Reset()))) return text;
  if (auto info = InterfacePtr<IDatasetQueryInfo>::ConstructQuery(nameObject)) info->NativeForm(&text);
  return text;
}

// The dataset's own items, through every synchroniser; their answers are not examined.
void WriteDatasetItems(FeatureDatasetBase& dataset, IMetadataSyncAgent* synchronizer, IMetadataElements* document) {
  BString name;
  dataset.Name(&name);
  const BString nativeForm = NativeFormOf(&dataset);
  // A null BString is replaced by an empty literal, so the item is written as empty text even when
  // the name could not be read.
  synchronizer->SynchronizeItem(document, BString(u"DatasetName"), Variant(name ? name : u""));
  synchronizer->SynchronizeItem(document, BString(u"GeoForm"), Variant(u"vector digital data"));
  synchronizer->SynchronizeItem(document, BString(u"NativeForm"), Variant(nativeForm ? nativeForm : u""));
}

// The feature-class item and entity brief of each member class (IClassContainer order, from 0),
// then the brief of each relationship class, numbered on. The first failure is answered.
HRESULT WriteMemberItems(FeatureDatasetBase& dataset, ISyncItemWriter* writer, IPropertyCollection* document) {
  LONG count = 0;
  HRESULT hr = dataset.ClassCount(&count);
  // The loop condition tests `hr` first, so a failed ClassCount or a failed member ends the walk
  // and that failure is what the function answers.
  for (LONG index = 0; SUCCEEDED(hr) && index < count; ++index) {
    InterfacePtr<IGeometryClass> member;
    hr = dataset.ClassAt(index, member.Reset());
    if (SUCCEEDED(hr)) hr = writer->WriteFeatureClassItem(member.Get(), index, document);
    if (SUCCEEDED(hr)) hr = writer->WriteEntityBriefItem(member.Get(), index, document);
  }
  InterfacePtr<IRelationshipClassEnumerator> relationshipClasses;
  if (SUCCEEDED(hr)) hr = dataset.GetRelationshipClasses(relationshipClasses.Reset());
  // A dataset that hands out no enumerator has no relationship briefs to write, and the success so
  // far is the answer.
  if (FAILED(hr) || !relationshipClasses) return hr;
  InterfacePtr<IRelationshipClassAccess> relationshipClass;
  // Numbering goes on where the classes stopped: with three classes at 0, 1 and 2, the first
  // relationship class gets 3. Any answer but S_OK from Next ends the loop without being reported.
  for (LONG index = count; relationshipClasses->Next(relationshipClass.Reset()) == S_OK && relationshipClass; ++index) {
    hr = writer->WriteRelationshipBriefItem(relationshipClass.Get(), index, document);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace

// The bound is the object list, while most callers count over classNames_, so an index that has a
// name but no object slot yields null instead of reading past the end. The pointer is borrowed
// from classObjects_; no reference is added for the caller.
IObjectClassSchema* FeatureDatasetBase::ClassObjectAt(LONG index) const noexcept {
  return index >= 0 && index < classObjects_.count ? classObjects_[index] : nullptr;
}

// ---- IMetadataHolder, IDatasetCopyCheck, IDatasetNameQuery: the workspace's answers ----

HRESULT FeatureDatasetBase::GetMetadata(IPropertyCollection** document) {
  if (!document) return E_POINTER;
  *document = nullptr;
  InterfacePtr<IWorkspaceMetadataStore> store;
  if (FAILED(WorkspaceService(this, store))) return E_FAIL;
  // A workspace without a metadata store is not an error for reading: the caller gets S_OK and a
  // null document, so success alone does not mean there is a document.
  if (!store) return S_OK;
  return AskAboutDataset(name_, IID_IMetadataHolder,
                         [&](LONG type, BSTR name) { return store->GetMetadata(type, name, document); });
}

HRESULT FeatureDatasetBase::PutMetadata(IPropertyCollection* document) {
  if (!document) return E_POINTER;
  InterfacePtr<IWorkspaceMetadataStore> store;
  if (FAILED(WorkspaceService(this, store))) return E_FAIL;
  // Unlike reading, writing without a store is refused, since answering success would hide that
  // the document went nowhere.
  if (!store) return E_NOINTERFACE;
  return AskAboutDataset(name_, IID_IMetadataHolder,
                         [&](LONG type, BSTR name) { return store->PutMetadata(type, name, document); });
}

HRESULT FeatureDatasetBase::SynchronizeMetadata(LONG action, LONG interval) {
  MetadataSyncPass pass;
  HRESULT hr = BeginMetadataSyncPass(this, action, interval, pass);
  // Any answer but S_OK stops here, success codes such as S_FALSE included, so a caller can see a
  // success although nothing was written.
  if (hr != S_OK) return hr;
  IPropertyCollection* document = pass.document.Get();
  // The guard is needed because the item names and values are built as BStrings and Variants,
  // which allocate. The items' own answers are dropped, so only running out of memory can make
  // this step fail.
  hr = GuardOutOfMemory(IID_IMetadataHolder, [&] {
    WriteDatasetItems(*this, pass.synchronizer.Get(), pass.elements.Get());
    return S_OK;
  });
  if (SUCCEEDED(hr)) hr = pass.writer->WriteGeometryItems(static_cast<ISpatialExtentSource*>(this), document);
  if (SUCCEEDED(hr)) hr = WriteMemberItems(*this, pass.writer.Get(), document);
  if (SUCCEEDED(hr)) hr = pass.writer->WriteWorkspaceLocationItem(static_cast<IFeatureDataset*>(this), document);
  // The sync is ended before the document is stored. A failure in any earlier step skips both this
  // and PutMetadata, so a partly written document is never handed to the store from here.
  if (SUCCEEDED(hr)) hr = pass.writer->EndSync(document);
  if (FAILED(hr)) return hr;
  return PutMetadata(document);
}

HRESULT FeatureDatasetBase::CanCopyDataset(VARIANT_BOOL* can) {
  if (!can) return E_POINTER;
  *can = VARIANT_TRUE;
  InterfacePtr<IWorkspaceDatasetCheck> check;
  if (FAILED(WorkspaceService(this, check))) return E_FAIL;
  // The answer was preset to VARIANT_TRUE, so a workspace that offers no check lets the dataset be
  // copied.
  if (!check) return S_OK;
  return AskAboutDataset(name_, IID_IDatasetCopyCheck, [&](LONG type, BSTR name) { return check->Check(type, name, can); });
}

HRESULT FeatureDatasetBase::DatasetNameObject(IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  InterfacePtr<IWorkspaceDatasetQuery> query;
  if (FAILED(WorkspaceService(this, query))) return E_FAIL;
  // Success with a null object means the workspace does not answer such queries.
  if (!query) return S_OK;
  return AskAboutDataset(name_, IID_IDatasetNameQuery,
                         [&](LONG type, BSTR name) { return query->Query(type, name, object); });
}

// ---- The spatial reference ----

HRESULT FeatureDatasetBase::ApplyExtentToSpatialReference(ISpatialReference* reference) {
  auto precision = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference);
  // A reference that does not expose its precision has nothing to set, which counts as success.
  if (!precision) return S_OK;
  InterfacePtr<IImportedShape> extent;
  WKSEnvelope bounds{};
  HRESULT hr = Extent(extent.Reset());
  if (SUCCEEDED(hr)) hr = extent->QueryWKSEnvelope(&bounds);
  if (FAILED(hr)) return hr;
  VARIANT_BOOL gridSet = VARIANT_TRUE;
  // The domain is derived from the extent only when the reference clearly says it has no XY
  // precision. One that is already set is kept, and if the question itself fails nothing is
  // changed. The answer of setting the domain is not examined.
  if (SUCCEEDED(precision->HasXYPrecision(&gridSet)) && !gridSet) precision->SetXYDomainFromExtent(bounds);
  return S_OK;
}

// Argument, owner and equality checks first; then the new reference with the dataset's precision is
// stored and given to the members in one transaction, and held only once that is committed. A
// failure aborts the transaction and gives the members changed so far their former references back.
HRESULT FeatureDatasetBase::ChangeDatasetSpatialReference(ISpatialReference* reference) {
  if (!reference) return E_POINTER;
  return GuardOutOfMemory(IID_ISpatialReferenceChange, [&] {
    if (!IsDatasetOwnedByConnectedUser()) return ReportError(kNotOwner, &IID_ISpatialReferenceChange, nullptr);
    // An equal reference ends here with success, before a transaction is opened or any member is
    // touched.
    if (spatialReference_ && ValuesEqual(spatialReference_.Get(), reference)) return S_OK;
    InterfacePtr<ISpatialReference> copy;
    // The work is done on a duplicate, because the next step writes the dataset's precision into
    // it and the caller's object must not change.
    HRESULT hr = DuplicateAs(reference, copy.Reset());
    if (SUCCEEDED(hr) && spatialReference_) hr = CopyCoordinatePrecision(copy.Get(), spatialReference_.Get());
    if (FAILED(hr)) return hr;
    std::vector<ChangedMember> changed;
    // Room is taken before the transaction starts, so that recording a member that has just been
    // changed does not have to allocate. A member changed but not recorded would be missed by the
    // undo.
    changed.reserve(size_t(classObjects_.count));
    bool started = false;
    LONG srid = -1;
    if (FAILED(hr = BeginDatasetTransaction(&started))) return hr;
    hr = StoreSpatialReference(copy.Get(), &srid);
    if (SUCCEEDED(hr)) hr = ChangeMemberSpatialReferences(copy.Get(), changed);
    // A failed commit takes the same way out as a failed change: abort, then restore the members.
    if (SUCCEEDED(hr)) hr = CommitDatasetTransaction(started);
    if (FAILED(hr)) {
      AbortDatasetTransaction(started);
      // The abort undoes what was stored, but the open member objects still hold the new reference
      // and have to be set back by hand.
      RestoreMemberSpatialReferences(changed);
      return hr;
    }
    // The dataset's own ID and reference are first touched here, together and after the commit,
    // which is why the failure path above has only members to restore.
    srid_ = srid;
    spatialReference_ = copy;
    return S_OK;
  });
}

// A class that keeps its own stored reference (ISpatialReferenceUpkeep) stores the change too, inside
// the dataset's transaction; any other is only told (IClassMaintenance).
HRESULT FeatureDatasetBase::ChangeMemberSpatialReferences(ISpatialReference* reference,
                                                          std::vector<ChangedMember>& changed) {
  for (LONG index = 0; index < classNames_.Count(); ++index) {
    OpenClassAt(index);  // an unopened member stays null and is passed over
    IObjectClassSchema* member = ClassObjectAt(index);
    // Members without IGeometryClass, such as plain tables, carry no spatial reference and are
    // left alone.
    if (IsDeletedDataset(member) || !InterfacePtr<IGeometryClass>::ConstructQuery(member)) continue;
    ChangedMember entry;
    InterfacePtr<ISpatialReference> own;
    InterfacePtr<ISpatialReference> copy;
    InterfacePtr<ISpatialExtentSource> source;
    HRESULT hr = entry.featureClass.QueryFrom(member);
    if (SUCCEEDED(hr)) hr = source.QueryFrom(member);
    if (SUCCEEDED(hr)) hr = source->SpatialReference(own.Reset());
    // Each member needs its own duplicate, because its precision is written into it next. With one
    // shared object, the precision of the last class would replace that of the classes before it.
    if (SUCCEEDED(hr)) hr = DuplicateAs(reference, copy.Reset());
    // A member that held no reference keeps the precision that came with `reference`, which is the
    // dataset's.
    if (SUCCEEDED(hr) && own) hr = CopyCoordinatePrecision(copy.Get(), own.Get());
    if (FAILED(hr)) return hr;
    entry.former = own;
    auto upkeep = InterfacePtr<ISpatialReferenceUpkeep>::ConstructQuery(member);
    hr = upkeep ? upkeep->AlterSpatialReference(copy.Get()) : entry.featureClass->AssignSpatialReference(copy.Get());
    if (FAILED(hr)) return hr;
    // Recorded only after the change succeeded. If members 0 and 1 are changed and member 2 fails,
    // `changed` holds 0 and 1, and the caller restores 1 and then 0.
    changed.push_back(std::move(entry));
  }
  return S_OK;
}

// Every entry is set back through AssignSpatialReference, also those changed through
// AlterSpatialReference, because their stored side is left to the aborted transaction. The answers
// are not looked at, so one refusal does not keep the rest from being restored.
void FeatureDatasetBase::RestoreMemberSpatialReferences(const std::vector<ChangedMember>& changed) noexcept {
  for (auto member = changed.rbegin(); member != changed.rend(); ++member)
    member->featureClass->AssignSpatialReference(member->former.Get());
}

// Compares a duplicate of the class's reference with `reference`, after levelling the M and Z
// precision that the field does not store. If a field without Z has Z units 1 and the dataset has
// 1000, the duplicate takes 1000 and the difference no longer counts. Whatever prevents the
// comparison, a missing shape definition for instance, is answered as no match.
bool FeatureDatasetBase::MemberSpatialReferenceMatches(IGeometryClass* featureClass,
                                                       ISpatialReference* reference) noexcept {
  // The function is noexcept, so an escaping bad_alloc would end the process; it is turned into
  // "no match" instead.
  try {
    InterfacePtr<IGeometryDefinition> definition;
    if (!featureClass || FAILED(ShapeDefinitionOf(featureClass, definition))) return false;
    InterfacePtr<ISpatialReference> own;
    definition->SpatialReference(own.Reset());  // E_POINTER, and nothing, when the field has none
    InterfacePtr<ISpatialReference> copy;
    // With no reference of its own the class leaves `copy` null, and the comparison below is made
    // against null.
    if (own && FAILED(DuplicateAs(own.Get(), copy.Reset()))) return false;
    auto source = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference);
    auto target = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(copy);
    VARIANT_BOOL storesM = VARIANT_FALSE, storesZ = VARIANT_FALSE;
    // If either side has no precision interface, or the field cannot tell what it stores, the
    // duplicate is compared unadjusted.
    if (source && target && SUCCEEDED(definition->HasM(&storesM)) && SUCCEEDED(definition->HasZ(&storesZ)))
      GiveUnstoredPrecision(source.Get(), target.Get(), storesM, storesZ);
    return ValuesEqual(reference, copy.Get());
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// ---- IDatasetMemberUpkeep ----

HRESULT FeatureDatasetBase::RenameMemberClassEntry(BSTR oldName, BSTR newName) {
  return GuardOutOfMemory(IID_IDatasetMemberUpkeep, [&] {
    const String old = TextOf(oldName);
    // Searches from the end and renames only the first match it meets, ignoring case. The entry is
    // replaced in place, so the object and ID at the same index still belong to it. S_FALSE means
    // that no entry had the old name.
    for (LONG index = classNames_.Count() - 1; index >= 0; --index) {
      if (classNames_[index].CompareNoCase(old.View()) != 0) continue;
      classNames_.SetAt(index, TextOf(newName));
      return S_OK;
    }
    return S_FALSE;
  });
}

HRESULT FeatureDatasetBase::CheckMemberSpatialReferences(BSTR* names, LONG* count) {
  if (!names || !count) return E_POINTER;
  *names = nullptr;
  *count = 0;
  InterfacePtr<ISpatialReference> reference;
  const HRESULT hr = SpatialReference(reference.Reset());
  if (FAILED(hr)) return hr;
  return GuardOutOfMemory(IID_IDatasetMemberUpkeep, [&] {
    String text;
    LONG found = 0;
    CollectMismatchedMembers(reference.Get(), text, found);
    const HRESULT handed = HandOutText(text, names);
    // The count is handed out only together with the text, so after a failure the caller sees null
    // and 0.
    if (SUCCEEDED(handed)) *count = found;
    return handed;
  });
}

// Opens each member by index and lists the feature classes whose reference does not match. Deleted
// members, members that could not be opened and those without a geometry interface are neither
// named nor counted.
void FeatureDatasetBase::CollectMismatchedMembers(ISpatialReference* reference, String& names, LONG& count) {
  for (LONG index = 0; index < classNames_.Count(); ++index) {
    OpenClassAt(index);
    IObjectClassSchema* member = ClassObjectAt(index);
    if (IsDeletedDataset(member)) continue;
    auto featureClass = InterfacePtr<IGeometryClass>::ConstructQuery(member);
    if (!featureClass || MemberSpatialReferenceMatches(featureClass.Get(), reference)) continue;
    BString name;
    // A member that gives no name is still counted and adds an empty entry to the list.
    if (auto dataset = InterfacePtr<IDataset>::ConstructQuery(member)) dataset->Name(&name);
    // The count is tested before it is raised, so the first name gets no separator: two mismatches
    // A and B give "A, B" and a count of 2.
    if (count++ > 0) names += u", ";
    names += TextOf(name);
  }
}

// ---- ISchemaLockControl and the dataset-wide locks ----

HRESULT FeatureDatasetBase::ChangeSchemaLock(LONG lockType) {
  return GuardOutOfMemory(IID_ISchemaLockControl, [&] {
    // Only raising to exclusive asks for ownership; any other lock type goes through for every
    // user.
    if (lockType == kSchemaLockExclusive && !IsDatasetOwnedByConnectedUser())
      return ReportError(kNotOwner, &IID_ISchemaLockControl, nullptr);
    return ChangeMemberSchemaLocks(lockType, true);
  });
}

// Walks the dataset's own name, if it holds a lock on it, and then the member names. `change` true
// converts locks already held, while false acquires them, as when the dataset is first filled from
// information. S_FALSE means there was nothing to lock with: a stand-alone dataset that uses
// system tables, or a workspace without the lock service.
HRESULT FeatureDatasetBase::ChangeMemberSchemaLocks(LONG lockType, bool change) {
  if (UsesSystemTables() && standAlone_) return S_FALSE;
  auto locks = InterfacePtr<IWorkspaceSchemaLocks>::ConstructQuery(workspace_);
  if (!locks) return S_FALSE;
  return GuardOutOfMemory(IID_ISchemaLockControl, [&] {
    // Everything the walk needs is made first, so that running out of memory cannot stop it halfway.
    std::vector<BString> names;
    names.reserve(size_t(classNames_.Count()) + 1);
    // The dataset's own name has to be first, because the failure handling below recognises it by
    // index 0.
    if (HoldsOwnNameLock()) names.emplace_back(name_);
    for (const String& member : classNames_) names.emplace_back(member);
    // Holds plain pointers into the strings of `names`, so `names` must not change while the walk
    // runs.
    std::vector<BSTR> raised;
    raised.reserve(names.size());
    auto listing = InterfacePtr<IClassSchemaLocks>::ConstructQuery(workspace_);
    for (size_t i = 0; i < names.size(); ++i) {
      const BString& name = names[i];
      // A name exclusive before the walk stays so when a later name stops it.
      const bool already =
          lockType == kSchemaLockExclusive && listing && IsExclusiveAlready(NameSchemaLock{listing.Get(), name});
      const HRESULT hr = change ? locks->ChangeSchemaLock(name, lockType) : locks->AcquireSchemaLock(name, lockType);
      if (SUCCEEDED(hr)) {
        if (!already) raised.push_back(name);
        continue;
      }
      InterfacePtr<IGeometryClass> member;
      const bool ownName = i == 0 && HoldsOwnNameLock();
      // A refused name is looked up again: if no class answers to it, the entry is stale and does
      // not stop the walk. The dataset's own name is never excused this way.
      if (!ownName && (FAILED(UnfilteredClassByName(name, member.Reset())) || !member))
        continue;  // no member's name any more
      // Only names this walk raised are lowered, latest first. With dataset D and members A and B,
      // where A was exclusive before and B is refused, D goes back to shared and A stays
      // exclusive. When the request was not for exclusive, names already handled keep their new
      // lock.
      if (lockType == kSchemaLockExclusive) {
        for (auto lowered = raised.rbegin(); lowered != raised.rend(); ++lowered)
          locks->ChangeSchemaLock(*lowered, kSchemaLockShared);
      }
      return hr;
    }
    return S_OK;
  });
}

HRESULT FeatureDatasetBase::CurrentSchemaLocks(IEnumSchemaLockInfo** locks) {
  if (!locks) return E_POINTER;
  *locks = nullptr;
  SchemaLockInfoEnumRef list = SchemaLockInfoEnum::Create();
  if (!list) return ReportError(E_OUTOFMEMORY, &IID_ISchemaLockControl, nullptr);
  // Gathers from the last member to the first, using the member objects as they stand; none is
  // opened here.
  for (LONG index = classNames_.Count() - 1; index >= 0; --index) {
    auto control = InterfacePtr<ISchemaLockControl>::ConstructQuery(ClassObjectAt(index));
    // One member that cannot report its locks refuses the whole listing, so the caller never gets
    // a list with a silent gap.
    if (!control) return ReportError(kOperationNotSupported, &IID_ISchemaLockControl, nullptr);
    InterfacePtr<IEnumSchemaLockInfo> own;
    // A member that fails to list its locks, or has none to give, adds nothing and does not stop
    // the gathering.
    if (control->CurrentSchemaLocks(own.Reset()) != S_OK || !own) continue;
    const HRESULT hr = list->AppendSchemaLockInfos(own.Get());
    if (FAILED(hr)) return hr;
  }
  return SchemaLockInfoEnum::HandOut(list, locks);
}

// ---- IDatasetInfoSource and the dataset filled from information ----

HRESULT FeatureDatasetBase::CreateDatasetInfo(IFeatureDatasetInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  InterfacePtr<IFeatureDatasetInfoSetup> setup;
  HRESULT hr = FeatureDatasetInfo::Create(setup.Reset());
  if (SUCCEEDED(hr)) hr = FillDatasetInfo(setup.Get());
  if (FAILED(hr)) return hr;
  // The query gives the caller a reference of its own, and `setup` releases its reference on
  // return. The object is handed out only once completely filled.
  return setup->QueryInterface(IID_IFeatureDatasetInfo, reinterpret_cast<void**>(info));
}

HRESULT FeatureDatasetBase::FillDatasetInfo(IFeatureDatasetInfoSetup* info) {
  return GuardOutOfMemory(IID_IDatasetInfoSource, [&] {
    HRESULT hr = info->SetDatasetID(datasetId_);
    if (SUCCEEDED(hr)) hr = info->SetSpatialReference(srid_, spatialReference_.Get());
    if (SUCCEEDED(hr)) hr = info->SetName(BString(name_));
    // A stand-alone dataset's class has no ID entry, so it is not listed.
    for (LONG index = 0; SUCCEEDED(hr) && index < classIds_.count && index < classNames_.Count(); ++index)
      hr = info->AddClass(classIds_[index], BString(classNames_[index]));
    // Bounded by the shorter of the two lists, so an ID without a name, or a name without an ID,
    // is left out.
    for (LONG index = 0; SUCCEEDED(hr) && index < networkIds_.count && index < networkNames_.Count(); ++index)
      hr = info->AddNetwork(networkIds_[index], BString(networkNames_[index]));
    // Reduces other success codes, such as an S_FALSE from the last call, to S_OK.
    return FAILED(hr) ? hr : S_OK;
  });
}

// Looks only among members already open and opens none itself. S_FALSE with a null snapshot covers
// an unknown name, an unopened class and a class that could not make a snapshot.
HRESULT FeatureDatasetBase::GetMemberClassSnapshot(BSTR className, IClassSnapshotRead** snapshot) {
  if (!snapshot) return E_POINTER;
  *snapshot = nullptr;
  return GuardOutOfMemory(IID_IDatasetInfoSource, [&] {
    const String wanted = TextOf(className);
    for (LONG index = 0; index < classNames_.Count(); ++index) {
      IObjectClassSchema* member = ClassObjectAt(index);
      if (!member || classNames_[index].CompareNoCase(wanted.View()) != 0) continue;
      auto source = InterfacePtr<IClassSnapshotSource>::ConstructQuery(member);
      InterfacePtr<IClassSnapshotRead> made;
      // The first open match settles the answer: its failure becomes S_FALSE and the search does
      // not go on.
      if (!source || FAILED(source->MakeSnapshot(made.Reset())) || !made) return S_FALSE;
      *snapshot = made.Detach();
      return S_OK;
    }
    return S_FALSE;
  });
}

// Works in two stages: everything is read from `info` into locals, and only then are the dataset's
// fields set. A failed read therefore leaves the dataset as it was.
HRESULT FeatureDatasetBase::InitializeFromDatasetInfo(IFeatureDatasetInfo* info) {
  if (!info) return E_POINTER;
  return GuardOutOfMemory(IID_IFeatureDataset, [&] {
    struct Member {
      LONG id;
      String name;
    };
    BString name;
    LONG id = -1, srid = -1, classCount = 0, networkCount = 0;
    InterfacePtr<ISpatialReference> given, reference;
    HRESULT hr = info->Name(&name);
    if (SUCCEEDED(hr)) hr = info->DatasetID(&id);
    if (SUCCEEDED(hr)) hr = info->SpatialReference(&srid, given.Reset());
    // Duplicated so that later changes to the information's reference do not reach the dataset.
    if (SUCCEEDED(hr) && given) hr = DuplicateAs(given.Get(), reference.Reset());
    if (SUCCEEDED(hr)) hr = info->ClassCount(&classCount);
    if (SUCCEEDED(hr)) hr = info->NetworkCount(&networkCount);
    // Negative counts are caught before the conversion to size_t, where -1 would become an
    // enormous vector size.
    if (SUCCEEDED(hr) && (classCount < 0 || networkCount < 0)) hr = E_FAIL;
    std::vector<Member> classes(size_t(SUCCEEDED(hr) ? classCount : 0));
    std::vector<Member> networks(size_t(SUCCEEDED(hr) ? networkCount : 0));
    for (size_t index = 0; SUCCEEDED(hr) && index < classes.size(); ++index) {
      BString text;
      hr = info->ClassAt(LONG(index), &classes[index].id, &text);
      classes[index].name = TextOf(text);
    }
    for (size_t index = 0; SUCCEEDED(hr) && index < networks.size(); ++index) {
      BString text;
      hr = info->NetworkAt(LONG(index), &networks[index].id, &text);
      networks[index].name = TextOf(text);
    }
    if (FAILED(hr)) return hr;
    name_ = TextOf(name);
    datasetId_ = id;
    srid_ = srid;
    spatialReference_ = nullptr;
    spatialReference_ = reference;
    // Each class adds one entry to all three lists, with a null object until it is opened, so that
    // one index means the same class in each. Entries are appended and nothing is cleared first,
    // so the indexes count from whatever the lists already held.
    for (const Member& member : classes) {
      classObjects_.Add(nullptr);
      classNames_.Add(member.name);
      classIds_.Add(member.id);
    }
    for (const Member& member : networks) {
      networkObjects_.Add(nullptr);
      networkNames_.Add(member.name);
      networkIds_.Add(member.id);
    }
    // Comes last because the walk takes its names from name_ and classNames_. A failed lock is
    // answered, but the fields stay filled.
    return ChangeMemberSchemaLocks(kSchemaLockShared, false);
  });
}

// ---- Tracking notices ----

HRESULT FeatureDatasetBase::NotifyDatasetRenamed(BSTR oldName, BSTR newName) {
  // An untracked dataset is not in the workspace's cache; S_OK lets AnnounceRename go on to the
  // workspace's event sink.
  if (!tracking_) return S_OK;
  auto catalog = InterfacePtr<IWorkspaceDatasetCatalog>::ConstructQuery(workspace_);
  if (!catalog) return E_NOINTERFACE;
  // The cache is keyed by name, so the old entry has to go before the object is added under the
  // new one. The answer of the removal is not looked at.
  catalog->RemoveCachedFeatureDataset(oldName);
  return catalog->AddCachedFeatureDataset(newName, static_cast<IFeatureDataset*>(this));
}

// Takes the dataset out of the workspace's cache. S_FALSE means it was not tracked, so there was
// no entry to remove.
HRESULT FeatureDatasetBase::NotifyDatasetDeleted(BSTR name) {
  if (!tracking_) return S_FALSE;
  auto catalog = InterfacePtr<IWorkspaceDatasetCatalog>::ConstructQuery(workspace_);
  return catalog ? catalog->RemoveCachedFeatureDataset(name) : E_NOINTERFACE;
}
