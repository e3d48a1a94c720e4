// The dataset-name expander of the replica tools and the expanded name tree it answers. A replica
// description creates the expander by class ID (CLSID_DatasetNameExpander, platform/nameexpander),
// sets its two options and hands it the names a client chose and the name of the workspace they
// are to go to; it answers a tree holding one item per input name, a feature dataset's item holding
// the names of its members, and whether a chosen dataset's name is taken in that workspace. The
// description then walks, searches, extends and thins the tree. Objects handed out carry a new
// reference. One thread. Declarations only.
#pragma once

#include "ole/guid.h"
#include "ole/unknown.h"

struct IEnumNameMoniker;  // interfaces/names.h
struct INameMoniker;      // interfaces/names.h
struct IExpandedNameList;

KES_CLSID(DatasetNameExpander, "f7d9ecab-7e5c-4f38-93c0-3462c1fbbf0d");

// The options of the expander: the first reports input names taken in the target workspace (on
// when made); the second is kept and answered back (on when made), the expansion does not use it.
inline constexpr LONG kExpanderReportExisting = 1;
inline constexpr LONG kExpanderSecondOption = 2;

// One item of an expanded name tree.
KES_INTERFACE(IExpandedNameItem, "ca1f27d3-9db5-472d-ac8e-3889f70db776");
struct IExpandedNameItem : IUnknown {
  // The item's object: a name object, or whatever object was appended (an attribute domain).
  // S_OK; E_POINTER.
  virtual HRESULT NameObject(IUnknown** object) = 0;
  // The items below this one, null for an item that cannot hold any (a feature dataset's item
  // always has a list, empty or not). S_OK; E_POINTER.
  virtual HRESULT Children(IExpandedNameList** children) = 0;
};

// One level of an expanded name tree (the tree itself is its top level). Each level keeps a walk
// position of its own.
KES_INTERFACE(IExpandedNameList, "20feef8b-4248-42df-a71e-b0a098a3d7df");
struct IExpandedNameList : IUnknown {
  // The next Next answers the level's first item. S_OK.
  virtual HRESULT Reset() = 0;
  // *item null first; S_OK with the next item of this level, S_FALSE at the end. E_POINTER.
  virtual HRESULT Next(IExpandedNameItem** item) = 0;
  // The first item, depth first from this level down, whose dataset name (IDatasetMoniker) matches
  // `name` ignoring case and has `datasetType`; S_FALSE with null when none. E_POINTER.
  virtual HRESULT FindByNameAndType(BSTR name, LONG datasetType, IExpandedNameItem** item) = 0;
  // The same by name alone: a dataset name's, or the name an attribute domain answers.
  virtual HRESULT FindByName(BSTR name, IExpandedNameItem** item) = 0;
  // Appends an item holding `object` (a reference taken) and no children at the end of this level;
  // *item (may be null) receives it. S_OK; E_INVALIDARG for null; E_OUTOFMEMORY (nothing added).
  virtual HRESULT Append(IUnknown* object, IExpandedNameItem** item) = 0;
  // Takes `item` (this very object) out of this level or a level below, with its children. S_OK;
  // S_FALSE when it is not in the tree; E_INVALIDARG for null. A walk in progress goes on with the
  // item that followed the removed one.
  virtual HRESULT Remove(IExpandedNameItem* item) = 0;
};

KES_INTERFACE(IDatasetNameExpander, "b2f9f0c2-5853-4d82-9f6c-b8831fe0606c");
struct IDatasetNameExpander : IUnknown {
  // Sets or reads an option (kExpander...). S_OK; E_INVALIDARG for another option; E_POINTER.
  virtual HRESULT SetOption(LONG option, VARIANT_BOOL on) = 0;
  virtual HRESULT Option(LONG option, VARIANT_BOOL* on) = 0;
  // A new tree of `names` (walked from a reset) into *tree, and into *exists whether, with the first
  // option on, an input dataset's name is taken in the workspace `workspaceName` opens
  // (IWorkspaceDatasetCheck); VARIANT_FALSE with the option off. Both null/false first. S_OK;
  // E_POINTER; E_INVALIDARG for null names; the failures of walking the names, of listing a feature
  // dataset's members and of opening the workspace (only when the option is on).
  virtual HRESULT Expand(IEnumNameMoniker* names, INameMoniker* workspaceName, IExpandedNameList** tree,
                         VARIANT_BOOL* exists) = 0;
};
