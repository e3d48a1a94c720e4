/*
 * Keeps a description of an object class or feature class in memory: its IDs, names, special
 * fields, field list, query definition and origin and destination names. The setup methods fill
 * one shared content_ and the read methods hand it out, with objects copied on the way in and
 * shared on the way out. CopyFrom pulls everything from another snapshot through that one's read
 * interface and this one's own setters, and Duplicate is a new snapshot filled by CopyFrom.
 * Whether a snapshot describes a feature class is fixed when it is made and decides which
 * interface it answers and which sources it accepts.
 */
#include "classes/object_class_snapshot.h"

#include <utility>

#include "classes/class_id_hand_out.h"
#include "com/method_bodies.h"
#include "dictionary/answer_out_of_memory.h"
#include "ole/hand_out.h"
#include "wendle/duplicable_helpers.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"

namespace {

// *out = `held` with a new reference (null when none). S_OK; E_POINTER.
template <class I>
HRESULT HandOutHeld(const InterfacePtr<I>& held, I** out) noexcept {
  if (!out) return E_POINTER;
  *out = held.Get();
  // The caller gets the held object itself, not a copy, so a change made through this pointer
  // shows in the snapshot.
  if (*out) (*out)->AddRef();
  return S_OK;
}

// *text = a copy of names[index]. E_POINTER; DISP_E_BADINDEX outside the list; *text null first.
HRESULT HandOutListItem(const std::vector<String>& names, LONG index, BSTR* text) noexcept {
  if (!text) return E_POINTER;
  *text = nullptr;
  // With three names, 0 to 2 are valid, while -1 and 3 are refused. The sign is tested first, so
  // the cast to size_t only ever sees a value from 0 up.
  if (index < 0 || size_t(index) >= names.size()) return DISP_E_BADINDEX;
  return HandOutText(names[size_t(index)], text);
}

// `held` becomes a new UID object holding the GUID of `given`: S_OK; S_FALSE for null; the failure
// of reading the GUID or of making the object. `held` is emptied first.
HRESULT StoreClassId(InterfacePtr<IUID>& held, IUID* given) noexcept {
  held.Release();
  if (!given) return S_FALSE;
  GUID guid{};
  // Only the GUID is carried over into a new object, so later changes to the given UID do not
  // reach the snapshot.
  const HRESULT hr = given->Guid(&guid);
  return FAILED(hr) ? hr : HandOutClassId(guid, held.Reset());
}

// `held` becomes a copy of `given` made through IDuplicable, or null when `given` has none or its
// copy does not answer I. S_OK; S_FALSE for null. `held` is emptied first.
template <class I>
HRESULT StoreCopy(InterfacePtr<I>& held, IUnknown* given) noexcept {
  held.Release();
  if (!given) return S_FALSE;
  // The answer of the copying is not passed on. After S_OK, whether held is null tells if a copy
  // was made.
  DuplicateAs(given, held.Reset());
  return S_OK;
}

// An index-and-name pair of `source` read through `read` and given to `setup` through `set`.
template <class Setup>
HRESULT CopyIndexedName(IClassSnapshotRead* source, HRESULT (IClassSnapshotRead::*read)(LONG*, BSTR*), Setup* setup,
                        HRESULT (Setup::*set)(LONG, BSTR)) {
  LONG index = -1;
  BString name;
  const HRESULT hr = (source->*read)(&index, &name);
  // The setter is called only with a pair that was read completely, and the BString frees the name
  // once the setter is done with it.
  return FAILED(hr) ? hr : (setup->*set)(index, name);
}

// A text of `source` read through `read` and given to `setup` through `set`.
HRESULT CopyText(IClassSnapshotRead* source, HRESULT (IClassSnapshotRead::*read)(BSTR*), IClassSnapshotSetup* setup,
                 HRESULT (IClassSnapshotSetup::*set)(BSTR)) {
  BString text;
  const HRESULT hr = (source->*read)(&text);
  return FAILED(hr) ? hr : (setup->*set)(text);
}

// A value of `source` read through `read` and given to `setup` through `set`.
template <class T, class Setup, class SetArgument>
HRESULT CopyValue(IClassSnapshotRead* source, HRESULT (IClassSnapshotRead::*read)(T*), Setup* setup,
                  HRESULT (Setup::*set)(SetArgument)) {
  T value{};
  const HRESULT hr = (source->*read)(&value);
  // A failed read leaves the target's value alone, since the setter is not called.
  return FAILED(hr) ? hr : (setup->*set)(value);
}

// The same for an object.
template <class I, class Setup, class SetArgument>
HRESULT CopyObject(IClassSnapshotRead* source, HRESULT (IClassSnapshotRead::*read)(I**), Setup* setup,
                   HRESULT (Setup::*set)(SetArgument*)) {
  InterfacePtr<I> object;
  const HRESULT hr = (source->*read)(object.Reset());
  // A source without the object gives null, for which StoreClassId and StoreCopy answer S_FALSE.
  // That is a success code, so a missing object does not stop the copying.
  return FAILED(hr) ? hr : (setup->*set)(object.Get());
}

// Every name of one list of `source` given to `setup` through `add`.
HRESULT CopyNames(IClassSnapshotRead* source, HRESULT (IClassSnapshotRead::*count)(LONG*),
                  HRESULT (IClassSnapshotRead::*at)(LONG, BSTR*), IClassSnapshotSetup* setup,
                  HRESULT (IClassSnapshotSetup::*add)(BSTR)) {
  // The names are appended, not replaced, so the target's list must be empty beforehand; CopyFrom
  // sees to that. The count is read once, so the source must not change during the loop.
  LONG names = 0;
  HRESULT hr = (source->*count)(&names);
  for (LONG i = 0; SUCCEEDED(hr) && i < names; ++i) {
    BString name;
    // Both the read and the add leave their answer in hr, and the loop's condition stops at the
    // first failure.
    if (SUCCEEDED(hr = (source->*at)(i, &name))) hr = (setup->*add)(name);
  }
  return hr;
}

// *index and *name from `field`; both out-pointers required.
template <class Field>
HRESULT HandOutIndexedName(const Field& field, LONG* index, BSTR* name) noexcept {
  // Both pointers are tested before either is written, so a null one leaves the other untouched.
  if (!index || !name) return E_POINTER;
  *index = field.index;
  return HandOutText(field.name, name);
}

// `target` becomes the text; E_OUTOFMEMORY leaves it.
HRESULT StoreText(String& target, BSTR text) noexcept {
  // The comma runs the assignment and then answers S_OK. The text is built before target is
  // assigned, which is why running out of memory there leaves the old one.
  return AnswerOutOfMemory([&] { return target = TextOf(text), S_OK; });
}

// The name is stored first because only that can fail; the index follows after success. A failed
// call therefore keeps the old pair and never mixes an old name with a new index.
template <class Field>
HRESULT StoreIndexedName(Field& field, LONG index, BSTR name) noexcept {
  const HRESULT hr = StoreText(field.name, name);
  if (SUCCEEDED(hr)) field.index = index;
  return hr;
}

HRESULT AppendText(std::vector<String>& names, BSTR text) noexcept {
  // A null name is a success that adds nothing, so a list can be shorter than the number of calls
  // made to fill it.
  if (!text) return S_OK;
  return AnswerOutOfMemory([&] { return names.push_back(TextOf(text)), S_OK; });
}

}  // namespace

