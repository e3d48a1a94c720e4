// UID: the class-identifier value object. It holds one GUID (with a subtype number) that callers
// hand around as an object: extension and row class IDs, error-source IDs, object tags. It is set
// from a GUID, from braced text or from a ProgID, and persists itself (IPersistStream) so that it
// can be stored with SaveObject. Created through the class table by CLSID_UID, or by the other names
// callers use for the same class, CLSID_ObjectCopierClass and CLSID_ClassIdentifierObject; an object
// reports the class ID it was created by. One object is used by one thread at a time.
//
// Stream form: the GUID (16 bytes, persistence.h), then the subtype as int32.
#pragma once

#include <string>

#include "ole/platform_object.h"
#include "ole/stream.h"
#include "ole/variant.h"

KES_INTERFACE(IUID, "2b492bcf-18d4-4d6f-a78b-52b3c52cfb83");
struct IUID : IUnknown {
  // Sets the GUID and the subtype; the value is the GUID's text from now on. S_OK.
  virtual HRESULT SetGuid(REFGUID guid, int32_t subType) = 0;
  // The GUID (GUID_NULL for a new object). S_OK; E_POINTER for a null out-pointer.
  virtual HRESULT Guid(GUID* guid) = 0;
  // A VT_BSTR: the ProgID when the value was last put as one, else the braced GUID text. *value is
  // overwritten without being cleared. S_OK; E_POINTER; E_OUTOFMEMORY (then *value is VT_EMPTY).
  virtual HRESULT Value(VARIANT* value) = 0;
  // Sets the GUID from a VT_BSTR (also by reference): braced GUID text, or a ProgID resolved through
  // CLSIDFromProgID. S_OK; E_INVALIDARG for a value that is not text or a null text; the codes of
  // CLSIDFromProgID (CO_E_CLASSSTRING for unknown or malformed text). Unchanged on failure.
  virtual HRESULT PutValue(VARIANT value) = 0;
  // Sets a new random GUID. S_OK, or the failure of CoCreateGuid.
  virtual HRESULT Generate() = 0;
  // VARIANT_TRUE when `other` holds the same GUID (the subtype is not compared). S_OK; E_POINTER for
  // a null argument; the failure of other->Guid (then *equal is VARIANT_FALSE).
  virtual HRESULT IsEqual(IUID* other, VARIANT_BOOL* equal) = 0;
};
// Another name the callers use for the same interface.
using IClassIdentifier = IUID;

KES_CLSID(UID, "14cd0750-cbd1-40e4-b7ad-bb37c763e9a6");
KES_CLSID(ObjectCopierClass, "f6e957b5-7192-462f-9e67-4681c4dd13e2");
KES_CLSID(ClassIdentifierObject, "6addac96-1578-4467-bbec-12d5fb82a3b0");

class UID : public PlatformObject<UID, IUID, IPersistStream, Via<IPersist, IPersistStream>> {
 public:
  // A new object reporting `clsid` as its class, with one reference owned by the caller; null when
  // memory runs out.
  static UID* Create(REFCLSID clsid = CLSID_UID);

  // IUID.
  HRESULT SetGuid(REFGUID guid, int32_t subType) override;
  HRESULT Guid(GUID* guid) override;
  HRESULT Value(VARIANT* value) override;
  HRESULT PutValue(VARIANT value) override;
  HRESULT Generate() override;
  HRESULT IsEqual(IUID* other, VARIANT_BOOL* equal) override;

  // IPersist and IPersistStream. IsDirty: S_OK when changed since it was created, loaded or saved
  // with clearDirty, else S_FALSE. Load reads the stream form (the read codes of persistence.h; the
  // object is unchanged on failure); Save writes it. GetSizeMax answers 20 bytes.
  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT IsDirty() override;
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clearDirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

 private:
  friend class PlatformObject<UID, IUID, IPersistStream, Via<IPersist, IPersistStream>>;
  explicit UID(REFCLSID clsid) : clsid_(clsid) {}
  ~UID() override = default;

  CLSID clsid_;
  GUID guid_{};
  int32_t subType_ = 0;
  std::u16string progId_;  // the ProgID the value was put as; empty when set from a GUID
  bool dirty_ = false;
};
