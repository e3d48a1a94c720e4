// FieldDefaultRecord: the default domain and default value of one field of an object class, as the
// class read them from its GDB_FieldInfo row when it loaded its field information. The class makes
// one per row that names a default domain or gives a default value and keeps them, in row order, in
// its fieldDefaultRecords (one owned record per entry, freed by FreeFieldInfoRecords); the subtype
// defaults and the validation of the class read them. Plain data; its texts free themselves.
#pragma once

#include "wendle/string.h"

struct FieldDefaultRecord {
  String fieldName;         // FieldName of the row
  String domainName;        // DefaultDomainName, or empty
  bool hasDefault = false;  // a default value was applied to the field
  bool isNumeric = false;   // the default is defaultNumber, else defaultText
  String defaultText;       // DefaultValueString
  double defaultNumber = 0.0;  // DefaultValueNumber
};
