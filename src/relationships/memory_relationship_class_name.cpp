/*
 * Keeps the definition of an in-memory relationship class as two class names and four texts beside
 * the base's name and settings, and turns it back into a live class on demand. Open resolves both
 * class names first and then passes the whole definition to the factory, which decides whether an
 * existing class fits. The setters store without checking, so a wrong or absent class name shows
 * only when Open runs. Saving and loading go through the same fields in the same order.
 */
#include "relationships/memory_relationship_class_name.h"

#include "com/class_ids.h"
#include "interfaces/classes.h"
#include "schema/persisted_classes.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/persistence.h"

namespace {

constexpr SHORT kMemoryRelationshipClassNameVersion = 1;

// The object `name` opens when it is an object class; null (S_FALSE) for no name or another object.
// S_OK; S_FALSE; the failure of the name's Open.
HRESULT OpenObjectClass(INameMoniker* name, InterfacePtr<IObjectClassSchema>* objectClass) {
  if (!name) return S_FALSE;
  // Holds the opened object just for the test; the class pointer gets its own reference from the
  // query, so it outlives this one.
  InterfacePtr<IUnknown> opened;
  const HRESULT hr = name->Open(opened.Reset());
  if (FAILED(hr)) return hr;
  return objectClass->QueryFrom(opened) == S_OK ? S_OK : S_FALSE;
}

// The class list limits which kinds of object the stream can bring to life here, whatever class it
// names. The former name is let go first, so a failed load leaves null and not the old name.
HRESULT LoadClassName(IStream* stream, InterfacePtr<INameMoniker>* name) {
  *name = nullptr;
  return LoadObject(reinterpret_cast<void**>(name->Reset()), IID_INameMoniker, stream, nullptr,
                    ObjectClassNameClasses());
}

}  // namespace

ComObjectBase* CreateMemoryRelationshipClassName(IUnknown* outer) {
  return CreateComObject<MemoryRelationshipClassName>(outer);
}

MemoryRelationshipClassName::MemoryRelationshipClassName(IUnknown* outer) noexcept
    : ComObjectOn(outer, kDatasetTypeRelationshipClass, kMemoryRelationshipClassNameVersion) {}

HRESULT MemoryRelationshipClassName::Open(IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  InterfacePtr<IObjectClassSchema> originClass, destinationClass;
  HRESULT hr = OpenObjectClass(originClassName_.Get(), &originClass);
  if (FAILED(hr)) return hr;
  const HRESULT destinationHr = OpenObjectClass(destinationClassName_.Get(), &destinationClass);
  if (FAILED(destinationHr)) return destinationHr;
  // Tested after both names were opened, so a failing destination outweighs an origin that is no
  // class: an origin never set (S_FALSE) with a destination whose Open fails answers that failure.
  if (hr == S_FALSE || destinationHr == S_FALSE) return S_FALSE;
  InterfacePtr<IMemoryRelationshipClassFactory> factory;
  if (FAILED(factory.CreateInstance(CLSID_MemoryRelationshipClassFactory, nullptr, CLSCTX_INPROC_SERVER)))
    return E_FAIL;
  InterfacePtr<IRelationshipClassAccess> relationshipClass;
  // The BString temporaries live until the end of this statement, so the factory can read their
  // texts throughout the call.
  hr = factory->OpenMemoryRelationshipClass(BString(DatasetName()), originClass.Get(), BString(originKey_),
                                            destinationClass.Get(), BString(destinationKey_),
                                            BString(forwardLabel_), BString(backwardLabel_), HeldCardinality(),
                                            relationshipClass.Reset());
  *object = relationshipClass.Detach();
  // The factory clears its out-pointer before anything else, so on a failure *object is null here
  // without a separate test.
  return hr;
}

HRESULT MemoryRelationshipClassName::GetClassID(CLSID* clsid) {
  return HandOutValue(CLSID_MemoryRelationshipClassName, clsid);
}

HRESULT MemoryRelationshipClassName::SetWorkspaceName(IWorkspaceName*) { return S_FALSE; }

