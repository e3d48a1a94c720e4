// MetadataSynchronizer: the one object through which facts about a dataset reach every metadata
// synchroniser installed. It lists the classes of the component category "VORN Metadata
// Synchronizers" once, at construction, with a per-user switch for each (the REG_DWORD values of
// HKEY_CURRENT_USER\Software\VORN\Metadata\Synchronizers, named by the class ID's braced text; 0 is
// off, anything else on, a missing value is written as 1), and hands each item to every synchroniser
// switched on. Synchronisers are made when first needed, through the class table and in-process
// only: a class the registry lists but no loaded module provides is skipped, never loaded. Made by
// its singleton factory (CLSID_MetadataSynchronizer, one object per process) or directly. Answers
// no error information. One thread.
#pragma once

#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/metadata.h"
#include "ole/types.h"

// The registry key of the switches, below HKEY_CURRENT_USER.
inline constexpr OLECHAR kSynchronizerSwitchesKey[] = u"Software\\VORN\\Metadata\\Synchronizers";

// A new UID object (made by class ID) holding `clsid` with subtype 0: a synchroniser's
// GetClassIdentifier. S_OK; E_POINTER; E_FAIL when no UID object can be made (*identifier null).
HRESULT HandOutClassIdentifier(REFCLSID clsid, IUID** identifier) noexcept;

class MetadataSynchronizer final : public ComObject<IMetadataSyncAgent, ISynchronizerList> {
 public:
  // Reads the category and the switches (registry failures switch a synchroniser on). Throws
  // std::bad_alloc.
  explicit MetadataSynchronizer(IUnknown* outer);

  const OLECHAR* ErrorSource() const noexcept override { return u"\"vorn.MetadataSynchronizer\""; }

  // IMetadataSyncAgent. GetName: *name null, S_OK (E_POINTER). GetClassIdentifier: its own class ID.
  // SynchronizeItem: every synchroniser switched on gets the item, whatever the others answer; S_OK.
  HRESULT GetName(BSTR* name) override;
  HRESULT GetClassIdentifier(IUID** identifier) override;
  HRESULT SynchronizeItem(IMetadataElements* document, BSTR item, VARIANT value) override;

  // ISynchronizerList (interfaces/metadata.h).
  HRESULT SynchronizerCount(LONG* count) override;
  HRESULT GetSynchronizer(LONG index, IMetadataSyncAgent** synchronizer) override;
  HRESULT SetEnabled(LONG index, VARIANT_BOOL on) override;
  HRESULT GetEnabled(LONG index, VARIANT_BOOL* on) override;

 private:
  struct Registered {
    CLSID classId;
    DWORD enabled;                             // 0 off, anything else on
    InterfacePtr<IMetadataSyncAgent> object;  // null until made, and while it cannot be
  };

  bool ValidIndex(LONG index) const noexcept { return index >= 0 && size_t(index) < registered_.size(); }
  // The synchroniser's object, made in-process through the class table when missing; null when it
  // cannot be made (tried again next time).
  IMetadataSyncAgent* ObjectOf(Registered& entry) noexcept;

  std::vector<Registered> registered_;
};
