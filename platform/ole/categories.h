// Component categories: named groups of classes (automation objects, class descriptions, workspace
// extensions, ...), kept in the registry so that a module can find the classes of a category
// without knowing them.
//
// CoCreateInstance(CLSID_StdComponentCategoriesMgr, ...) answers a manager with ICatRegister (write)
// and ICatInformation (read); it keeps no state, every call goes to the registry:
//   HKEY_CLASSES_ROOT\Component Categories\{catid}    value "<lcid in hex>" (e.g. "409") = description
//   HKEY_CLASSES_ROOT\CLSID\{clsid}\Implemented Categories\{catid}
//   HKEY_CLASSES_ROOT\CLSID\{clsid}\Required Categories\{catid}
// A list key that its last entry leaves ("Component Categories", "Implemented Categories",
// "Required Categories") is removed with it, so registering and unregistering leave the registry
// as it was; the class key itself is left. Registry failures
// answer HRESULT_FROM_WIN32 of the registry's code. Any thread may call it.
#pragma once

#include "ole/unknown.h"

using REFCATID = const CATID&;

// A category's definition in one language. A description has at most 127 characters; longer text
// is cut to its first 127.
struct CATEGORYINFO {
  CATID catid;
  LCID lcid;
  OLECHAR szDescription[128];
};

// Codes of the categories manager (Windows values).
inline constexpr HRESULT CAT_E_CATIDNOEXIST = ole_detail::Code(0x80040160);
inline constexpr HRESULT CAT_E_NODESCRIPTION = ole_detail::Code(0x80040161);

// The category of classes that can be created and driven by any client.
KES_CATID(Programmable, "6ff50237-58b3-4c8f-b87b-3b9a5f6ec66b");

// An enumerator of GUIDs (class or category IDs), walking a snapshot taken when it was made.
KES_INTERFACE(IEnumGUID, "124200df-b76b-4148-865d-436c2fd61ff0");
struct IEnumGUID : IUnknown {
  // Copies up to `count` next IDs into `ids` and advances. S_OK when all `count` came, S_FALSE when
  // fewer did; *fetched (may be null when `count` is 1) receives how many. E_POINTER for null `ids`.
  virtual HRESULT Next(ULONG count, GUID* ids, ULONG* fetched) = 0;
  // Advances by `count`: S_OK, or S_FALSE when the end came first.
  virtual HRESULT Skip(ULONG count) = 0;
  // Back to the first ID. S_OK.
  virtual HRESULT Reset() = 0;
  // A new enumerator over the same snapshot at the same position. S_OK; E_POINTER; E_OUTOFMEMORY.
  virtual HRESULT Clone(IEnumGUID** out) = 0;
};
using IEnumCLSID = IEnumGUID;
using IEnumCATID = IEnumGUID;

// An enumerator of category definitions, with the same rules as IEnumGUID.
KES_INTERFACE(IEnumCATEGORYINFO, "b92ed58c-43a0-41b0-a28f-7171c2edcc07");
struct IEnumCATEGORYINFO : IUnknown {
  virtual HRESULT Next(ULONG count, CATEGORYINFO* infos, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumCATEGORYINFO** out) = 0;
};

// Every operation answers S_OK, E_INVALIDARG for a null array with a nonzero count, or the
// registry's failure; removing what is not there is not a failure. The records before a failing
// one stay written.
KES_INTERFACE(ICatRegister, "617439f6-a150-4398-9ac5-7fa6ff902e85");
struct ICatRegister : IUnknown {
  // Defines (or redefines) categories: sets each one's description for its locale.
  virtual HRESULT RegisterCategories(ULONG count, const CATEGORYINFO* infos) = 0;
  // Removes the categories' definitions in every locale (the classes' entries stay).
  virtual HRESULT UnRegisterCategories(ULONG count, const CATID* catids) = 0;
  // Records that the class implements (requires) the categories; the categories need not be defined.
  virtual HRESULT RegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* catids) = 0;
  virtual HRESULT UnRegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* catids) = 0;
  virtual HRESULT RegisterClassReqCategories(REFCLSID clsid, ULONG count, const CATID* catids) = 0;
  virtual HRESULT UnRegisterClassReqCategories(REFCLSID clsid, ULONG count, const CATID* catids) = 0;
};

// Enumerators are snapshots (a new reference, the caller's); texts are CoTaskMemAlloc'd and freed by
// the caller. Out-pointers are null on failure; E_POINTER for a null out-pointer.
KES_INTERFACE(ICatInformation, "078b2259-7cc0-41fd-92b7-c437dfc676ab");
struct ICatInformation : IUnknown {
  // Every defined category with its description in `lcid`, or in the first locale it has when not
  // in `lcid` (CATEGORYINFO::lcid says which).
  virtual HRESULT EnumCategories(LCID lcid, IEnumCATEGORYINFO** out) = 0;
  // The description of one category, chosen as EnumCategories chooses it.
  // CAT_E_CATIDNOEXIST for an undefined category; CAT_E_NODESCRIPTION when it has no description.
  virtual HRESULT GetCategoryDesc(REFCATID catid, LCID lcid, LPWSTR* description) = 0;
  // The classes (in class-ID text order) that implement at least one of the `implementedCount`
  // categories and require none outside the `requiredCount` ones. A count of ULONG(-1) drops that
  // condition (its array may then be null).
  virtual HRESULT EnumClassesOfCategories(ULONG implementedCount, const CATID* implemented, ULONG requiredCount,
                                          const CATID* required, IEnumGUID** out) = 0;
  // S_OK when `clsid` passes the test of EnumClassesOfCategories, S_FALSE when not.
  virtual HRESULT IsClassOfCategories(REFCLSID clsid, ULONG implementedCount, const CATID* implemented,
                                      ULONG requiredCount, const CATID* required) = 0;
  // The categories the class implements (requires); empty when it has none.
  virtual HRESULT EnumImplCategoriesOfClass(REFCLSID clsid, IEnumGUID** out) = 0;
  virtual HRESULT EnumReqCategoriesOfClass(REFCLSID clsid, IEnumGUID** out) = 0;
};

KES_CLSID(StdComponentCategoriesMgr, "35be076c-f4fe-46e2-83e8-a816b44bf074");
