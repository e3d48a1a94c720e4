#include "postgres/pg_schema_locks.h"

#include <memory>
#include <new>
#include <string>

#include "com/error_codes.h"
#include "com/interface_ptr.h"
#include "common/report_failure.h"
#include "datasets/schema_lock_info_enum.h"
#include "interfaces/provider.h"
#include "ole/error_info.h"
#include "postgres/pg_connection.h"
#include "postgres/pg_qualified_name.h"
#include "postgres/pg_sql_translator.h"
#include "system/text.h"
#include "wendle/string.h"

namespace {

// 32-bit FNV-1a of `text`'s UTF-8 bytes.
uint32_t Fnv1a(std::u16string_view text) {
  uint32_t hash = 2166136261u;
  for (const char byte : Utf16ToUtf8(text)) {
    hash ^= uint8_t(byte);
    hash *= 16777619u;
  }
  return hash;
}

// One name's advisory lock on the workspace's connection, held in one kind at a time.
class PgAdvisoryLock final : public SchemaLockHandle {
 public:
  PgAdvisoryLock(PgConnection& connection, int32_t key) noexcept : connection_(connection), key_(key) {}
  // Gives the lock up; a failure (a connection gone, whose session ended the lock with it) leaves
  // the caller's error information as it was.
  ~PgAdvisoryLock() override {
    if (held_ == Held::kNone) return;
    InterfacePtr<IErrorInfo> kept;
    GetErrorInfo(0, kept.Reset());
    try {
      bool done = false;
      Call(held_ == Held::kExclusive ? u"pg_advisory_unlock" : u"pg_advisory_unlock_shared", &done);
    } catch (const std::bad_alloc&) {
    }
    SetErrorInfo(0, kept.Get());
  }

  HRESULT Lock(bool exclusive) override {
    const Held wanted = exclusive ? Held::kExclusive : Held::kShared;
    if (held_ == wanted) return S_OK;
    try {
      // A session's own locks never keep it out, so the new kind is had beside the old one
      // before the old one goes: the lock is never free between them.
      bool got = false;
      HRESULT hr = Call(exclusive ? u"pg_try_advisory_lock" : u"pg_try_advisory_lock_shared", &got);
      if (FAILED(hr)) return hr;
      if (!got) return kSchemaLockConflict;
      if (held_ != Held::kNone)
        hr = Call(held_ == Held::kExclusive ? u"pg_advisory_unlock" : u"pg_advisory_unlock_shared", &got);
      held_ = wanted;
      return FAILED(hr) ? hr : S_OK;
    } catch (const std::bad_alloc&) {
      return ReportFailure(E_OUTOFMEMORY, IID_IClassSchemaLocks, {});
    }
  }

 private:
  enum class Held { kNone, kShared, kExclusive };

  // Runs pg_catalog.`function`(space, key), whose answer is a boolean, into *answer.
  HRESULT Call(std::u16string_view function, bool* answer) {
    const PgValue keys[] = {PgValue::Integer(kPgSchemaLockSpace), PgValue::Integer(key_)};
    PgResult result;
    const HRESULT hr = connection_.Execute(u"SELECT pg_catalog." + std::u16string(function) +
                                               u"($1::integer, $2::integer)",
                                           keys, IID_IClassSchemaLocks, &result);
    *answer = SUCCEEDED(hr) && result.Rows() == 1 && result.Utf8(0, 0) == "t";
    return hr;
  }

  PgConnection& connection_;
  const int32_t key_;
  Held held_ = Held::kNone;
};

}  // namespace

HRESULT PgSchemaLocks::KeyOf(const PgConnection& connection, std::u16string_view name, int32_t* key) {
  PgQualifiedName qualified;
  const HRESULT hr = PgQualifiedName::Qualify(connection, name, &qualified);
  if (FAILED(hr)) return hr;
  *key = int32_t(Fnv1a(qualified.database + u"." + qualified.schema + u"." + PgStoredName(qualified.table)));
  return S_OK;
}

HRESULT PgSchemaLocks::Qualified(std::u16string_view name, std::u16string* qualified) const {
  PgQualifiedName parts;
  const HRESULT hr = PgQualifiedName::Qualify(connection_, name, &parts);
  if (FAILED(hr)) return hr;
  *qualified = parts.Text();
  return S_OK;
}

