// IObjectCollection: an ordered list of objects, each tagged with a class identifier (a GUID given
// as a UID object), counted in whole or by tag and changed by position. The Objects class of
// src/schema answers it; clients and other subsystems fill and read it. The list holds one
// reference per object. Used by one thread at a time. Declarations only.
#pragma once

#include "ole/unknown.h"

struct IUID;  // wendle/uid.h

KES_INTERFACE(IObjectCollection, "d6c0f04c-0ecc-4e59-b287-d9e048e3539c");
struct IObjectCollection : IUnknown {
  // The number of entries, or with a tag the number of entries of that tag. *count is 0 first.
  // S_OK; E_POINTER.
  virtual HRESULT Count(IUID* tag, LONG* count) = 0;
  // Puts `object` with the tag (null: GUID_NULL) before `position` (0 .. count - 1), or appends it
  // for -1. S_OK; E_INVALIDARG for a null object or another position (nothing changes).
  virtual HRESULT Insert(LONG position, IUnknown* object, IUID* tag) = 0;
  // Takes out `count` entries from `position` on and releases their objects. S_OK; E_INVALIDARG
  // unless 0 <= position and position + count <= the number of entries (nothing changes).
  virtual HRESULT Remove(LONG position, LONG count) = 0;
  // The object at `position`; *object is null first. S_OK; E_POINTER; E_INVALIDARG outside the list.
  virtual HRESULT Item(LONG position, IUnknown** object) = 0;
  // Puts `object` with the tag in the place of the entry at `position`; `old` (may be null)
  // receives the object it replaces. S_OK; E_INVALIDARG outside the list or for a null object
  // (nothing changes, *old null).
  virtual HRESULT Replace(LONG position, IUnknown* object, IUID* tag, IUnknown** old) = 0;
};
