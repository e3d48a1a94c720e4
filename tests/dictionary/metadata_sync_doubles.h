// The doubles of one metadata synchronisation pass, made by class ID while SyncRegistrations lives,
// around real documents of the library (ItemsOf reads one back): SyncWriterDouble (FGDCSynchronizationHelper:
// notes each step in the script's log and answers as scripted) and SyncAgentDouble
// (MetadataSynchronizer: notes each item and writes it into the document). A test points `script`
// at its own SyncScript for its lifetime. The test's thread.
#pragma once

#include <string>
#include <vector>

#include "com/class_ids.h"
#include "com/object_base.h"
#include "dictionary/class_double_registration.h"
#include "interfaces/classes.h"
#include "interfaces/metadata.h"
#include "interfaces/properties.h"
#include "com/interface_ptr.h"
#include "ole/bstr.h"
#include "ole/safearray.h"
#include "ole/stream.h"
#include "system/text.h"
#include "wendle/variant.h"

namespace dictionary_test {

// What the synchronisation doubles did and do, shared by the doubles the class makes by class ID.
struct SyncScript {
  std::vector<std::string> log;
  bool proceed = true;
  std::string failingStep;  // the writer's step answering `failure`
  HRESULT failure = E_FAIL;
};
inline SyncScript* script = nullptr;

inline std::string Text(const VARIANT& value) {
  return value.vt == VT_BSTR && value.bstrVal ? Utf16ToUtf8(value.bstrVal) : std::string("<not text>");
}

// The texts of a VT_ARRAY|VT_VARIANT value joined by "|": "" for any other value.
inline std::string JoinedTexts(const VARIANT& value) {
  if (value.vt != (VT_ARRAY | VT_VARIANT)) return "";
  std::string texts;
  LONG upper = -1;
  SafeArrayGetUBound(value.parray, 1, &upper);
  for (LONG i = 0; i <= upper; ++i) {
    Variant item;
    SafeArrayGetElement(value.parray, &i, &item);
    texts += (i ? "|" : "") + Text(item);
  }
  return texts;
}

// The items of a real metadata document, "path=value;" for each element holding text in document
// order, the stamps below "Vorn" left out: "" for a new document. "<none>" without a document.
inline std::string ItemsOf(IPropertyCollection* document) {
  if (!document) return "<none>";
  VARIANT paths, values;
  VariantInit(&paths);
  VariantInit(&values);
  if (FAILED(document->GetAllProperties(&paths, &values))) return "<unreadable>";
  std::string items;
  if (paths.vt == (VT_ARRAY | VT_VARIANT) && values.vt == (VT_ARRAY | VT_VARIANT)) {
    LONG upper = -1;
    SafeArrayGetUBound(paths.parray, 1, &upper);
    for (LONG i = 0; i <= upper; ++i) {
      VARIANT path, value;
      VariantInit(&path);
      VariantInit(&value);
      SafeArrayGetElement(paths.parray, &i, &path);
      SafeArrayGetElement(values.parray, &i, &value);
      const std::string pathText = Text(path);
      if (pathText.rfind("Vorn/", 0) != 0) items += pathText + "=" + Text(value) + ";";
      VariantClear(&path);
      VariantClear(&value);
    }
  }
  VariantClear(&paths);
  VariantClear(&values);
  return items;
}

// Writes `text` at `path` of a real metadata document (an ordinary write). The write's answer.
inline HRESULT WriteItem(IPropertyCollection* document, const char16_t* path, const char16_t* text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(text);
  BSTR name = SysAllocString(path);
  const HRESULT hr = document->SetProperty(name, value);
  SysFreeString(name);
  VariantClear(&value);
  return hr;
}

// A new, empty metadata document of the library's class.
inline InterfacePtr<IPropertyCollection> NewMetadataDocument() {
  InterfacePtr<IPersistStreamInit> persist;
  persist.CreateInstance(CLSID_XmlPropertySet, nullptr, CLSCTX_INPROC_SERVER);
  if (!persist || FAILED(persist->InitNew())) return {};
  return InterfacePtr<IPropertyCollection>::ConstructQuery(persist);
}

// FGDCSynchronizationHelper: notes each step in the script's log and answers as scripted.
class SyncWriterDouble final : public ComObject<ISyncItemWriter> {
 public:
  SyncWriterDouble() : ComObjectOn(nullptr) {}
  HRESULT BeginSync(IPropertyCollection*, LONG mode, LONG interval, VARIANT_BOOL* proceed) override {
    *proceed = script->proceed ? VARIANT_TRUE : VARIANT_FALSE;
    return Note("begin " + std::to_string(mode) + " " + std::to_string(interval));
  }
  HRESULT EndSync(IPropertyCollection*) override { return Note("end"); }
  HRESULT WriteEnvironmentItems(IPropertyCollection*) override { return Note("environment"); }
  HRESULT WriteGeometryItems(ISpatialExtentSource* dataset, IPropertyCollection*) override {
    return Note(dataset ? "geometry" : "geometry of null");
  }
  HRESULT WriteFeatureClassItem(IUnknown*, LONG index, IPropertyCollection*) override {
    return Note("feature class " + std::to_string(index));
  }
  HRESULT WriteEntityItem(IUnknown*, LONG index, IPropertyCollection*) override {
    return Note("entity " + std::to_string(index));
  }
  HRESULT WriteRelationshipItem(IUnknown*, LONG, IPropertyCollection*) override { return Note("relationship"); }
  HRESULT WriteFileLocationItems(BSTR, LONG, IPropertyCollection*) override { return Note("file location"); }
  HRESULT WriteWorkspaceLocationItem(IDataset*, IPropertyCollection*) override { return Note("workspace location"); }
  HRESULT WriteEntityBriefItem(IUnknown*, LONG, IPropertyCollection*) override { return Note("entity brief"); }
  HRESULT WriteRelationshipBriefItem(IUnknown*, LONG index, IPropertyCollection*) override {
    return Note("relationship brief " + std::to_string(index));
  }

 private:
  static HRESULT Note(const std::string& step) {
    script->log.push_back(step);
    return step == script->failingStep ? script->failure : S_OK;
  }
};

// MetadataSynchronizer: notes each item and writes it into the document.
class SyncAgentDouble final : public ComObject<IMetadataSyncAgent> {
 public:
  SyncAgentDouble() : ComObjectOn(nullptr) {}
  HRESULT GetName(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetClassIdentifier(IUID**) override { return E_NOTIMPL; }
  HRESULT SynchronizeItem(IMetadataElements* document, BSTR item, VARIANT value) override {
    script->log.push_back(Utf16ToUtf8(item) + "=" + Text(value));
    return document->SetElement(item, value, 0, 0, VARIANT_TRUE);
  }
};

// The two classes registered for a test's lifetime; documents are the library's own.
struct SyncRegistrations {
  ClassDoubleRegistration<SyncWriterDouble> writer{CLSID_FGDCSynchronizationHelper};
  ClassDoubleRegistration<SyncAgentDouble> agent{CLSID_MetadataSynchronizer};
};

}  // namespace dictionary_test