SchemaLockOpener PgSchemaLocks::Opener() {
  return [this](std::u16string_view name, std::unique_ptr<SchemaLockHandle>* handle) {
    int32_t key = 0;
    const HRESULT hr = KeyOf(connection_, name, &key);
    if (SUCCEEDED(hr)) *handle = std::make_unique<PgAdvisoryLock>(connection_, key);
    return hr;
  };
}

HRESULT PgSchemaLocks::Acquire(std::u16string_view name, LONG mode) {
  std::u16string qualified;
  const HRESULT hr = Qualified(name, &qualified);
  return FAILED(hr) ? hr : holds_.Acquire(Opener(), qualified, mode);
}

HRESULT PgSchemaLocks::Change(std::u16string_view name, LONG mode) {
  std::u16string qualified;
  const HRESULT hr = Qualified(name, &qualified);
  return FAILED(hr) ? hr : holds_.Change(Opener(), qualified, mode);
}

HRESULT PgSchemaLocks::Release(std::u16string_view name) {
  std::u16string qualified;
  const HRESULT hr = Qualified(name, &qualified);
  return FAILED(hr) ? hr : holds_.Release(qualified);
}

HRESULT PgSchemaLocks::Rename(std::u16string_view oldName, std::u16string_view newName) {
  std::u16string oldQualified, newQualified;
  HRESULT hr = Qualified(oldName, &oldQualified);
  if (SUCCEEDED(hr)) hr = Qualified(newName, &newQualified);
  return FAILED(hr) ? hr : holds_.Rename(Opener(), oldQualified, newQualified);
}

HRESULT PgSchemaLocks::List(std::u16string_view name, IEnumSchemaLockInfo** locks) {
  if (!locks) return E_POINTER;
  *locks = nullptr;
  PgQualifiedName parts;
  int32_t key = 0;
  HRESULT hr = PgQualifiedName::Qualify(connection_, name, &parts);
  const std::u16string qualified = SUCCEEDED(hr) ? parts.Text() : std::u16string();
  if (FAILED(hr) || FAILED(hr = KeyOf(connection_, qualified, &key))) return hr;
  // Entries name the table as the workspace names its datasets (PgQualifiedName::NamedByTable).
  const std::u16string& listed = parts.NamedByTable(connection_) ? parts.table : qualified;
  const PgValue keys[] = {PgValue::Integer(uint32_t(kPgSchemaLockSpace)), PgValue::Integer(uint32_t(key))};
  PgResult others;
  hr = connection_.ExecuteOnCurrentActivity(
      u"SELECT l.mode = 'ExclusiveLock', COALESCE(a.usename::text, '') FROM pg_catalog.pg_locks l "
      u"LEFT JOIN pg_catalog.pg_stat_activity a ON a.pid = l.pid "
      u"WHERE l.locktype = 'advisory' AND l.granted AND l.pid <> pg_catalog.pg_backend_pid() "
      u"AND l.database = (SELECT oid FROM pg_catalog.pg_database WHERE datname = pg_catalog.current_database()) "
      u"AND l.classid = $1::oid AND l.objid = $2::oid AND l.objsubid = 2 ORDER BY l.pid, l.mode",
      keys, IID_IClassSchemaLocks, &others);
  if (FAILED(hr)) return hr;
  SchemaLockInfoEnumRef list = SchemaLockInfoEnum::Create();
  if (!list) return ReportFailure(E_OUTOFMEMORY, IID_IClassSchemaLocks, {});
  if (FAILED(hr = holds_.AddTo(qualified, listed, connection_.User(), *list))) return hr;
  const String listedName(listed.data(), LONG(listed.size()));
  for (int row = 0; row < others.Rows() && SUCCEEDED(hr); ++row) {
    const std::u16string holder = others.Text(row, 1);
    hr = list->Add(others.Utf8(row, 0) == "t" ? 2 : 1, listedName, String(holder.data(), LONG(holder.size())));
  }
  if (FAILED(hr)) return hr;
  return list->Count() == 0 ? S_FALSE : SchemaLockInfoEnum::HandOut(list, locks);
}
