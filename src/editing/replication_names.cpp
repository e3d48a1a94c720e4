/*
 * Builds version and table names as new BSTRs, reads the local time as an OLE date, and keeps the
 * reference counts of a string-keyed table of interface pointers. Each name passes through
 * HandOutName, which checks and clears the out pointer before it runs the text maker. Copying,
 * assigning and destroying the table rest on CopyEntriesOf and ReleaseHash, which take and give
 * back one reference per non-null value.
 */
#include "editing/replication_names.h"

#include "dictionary/answer_out_of_memory.h"
#include "ole/variant.h"
#include "system/text.h"
#include "system/time.h"
#include "wendle/hand_out.h"
#include "workspace/topology_maintenance.h"

namespace replication_names_detail {
namespace {

// The name `text` handed out through `out`: S_OK; E_POINTER; E_OUTOFMEMORY.
template <class MakeText>
HRESULT HandOutName(BSTR* out, MakeText&& makeText) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return AnswerOutOfMemory([&] { return HandOutText(makeText(), out); });
}

// The table kind of a topology's errors of one geometry type; null for a type without one.
const OLECHAR* ErrorTableKind(tagvornGeometryType geometryType) {
  switch (geometryType) {
    case 2:
      return u"PointErrors";
    case 3:
      return u"LineErrors";
    case 4:
      return u"PolyErrors";
    default:
      return nullptr;
  }
}

}  // namespace
}  // namespace replication_names_detail

namespace GDBReplicationUtil {

using replication_names_detail::ErrorTableKind;
using replication_names_detail::HandOutName;

LONG GetReplicaSyncVersionName(OLECHAR* name, LONG id, vornReplicaType, BSTR* out) {
  return HandOutName(out, [&] {
    String text;
    if (name && *name) {
      // The folded text is kept in a local because Format receives only a view of it; "Roads" with
      // ID 5 gives "ROADS_SYNC_5".
      const std::u16string upper = FoldUpper(std::u16string_view(name));
      text.Format(u"%s_SYNC_%ld", std::u16string_view(upper), long(id));
    } else {
      text.Format(u"SYNC_%ld", long(id));
    }
    return text;
  });
}

void MakeReplicationSyncVersionName(LONG id, bool sending, BSTR* out) {
  HandOutName(out, [&] {
    String text;
    text.Format(sending ? u"SYNC_SEND_%ld" : u"SYNC_RECEIVE_%ld", long(id));
    return text;
  });
}

LONG GetDirtyAreasName(LONG topologyId, BSTR* out) {
  return HandOutName(out, [&] { return TopologyTableName(topologyId, u"DirtyAreas"); });
}

LONG GetTopologyErrorName(tagvornGeometryType geometryType, LONG topologyId, BSTR* out) {
  const OLECHAR* kind = ErrorTableKind(geometryType);
  // The type is tested before the out pointer, so an unsupported type with a null `out` answers
  // E_INVALIDARG, not E_POINTER.
  if (!kind) {
    if (out) *out = nullptr;
    return E_INVALIDARG;
  }
  return HandOutName(out, [&] { return TopologyTableName(topologyId, kind); });
}

bool GetCurrentVariantTime(double* date) {
  if (!date) return false;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  now.wMilliseconds = 0;
  DATE converted = 0;
  if (!SystemTimeToVariantTime(&now, &converted)) return false;
  *date = converted;
  return true;
}

void ReleaseHash(StringHash<IUnknown*>& hash) {
  for (auto& entry : hash)
    if (entry.value) entry.value->Release();
  // The entries hold raw pointers, so clearing them releases nothing; the loop above must run
  // first.
  hash.Clear();
}

StringIHashClass::StringIHashClass(const StringIHashClass& other) : StringHash<IUnknown*>(17) {
  try {
    CopyEntriesOf(other);
  } catch (...) {
    ReleaseHash(*this);  // a throwing constructor runs no destructor of its own
    throw;
  }
}

StringIHashClass& StringIHashClass::operator=(const StringIHashClass& other) {
  // Without this test, self-assignment would release and clear the very entries it is about to
  // copy.
  if (this == &other) return *this;
  ReleaseHash(*this);
  CopyEntriesOf(other);
  return *this;
}

StringIHashClass::~StringIHashClass() { ReleaseHash(*this); }

void StringIHashClass::CopyEntriesOf(const StringIHashClass& other) {
  for (const auto& entry : other) {
    Set(entry.key.c_str(), entry.value);  // may throw: the reference is taken only once it is held
    if (entry.value) entry.value->AddRef();
  }
}

}  // namespace GDBReplicationUtil
