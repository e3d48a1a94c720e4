// The interfaces of attribute domains: the sets of valid values (ranges, coded values, string
// formats) that a field may be bound to. The domain classes of the object-class layer answer them;
// fields hold a domain (IFieldDefinitionEdit::SetDomain) and hand it out, the dictionary reads and
// writes domains through them. Declarations only; a domain lives in its creator's apartment.
#pragma once

#include "ole/unknown.h"

// The interface every attribute domain answers. Its operations are declared with the domain classes
// that implement them; until then a field only holds the pointer and hands it out.
KES_INTERFACE(IAttributeDomain, "31227290-5ca3-4d1f-9705-fefb80ffc7b3");
struct IAttributeDomain : IUnknown {};
