// The topology's metadata synchronisation (its items under "Vorn/DataProperties/topoinfo") and the
// two operations of IOptionalDatasetExtension, handed on to the topology's own tables.
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/out_of_memory_guard.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/metadata.h"
#include "interfaces/rules.h"
#include "ole/error_info.h"
#include "topology/topology.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/string.h"
#include "wendle/variant.h"

namespace topology_metadata_detail {
namespace {

// Writes `value` (text; null for a null text) at `path` of the document: set, creating the element
// when it is missing, as a synchroniser's write.
HRESULT WriteItem(IMetadataElements* document, const String& path, const OLECHAR* value) {
  Variant text;
  text.vt = VT_BSTR;
  text.bstrVal = value ? SysAllocString(value) : nullptr;
  // Null for a non-null value means SysAllocString ran out of memory. The exception unwinds to the
  // GuardOutOfMemory call in SynchronizeMetadata, so a new caller of these helpers needs a similar
  // guard.
  if (value && !text.bstrVal) throw std::bad_alloc();
  return document->SetElement(BString(path), text, 0, 0, VARIANT_TRUE);
}

HRESULT WriteNumber(IMetadataElements* document, const String& path, const OLECHAR* format, LONG value) {
  String text;
  text.Format(format, value);
  return WriteItem(document, path, text.c_str());
}

}  // namespace
}  // namespace topology_metadata_detail

using namespace topology_metadata_detail;

// ---- IMetadataHolder op 3 ----

HRESULT Topology::SynchronizeMetadata(LONG action, LONG interval) {
  // The steps below write into this one document, and PutMetadata stores it only after all of them
  // have succeeded; a failure on the way returns without storing it.
  InterfacePtr<IPropertyCollection> document;
  HRESULT hr = GetMetadata(document.Reset());
  if (FAILED(hr)) return hr;
  auto elements = InterfacePtr<IMetadataElements>::ConstructQuery(document);
  if (!elements) return E_NOINTERFACE;
  InterfacePtr<ISyncItemWriter> writer;
  if (FAILED(writer.CreateInstance(CLSID_FGDCSynchronizationHelper, nullptr, CLSCTX_INPROC_SERVER)) || !writer)
    return E_FAIL;
  // BeginSync reports through this flag whether to go on. On anything but VARIANT_TRUE the method
  // leaves with S_FALSE, a success code, before the topology's items are written and without
  // PutMetadata.
  VARIANT_BOOL proceed = VARIANT_FALSE;
  if (FAILED(hr = writer->BeginSync(document.Get(), action, interval, &proceed))) return hr;
  if (proceed != VARIANT_TRUE) return S_FALSE;
  InterfacePtr<IMetadataSyncAgent> synchronizer;
  if (FAILED(hr = synchronizer.CreateInstance(CLSID_MetadataSynchronizer, nullptr, CLSCTX_INPROC_SERVER)) ||
      FAILED(hr = WriteDefaultDatasetMetadata(synchronizer.Get(), writer.Get(), document.Get())) ||
      FAILED(hr = WriteMemberClassItems(writer.Get(), document.Get())))
    return hr;
  // The topology's own item writers throw std::bad_alloc when text cannot be allocated; the guard
  // keeps that exception from crossing the COM method boundary.
  hr = GuardOutOfMemory(IID_IMetadataHolder, [&] { return WriteTopologyItems(elements.Get()); });
  if (FAILED(hr) || FAILED(hr = writer->WriteWorkspaceLocationItem(static_cast<IDataset*>(this), document.Get())) ||
      FAILED(hr = writer->EndSync(document.Get())))
    return hr;
  return PutMetadata(document.Get());
}

// The loop condition tests hr as well as the index, so a failed ClassCount skips the loop and a
// failed step ends it, with that code returned. Both items of a class carry its zero-based index.
HRESULT Topology::WriteMemberClassItems(ISyncItemWriter* writer, IPropertyCollection* document) {
  LONG count = 0;
  HRESULT hr = ClassCount(&count);
  for (LONG index = 0; SUCCEEDED(hr) && index < count; ++index) {
    InterfacePtr<IGeometryClass> member;
    if (SUCCEEDED(hr = ClassAt(index, member.Reset())) &&
        SUCCEEDED(hr = writer->WriteFeatureClassItem(member.Get(), index, document)))
      hr = writer->WriteEntityBriefItem(member.Get(), index, document);
  }
  return hr;
}

HRESULT Topology::WriteTopologyItems(IMetadataElements* document) {
  static constexpr const OLECHAR* kProps = u"Vorn/DataProperties/topoinfo/topoProps/";
  String tolerance;
  // Written with six decimals: a tolerance of 0.001 becomes "0.001000".
  tolerance.Format(u"%f", clusterTolerance);
  HRESULT hr;
  if (FAILED(hr = WriteItem(document, String(kProps) + u"topoName", NameInDatasetForm().c_str())) ||
      FAILED(hr = WriteItem(document, String(kProps) + u"clusterTol", tolerance.c_str())) ||
      FAILED(hr = WriteNumber(document, String(kProps) + u"maxErrors", u"%d", maxErrorCount)))
    return hr;
  // The loop below reads loadedRules directly, so the rules have to be loaded first.
  if (FAILED(hr = EnsureTopologyRulesLoaded())) return hr;
  LONG position = 0;
  for (const auto& rule : loadedRules) {
    // A null rule fails the whole synchronisation instead of being skipped, so topoRule positions
    // run 0, 1, 2 without holes.
    if (!rule) return E_FAIL;
    if (FAILED(hr = WriteRuleItems(document, position++, rule.Get()))) return hr;
  }
  return S_OK;
}