// Makes an empty snapshot and gives its reference to the caller. The kind passed here cannot be
// changed later by any of the setters.
HRESULT ObjectClassSnapshot::Create(bool featureClass, IClassSnapshotSetup** snapshot) noexcept {
  if (!snapshot) return E_POINTER;
  *snapshot = NewComObject<ObjectClassSnapshot>(nullptr, featureClass);
  return *snapshot ? S_OK : E_OUTOFMEMORY;
}

bool ObjectClassSnapshot::InterfaceGateOpen(int gate) const noexcept {
  // A snapshot of a plain object class does not answer the feature class interface. CopyFrom
  // relies on this when it tells the two kinds of source apart by asking for that interface.
  return gate == kGateFeatureClassSnapshot ? featureClass_ : ComObjectOn::InterfaceGateOpen(gate);
}

// IClassSnapshotRead

HRESULT ObjectClassSnapshot::ClassID(LONG* classId) { return HandOutValue(content_.classId, classId); }
HRESULT ObjectClassSnapshot::Name(BSTR* name) { return HandOutText(content_.name, name); }
HRESULT ObjectClassSnapshot::AliasName(BSTR* name) { return HandOutText(content_.aliasName, name); }
HRESULT ObjectClassSnapshot::ModelName(BSTR* name) { return HandOutText(content_.modelName, name); }
HRESULT ObjectClassSnapshot::InstanceClassID(IUID** classId) { return HandOutHeld(content_.instanceClassId, classId); }
HRESULT ObjectClassSnapshot::ExtensionClassID(IUID** classId) { return HandOutHeld(content_.extensionClassId, classId); }
HRESULT ObjectClassSnapshot::ExtensionProperties(IPropertyCollection** properties) {
  return HandOutHeld(content_.extensionProperties, properties);
}
HRESULT ObjectClassSnapshot::Fields(IFieldList** fields) { return HandOutHeld(content_.fields, fields); }
HRESULT ObjectClassSnapshot::QueryDefinition(IQueryDefinition** definition) {
  return HandOutHeld(content_.queryDefinition, definition);
}

