// What a row filter asks of a table's rows, read the same way by both providers' searches: the
// fields its sub-fields name, the IDs its ID set restricts the rows to and the spatial reference
// the shapes are handed out in. Stateless.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "com/interface_ptr.h"
#include "common/stored_field.h"
#include "interfaces/filters.h"

// The position of the field a sub-field names: its name ignoring case, else the part after its
// last "."; a name in double quotes is taken without them. -1 for none.
LONG FieldNamed(const TableDefinition& table, std::u16string name);
// Which fields of `table` the comma-separated `subFields` names (empty or "*": all), the object ID
// always, by position. S_OK; kColumnNotFound for an unknown name, reported against
// `failingInterface`.
HRESULT FieldsNamed(const TableDefinition& table, std::u16string_view subFields, std::vector<bool>* fetched,
                    const IID& failingInterface);
// Whether `filter` (may be null) restricts its rows to an ID set, and then the set's members,
// ascending and without repeats, in *ids. S_OK; the set's failure, reported.
HRESULT FilterIds(IRowFilter* filter, bool* restricted, std::vector<LONG>* ids, const IID& failingInterface);
// The output spatial reference `filter` (may be null) gives the shape field of `table`, into which
// a search's cursor projects the shapes it hands out; null when the table has no shape field or the
// filter gives the field none or cannot tell.
InterfacePtr<ISpatialReference> FilterShapeOutput(IRowFilter* filter, const TableDefinition& table);