HRESULT Topology::WriteRuleItems(IMetadataElements* document, LONG position, ITopologyRuleDefinition* rule) {
  String prefix;
  prefix.Format(u"Vorn/DataProperties/topoinfo/topoRule[%d]/", position);
  auto validation = InterfacePtr<IValidationRule>::ConstructQuery(rule);
  if (!validation) return E_NOINTERFACE;
  BString ruleName, help;
  LONG id = -1, type = -1, origin = -1, destination = -1;
  HRESULT hr;
  // These values are read before the first write, so a getter failing here adds no items for this
  // rule.
  if (FAILED(hr = rule->Name(&ruleName)) || FAILED(hr = validation->ID(&id)) ||
      FAILED(hr = validation->HelpString(&help)) || FAILED(hr = rule->TopologyRuleType(&type)) ||
      FAILED(hr = rule->OriginClassID(&origin)) || FAILED(hr = rule->DestinationClassID(&destination)))
    return hr;
  if (FAILED(hr = WriteItem(document, prefix + u"topoRuleName", TextOf(ruleName).c_str())) ||
      FAILED(hr = WriteNumber(document, prefix + u"topoRuleID", u"%d", id)) ||
      FAILED(hr = WriteItem(document, prefix + u"rulehelp", help)) ||
      FAILED(hr = WriteNumber(document, prefix + u"topoRuleType", u"%d", type)))
    return hr;
  LONG subtype = -1;
  VARIANT_BOOL all = VARIANT_FALSE;
  if (FAILED(hr = rule->OriginSubtype(&subtype)) || FAILED(hr = rule->AllOriginSubtypes(&all)) ||
      FAILED(hr = WriteRuleEndItems(document, prefix + u"topoRuleOrigin/", u"allOriginSubtypes", origin, subtype, all)))
    return hr;
  // An id below 1 means the rule has no second class: with destination 0 or -1 only the
  // topoRuleOrigin items are written.
  if (destination < 1) return S_OK;
  if (FAILED(hr = rule->DestinationSubtype(&subtype)) || FAILED(hr = rule->AllDestinationSubtypes(&all))) return hr;
  return WriteRuleEndItems(document, prefix + u"topoRuleDest/", u"allDestSubtypes", destination, subtype, all);
}

HRESULT Topology::WriteRuleEndItems(IMetadataElements* document, const String& prefix, const OLECHAR* allName,
                                    LONG classId, LONG subtype, VARIANT_BOOL all) {
  InterfacePtr<IGeometryClass> member;
  BString className, subtypeName;
  HRESULT hr = ClassByID(classId, member.Reset());
  if (FAILED(hr)) return hr;
  auto named = InterfacePtr<IDataset>::ConstructQuery(member);
  auto subtypes = InterfacePtr<IClassSubtypes>::ConstructQuery(member);
  if (!named || !subtypes) return E_NOINTERFACE;
  if (FAILED(hr = named->Name(&className))) return hr;
  hr = subtypes->SubtypeName(subtype, &subtypeName);
  // Subtype -1 may have no name, so the class name stands in: for a class "Roads", stcode is -1
  // and stname "Roads". The same error for a subtype such as 7 is still returned. Clearing the
  // error object keeps a caller from finding a stale error after a success.
  if (hr == kSubtypeCodeNotFound && subtype == -1) {
    SetErrorInfo(0, nullptr);  // handled: a rule on every subtype names the class instead
    subtypeName = className;
  } else if (FAILED(hr)) {
    return hr;
  }
  if (FAILED(hr = WriteItem(document, prefix + u"fcname", TextOf(className).c_str())) ||
      FAILED(hr = WriteNumber(document, prefix + u"stcode", u"%d", subtype)) ||
      FAILED(hr = WriteItem(document, prefix + u"stname", TextOf(subtypeName).c_str())))
    return hr;
  // Only VARIANT_TRUE (-1) gives TRUE; another non-zero value such as 1 is written as FALSE.
  return WriteItem(document, prefix + allName, all == VARIANT_TRUE ? u"TRUE" : u"FALSE");
}

// ---- IOptionalDatasetExtension ----

HRESULT Topology::SetExtension(IUnknown* extension) {
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = DatasetWorkspace(workspace.Reset());
  if (FAILED(hr) || FAILED(hr = OpenTopologyTables()) || FAILED(hr = EnsureDirtyAreasConnected())) return hr;
  for (IGeometryClass* table : tableClasses) {
    if (!table) return E_FAIL;
    VARIANT_BOOL deleted = VARIANT_FALSE;
    // Only a table that positively reports itself deleted is skipped. One without
    // IDeletableDataset, or whose IsDeleted fails, is treated as present.
    auto deletable = InterfacePtr<IDeletableDataset>::ConstructQuery(table);
    if (deletable && SUCCEEDED(deletable->IsDeleted(&deleted)) && deleted == VARIANT_TRUE) continue;
    auto optional = InterfacePtr<IOptionalDatasetExtension>::ConstructQuery(table);
    // Tables without the interface are passed over. A failure stops the walk, and tables already
    // handled keep the new extension.
    if (optional && FAILED(hr = optional->SetExtension(extension))) return hr;
  }
  return S_OK;
}

HRESULT Topology::Extension(IUnknown** extension) {
  if (!extension) return E_POINTER;
  *extension = nullptr;
  const HRESULT hr = EnsureDirtyAreasConnected();
  if (FAILED(hr)) return hr;
  // Asks the first table only, since SetExtension hands one extension to the tables alike. S_FALSE
  // with a null result means that table does not support the interface.
  auto optional = InterfacePtr<IOptionalDatasetExtension>::ConstructQuery(tableClasses[0]);
  return optional ? optional->Extension(extension) : S_FALSE;
}