HRESULT ObjectClassSnapshot::SubtypeField(LONG* index, BSTR* name) {
  return HandOutIndexedName(content_.subtypeField, index, name);
}
HRESULT ObjectClassSnapshot::OidField(LONG* index, BSTR* name) { return HandOutIndexedName(content_.oidField, index, name); }
HRESULT ObjectClassSnapshot::OriginNameCount(LONG* count) { return HandOutValue(LONG(content_.originNames.size()), count); }
HRESULT ObjectClassSnapshot::OriginName(LONG index, BSTR* name) {
  return HandOutListItem(content_.originNames, index, name);
}
HRESULT ObjectClassSnapshot::DestinationNameCount(LONG* count) {
  return HandOutValue(LONG(content_.destinationNames.size()), count);
}
HRESULT ObjectClassSnapshot::DestinationName(LONG index, BSTR* name) {
  return HandOutListItem(content_.destinationNames, index, name);
}
// The feature getters do not look at featureClass_. On a snapshot of a plain object class they
// hand out whatever content_ holds, which is its initial values unless they were set.
HRESULT ObjectClassSnapshot::FeatureType(LONG* type) { return HandOutValue(content_.featureType, type); }
HRESULT ObjectClassSnapshot::ShapeType(LONG* type) { return HandOutValue(content_.shapeType, type); }
HRESULT ObjectClassSnapshot::ShapeField(LONG* index, BSTR* name) {
  return HandOutIndexedName(content_.shapeField, index, name);
}
HRESULT ObjectClassSnapshot::AreaField(LONG* index, BSTR* name) { return HandOutIndexedName(content_.areaField, index, name); }
HRESULT ObjectClassSnapshot::LengthField(LONG* index, BSTR* name) {
  return HandOutIndexedName(content_.lengthField, index, name);
}
HRESULT ObjectClassSnapshot::NetworkID(LONG* id) { return HandOutValue(content_.networkId, id); }
HRESULT ObjectClassSnapshot::GraphID(LONG* id) { return HandOutValue(content_.graphId, id); }

// IClassSnapshotSetup

