/*
 * Hands out the two IDs that were fixed when the object was made.
 */
#include "logicalnet/network_user_class.h"

#include "ole/hand_out.h"

HRESULT NetworkUserClass::ClassID(LONG* classId) { return HandOutValue(classId_, classId); }
HRESULT NetworkUserClass::NetworkID(LONG* networkId) { return HandOutValue(networkId_, networkId); }
