#include "schema/names_enumerator.h"

#include "com/out_of_memory_guard.h"

ComObjectBase* CreateNamesEnumerator(IUnknown* outer) { return CreateComObject<NamesEnumerator>(outer); }

// Room for 16 names: a block made for 15 holds 16 (the growth rule rounds n + 1 up).
NamesEnumerator::NamesEnumerator(IUnknown* outer) : ComObjectOn(outer), names_(15) {}

NamesEnumerator::~NamesEnumerator() { ReleaseAll(names_); }

HRESULT NamesEnumerator::Next(INameMoniker** name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  if (position_ >= names_.count) return S_FALSE;
  *name = names_[position_++];
  (*name)->AddRef();
  return S_OK;
}

HRESULT NamesEnumerator::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT NamesEnumerator::Add(INameMoniker* name) {
  if (!name) return E_INVALIDARG;
  return GuardOutOfMemory(IID_INameMonikerList, [&] {
    names_.Add(name);
    name->AddRef();
    return S_OK;
  });
}

HRESULT NamesEnumerator::Remove(INameMoniker* name) {
  if (!name) return E_INVALIDARG;
  for (int32_t index = 0; index < names_.count; ++index) {
    if (names_[index] == name) {
      RemoveAt(index);
      return S_OK;
    }
  }
  return S_FALSE;
}

HRESULT NamesEnumerator::RemoveCurrent() {
  if (position_ == 0 || position_ > names_.count) return S_FALSE;
  RemoveAt(position_ - 1);
  return S_OK;
}

// A name behind the position has been visited: the last visited name fills its gap, the last name
// of the list (not yet visited) fills the slot that frees, and the position steps back onto it. A
// name at or after the position is replaced by the last name, which the walk still reaches.
void NamesEnumerator::RemoveAt(int32_t index) {
  INameMoniker* removed = names_[index];
  if (index < position_) {
    const int32_t lastVisited = position_ - 1;
    names_[index] = names_[lastVisited];
    index = lastVisited;
    --position_;
  }
  names_[index] = names_[names_.count - 1];
  names_.RemoveAt(1, names_.count - 1);
  removed->Release();
}
