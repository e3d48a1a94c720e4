// Ask<I>(source): InterfacePtr<I>::ConstructQuery(source) under a short name, for the row code that
// asks its objects for one interface after another. Empty when the source is null or lacks I.
#pragma once

#include "com/interface_ptr.h"

template <class I, class Source>
InterfacePtr<I> Ask(const Source& source) noexcept {
  return InterfacePtr<I>::ConstructQuery(source);
}
