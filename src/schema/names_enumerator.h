// NamesEnumerator: an enumerator over a list of name objects (INameMoniker) that can be filled and
// thinned while it is walked. Creatable (CLSID_NamesEnumerator); the replica description fills one
// with the names of its datasets and clients walk it. It holds one reference to every name and
// releases them when it goes. Taking a name out moves the last name into its place, so the order
// changes, but a walk that removes names as it goes still visits every remaining name once. No
// failure here records error information. Used by one thread at a time.
#pragma once

#include "com/base_array.h"
#include "com/object_base.h"
#include "interfaces/names.h"

class NamesEnumerator final : public ComObject<IEnumNameMoniker, INameMonikerList> {
 public:
  // An empty list with room for 16 names, positioned at its start.
  explicit NamesEnumerator(IUnknown* outer);
  ~NamesEnumerator() override;

  // IEnumNameMoniker (interfaces/names.h).
  HRESULT Next(INameMoniker** name) override;
  HRESULT Reset() override;

  // INameMonikerList (interfaces/names.h). Add answers E_OUTOFMEMORY (reported) when the list cannot
  // grow. A name taken out from before the walk's position leaves the position on the first name
  // not yet visited.
  HRESULT Add(INameMoniker* name) override;
  HRESULT Remove(INameMoniker* name) override;
  HRESULT RemoveCurrent() override;

 private:
  // Releases the name at `index` and closes the gap, keeping the walk as the class describes.
  void RemoveAt(int32_t index);

  LONG position_ = 0;  // the index of the name the next Next answers
  BaseArray<INameMoniker*> names_;  // counted references
};

// The object map's creation function: a new NamesEnumerator with one reference; null when memory
// runs out.
ComObjectBase* CreateNamesEnumerator(IUnknown* outer);
