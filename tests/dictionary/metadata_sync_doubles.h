// The doubles of one metadata synchronisation pass, made by class ID while SyncRegistrations lives:
// SyncDocument (XmlPropertySet: a document answering IXmlDocumentProperties whose saved form is the
// text of the elements written, "path=value;" each), SyncWriterDouble (FGDCSynchronizationHelper:
// notes each step in the script's log and answers as scripted) and SyncAgentDouble
// (MetadataSynchronizer: notes each item and writes it into the document). A test points `script`
// at its own SyncScript for its lifetime. The test's thread.
#pragma once

#include <string>
#include <vector>

#include "com/class_ids.h"
#include "com/object_base.h"
#include "dictionary/class_double_registration.h"
#include "dictionary/metadata_document_double.h"
#include "interfaces/classes.h"
#include "interfaces/metadata.h"
#include "interfaces/properties.h"
#include "ole/stream.h"
#include "system/text.h"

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

// A metadata document answering IXmlDocumentProperties: its saved form is the text of the elements
// written, "path=value;" each.
class SyncDocument final
    : public PropertyCollectionStubs<
          ComObject<IPersistStreamInit, Via<IPersist, IPersistStreamInit>, IPropertyCollection, IMetadataElements>> {
 public:
  std::string bytes;
  SyncDocument() : PropertyCollectionStubs(nullptr) {}
  static SyncDocument& Of(IPropertyCollection* document) { return *static_cast<SyncDocument*>(document); }

  HRESULT GetClassID(CLSID* classId) override { return *classId = CLSID_XmlPropertySet, S_OK; }
  HRESULT IsDirty() override { return S_OK; }
  HRESULT Load(IStream* stream) override {
    char chunk[64];
    ULONG read = 0;
    while (stream->Read(chunk, sizeof chunk, &read) == S_OK && read) bytes.append(chunk, read);
    return S_OK;
  }
  HRESULT Save(IStream* stream, BOOL) override { return stream->Write(bytes.data(), ULONG(bytes.size()), nullptr); }
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override { return size->QuadPart = bytes.size(), S_OK; }
  HRESULT InitNew() override { return bytes.clear(), S_OK; }

  HRESULT SetElement(BSTR path, VARIANT value, LONG, LONG, VARIANT_BOOL) override {
    bytes += Utf16ToUtf8(path) + "=" + Text(value) + ";";
    return S_OK;
  }
  HRESULT CountElements(BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT FindByAttribute(BSTR, BSTR, VARIANT_BOOL, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
  HRESULT DeleteElements(BSTR) override { return E_NOTIMPL; }
  HRESULT DeleteByAttribute(BSTR, BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT GetElementText(BSTR, BSTR*) override { return E_NOTIMPL; }
  HRESULT WriteToFile(BSTR, BSTR, VARIANT_BOOL, BSTR*) override { return E_NOTIMPL; }
  HRESULT WasCreatedNew(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT SetElementAttribute(BSTR, BSTR, VARIANT, LONG) override { return E_NOTIMPL; }
  HRESULT ExportPictures(BSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT StampNewDocument() override { return E_NOTIMPL; }

};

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

// The three classes registered for a test's lifetime.
struct SyncRegistrations {
  ClassDoubleRegistration<SyncDocument> document{CLSID_XmlPropertySet};
  ClassDoubleRegistration<SyncWriterDouble> writer{CLSID_FGDCSynchronizationHelper};
  ClassDoubleRegistration<SyncAgentDouble> agent{CLSID_MetadataSynchronizer};
};

}  // namespace dictionary_test