HRESULT ObjectClassSnapshot::SetClassID(LONG classId) { return content_.classId = classId, S_OK; }
HRESULT ObjectClassSnapshot::SetName(BSTR name) { return StoreText(content_.name, name); }
HRESULT ObjectClassSnapshot::SetAliasName(BSTR name) { return StoreText(content_.aliasName, name); }
HRESULT ObjectClassSnapshot::SetModelName(BSTR name) { return StoreText(content_.modelName, name); }
HRESULT ObjectClassSnapshot::SetInstanceClassID(IUID* classId) { return StoreClassId(content_.instanceClassId, classId); }
HRESULT ObjectClassSnapshot::SetExtensionClassID(IUID* classId) { return StoreClassId(content_.extensionClassId, classId); }
HRESULT ObjectClassSnapshot::SetExtensionProperties(IPropertyCollection* properties) {
  return StoreCopy(content_.extensionProperties, properties);
}
HRESULT ObjectClassSnapshot::SetSubtypeField(LONG index, BSTR name) {
  return StoreIndexedName(content_.subtypeField, index, name);
}
HRESULT ObjectClassSnapshot::SetOidField(LONG index, BSTR name) { return StoreIndexedName(content_.oidField, index, name); }
HRESULT ObjectClassSnapshot::SetFields(IFieldList* fields) { return StoreCopy(content_.fields, fields); }
// Takes any object, but its copy has to answer the interface that is held; otherwise null is held
// and the answer is still S_OK.
HRESULT ObjectClassSnapshot::SetQueryDefinition(IUnknown* definition) {
  return StoreCopy(content_.queryDefinition, definition);
}
// Names keep the order of the calls, and duplicates are kept. No setter takes a name out again;
// only CopyFrom replaces the lists.
HRESULT ObjectClassSnapshot::AddOriginName(BSTR name) { return AppendText(content_.originNames, name); }
HRESULT ObjectClassSnapshot::AddDestinationName(BSTR name) { return AppendText(content_.destinationNames, name); }
HRESULT ObjectClassSnapshot::SetFeatureType(LONG type) { return content_.featureType = type, S_OK; }
HRESULT ObjectClassSnapshot::SetShapeType(LONG type) { return content_.shapeType = type, S_OK; }
HRESULT ObjectClassSnapshot::SetShapeField(LONG index, BSTR name) {
  return StoreIndexedName(content_.shapeField, index, name);
}
HRESULT ObjectClassSnapshot::SetAreaField(LONG index, BSTR name) { return StoreIndexedName(content_.areaField, index, name); }
HRESULT ObjectClassSnapshot::SetLengthField(LONG index, BSTR name) {
  return StoreIndexedName(content_.lengthField, index, name);
}
HRESULT ObjectClassSnapshot::SetNetworkID(LONG id) { return content_.networkId = id, S_OK; }
HRESULT ObjectClassSnapshot::SetGraphID(LONG id) { return content_.graphId = id, S_OK; }

// IDuplicable

HRESULT ObjectClassSnapshot::Duplicate(IUnknown** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  InterfacePtr<IDuplicable> made;
  // Attach takes over the new object's reference without adding one. The copy gets the same kind
  // as this snapshot, so CopyFrom does not refuse it.
  made.Attach(NewComObject<ObjectClassSnapshot>(nullptr, featureClass_));
  if (!made) return E_OUTOFMEMORY;
  const HRESULT hr = made->CopyFrom(static_cast<IClassSnapshotRead*>(this));
  // Detach passes the reference to the caller. After a failure it is not called, so made releases
  // the half-filled copy and *copy stays null.
  if (SUCCEEDED(hr)) *copy = made.Detach();
  return hr;
}

HRESULT ObjectClassSnapshot::CopyFrom(IUnknown* source) {
  if (!source) return E_POINTER;
  InterfacePtr<IClassSnapshotRead> read;
  if (FAILED(read.QueryFrom(source))) return E_NOINTERFACE;
  // Copying a snapshot onto itself has to stop here: below, content_ is emptied before the source
  // is read, and both would be the same.
  if (SameObject(source, static_cast<IClassSnapshotRead*>(this))) return S_OK;
  // Going from a feature class to a plain object class is refused, as the feature values would
  // have no place. The other way is allowed.
  if (!featureClass_ && InterfacePtr<IFeatureClassSnapshotRead>::ConstructQuery(source)) return E_FAIL;
  // The old content is set aside so that a failure halfway can put it back whole. The fresh
  // Content matters as well: a moved-from one is not sure to be empty, and the name lists are
  // appended to.
  Content kept = std::move(content_);
  content_ = Content();
  HRESULT hr = TakeValuesFrom(read.Get());
  if (SUCCEEDED(hr) && featureClass_) hr = TakeFeatureValuesFrom(read.Get());
  if (FAILED(hr)) content_ = std::move(kept);
  return hr;
}