HRESULT MemoryRelationshipClassName::FeatureDatasetName(IDatasetMoniker** name) {
  return HandOutValue<IDatasetMoniker*>(nullptr, name);
}

HRESULT MemoryRelationshipClassName::SetFeatureDatasetName(IDatasetMoniker*) { return S_FALSE; }

HRESULT MemoryRelationshipClassName::OriginClassName(INameMoniker** name) {
  return HandOutHeldName(originClassName_, name);
}

HRESULT MemoryRelationshipClassName::SetOriginClassName(INameMoniker* name) {
  // A null name is accepted and empties the field; Open then answers S_FALSE.
  originClassName_.Assign(name);
  return S_OK;
}

HRESULT MemoryRelationshipClassName::DestinationClassName(INameMoniker** name) {
  return HandOutHeldName(destinationClassName_, name);
}

HRESULT MemoryRelationshipClassName::SetDestinationClassName(INameMoniker* name) {
  destinationClassName_.Assign(name);
  return S_OK;
}

HRESULT MemoryRelationshipClassName::ForwardLabel(BSTR* label) { return HandOutText(forwardLabel_, label); }

HRESULT MemoryRelationshipClassName::SetForwardLabel(BSTR label) {
  return StoreNameText(forwardLabel_, label, IID_IMemoryRelationshipClassMoniker);
}

HRESULT MemoryRelationshipClassName::BackwardLabel(BSTR* label) { return HandOutText(backwardLabel_, label); }

HRESULT MemoryRelationshipClassName::SetBackwardLabel(BSTR label) {
  return StoreNameText(backwardLabel_, label, IID_IMemoryRelationshipClassMoniker);
}

HRESULT MemoryRelationshipClassName::OriginKey(BSTR* field) { return HandOutText(originKey_, field); }

HRESULT MemoryRelationshipClassName::SetOriginKey(BSTR field) {
  return StoreNameText(originKey_, field, IID_IMemoryRelationshipClassMoniker);
}

HRESULT MemoryRelationshipClassName::DestinationKey(BSTR* field) { return HandOutText(destinationKey_, field); }

HRESULT MemoryRelationshipClassName::SetDestinationKey(BSTR field) {
  return StoreNameText(destinationKey_, field, IID_IMemoryRelationshipClassMoniker);
}

HRESULT MemoryRelationshipClassName::SaveClassFields(IStream* stream) const {
  // Each step runs only while the ones before it succeeded. Nothing in the stream marks the
  // fields, so this order has to stay that of LoadClassFields, and a new field needs a new stream
  // version.
  HRESULT hr = SaveSettings(stream);
  if (SUCCEEDED(hr)) hr = SaveObject(originClassName_.Get(), stream, TRUE);
  if (SUCCEEDED(hr)) hr = SaveObject(destinationClassName_.Get(), stream, TRUE);
  for (const String* text : {&forwardLabel_, &backwardLabel_, &originKey_, &destinationKey_})
    if (SUCCEEDED(hr)) hr = text->Write(stream);
  return hr;
}

HRESULT MemoryRelationshipClassName::LoadClassFields(IStream* stream) {
  // A failure part-way keeps the fields already read and leaves those after the failing one with
  // their former values; nothing is rolled back.
  HRESULT hr = LoadSettings(stream);
  if (SUCCEEDED(hr)) hr = LoadClassName(stream, &originClassName_);
  if (SUCCEEDED(hr)) hr = LoadClassName(stream, &destinationClassName_);
  for (String* text : {&forwardLabel_, &backwardLabel_, &originKey_, &destinationKey_})
    if (SUCCEEDED(hr)) hr = text->Read(stream);
  return hr;
}

// Writes nothing and succeeds, so that saving can complete. LoadContainer has to match: a byte
// written here would have to be read there.
HRESULT MemoryRelationshipClassName::SaveContainer(IStream*) const { return S_OK; }

HRESULT MemoryRelationshipClassName::LoadContainer(IStream*, SHORT) { return S_OK; }
