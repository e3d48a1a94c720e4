// The module texts a query table shows: the default dataset name of a query without a name and the
// name of the object-ID field a query table adds when it numbers the rows itself. Both are read from
// the module's string table (the localised resource module when one serves). Any thread.
#pragma once

#include "wendle/string.h"

// The dataset name of a query table opened without one ("Query Table").
String QueryTableDefaultName();

// The name of the object-ID field a query table puts first when it numbers its rows ("OID").
String QueryTableOidFieldName();