// Goes through the public getters and setters and not through content_, so any implementation of
// the read interface can be the source, and the objects are copied, not shared. The first failure
// skips all later steps; CopyFrom then restores the old content.
HRESULT ObjectClassSnapshot::TakeValuesFrom(IClassSnapshotRead* source) {
  IClassSnapshotSetup* self = this;
  HRESULT hr = CopyValue(source, &IClassSnapshotRead::ClassID, self, &IClassSnapshotSetup::SetClassID);
  if (SUCCEEDED(hr)) hr = CopyText(source, &IClassSnapshotRead::Name, self, &IClassSnapshotSetup::SetName);
  if (SUCCEEDED(hr)) hr = CopyText(source, &IClassSnapshotRead::AliasName, self, &IClassSnapshotSetup::SetAliasName);
  if (SUCCEEDED(hr)) hr = CopyText(source, &IClassSnapshotRead::ModelName, self, &IClassSnapshotSetup::SetModelName);
  if (SUCCEEDED(hr))
    hr = CopyObject(source, &IClassSnapshotRead::InstanceClassID, self, &IClassSnapshotSetup::SetInstanceClassID);
  if (SUCCEEDED(hr))
    hr = CopyObject(source, &IClassSnapshotRead::ExtensionClassID, self, &IClassSnapshotSetup::SetExtensionClassID);
  if (SUCCEEDED(hr))
    hr = CopyObject(source, &IClassSnapshotRead::ExtensionProperties, self, &IClassSnapshotSetup::SetExtensionProperties);
  if (SUCCEEDED(hr)) hr = CopyIndexedName(source, &IClassSnapshotRead::OidField, self, &IClassSnapshotSetup::SetOidField);
  if (SUCCEEDED(hr))
    hr = CopyIndexedName(source, &IClassSnapshotRead::SubtypeField, self, &IClassSnapshotSetup::SetSubtypeField);
  if (SUCCEEDED(hr)) hr = CopyObject(source, &IClassSnapshotRead::Fields, self, &IClassSnapshotSetup::SetFields);
  if (SUCCEEDED(hr))
    hr = CopyObject(source, &IClassSnapshotRead::QueryDefinition, self, &IClassSnapshotSetup::SetQueryDefinition);
  // The two name lists rely on CopyFrom having emptied content_; run on a filled snapshot, this
  // would add the source's names after the old ones.
  if (SUCCEEDED(hr))
    hr = CopyNames(source, &IClassSnapshotRead::OriginNameCount, &IClassSnapshotRead::OriginName, self,
                   &IClassSnapshotSetup::AddOriginName);
  if (SUCCEEDED(hr))
    hr = CopyNames(source, &IClassSnapshotRead::DestinationNameCount, &IClassSnapshotRead::DestinationName, self,
                   &IClassSnapshotSetup::AddDestinationName);
  return hr;
}

// Runs only for a feature class snapshot and only after TakeValuesFrom succeeded. It reads through
// the general interface, so a source that describes a plain object class works too and supplies
// whatever its feature getters answer.
HRESULT ObjectClassSnapshot::TakeFeatureValuesFrom(IClassSnapshotRead* source) {
  IClassSnapshotSetup* self = this;
  HRESULT hr = CopyValue(source, &IClassSnapshotRead::FeatureType, self, &IClassSnapshotSetup::SetFeatureType);
  if (SUCCEEDED(hr)) hr = CopyValue(source, &IClassSnapshotRead::ShapeType, self, &IClassSnapshotSetup::SetShapeType);
  if (SUCCEEDED(hr))
    hr = CopyIndexedName(source, &IClassSnapshotRead::ShapeField, self, &IClassSnapshotSetup::SetShapeField);
  if (SUCCEEDED(hr)) hr = CopyIndexedName(source, &IClassSnapshotRead::AreaField, self, &IClassSnapshotSetup::SetAreaField);
  if (SUCCEEDED(hr))
    hr = CopyIndexedName(source, &IClassSnapshotRead::LengthField, self, &IClassSnapshotSetup::SetLengthField);
  if (SUCCEEDED(hr)) hr = CopyValue(source, &IClassSnapshotRead::NetworkID, self, &IClassSnapshotSetup::SetNetworkID);
  if (SUCCEEDED(hr)) hr = CopyValue(source, &IClassSnapshotRead::GraphID, self, &IClassSnapshotSetup::SetGraphID);
  return hr;
}

HRESULT ObjectClassSnapshot::ContentEquals(IUnknown* other, VARIANT_BOOL* equal) {
  return ReturnNotImplemented(other, equal);
}

HRESULT ObjectClassSnapshot::SameInstance(IUnknown* other, VARIANT_BOOL* same) {
  if (!other || !same) return E_POINTER;
  *same = other == static_cast<IDuplicable*>(this) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
