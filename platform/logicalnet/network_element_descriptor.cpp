/*
 * Checks the element type on its way in and hands out the four stored values; type_ stays 0 until
 * SetElementType accepts a 1 or a 2.
 */
#include "logicalnet/network_element_descriptor.h"

#include "ole/hand_out.h"

HRESULT NetworkElementDescriptor::SetElementType(LONG type) {
  if (type != 1 && type != 2) return E_INVALIDARG;
  type_ = type;
  return S_OK;
}

HRESULT NetworkElementDescriptor::UserClassID(LONG* classId) { return HandOutValue(classId_, classId); }
HRESULT NetworkElementDescriptor::UserID(LONG* userId) { return HandOutValue(userId_, userId); }
HRESULT NetworkElementDescriptor::UserSubID(LONG* subId) { return HandOutValue(subId_, subId); }
HRESULT NetworkElementDescriptor::ElementType(LONG* type) { return HandOutValue(type_, type); }
