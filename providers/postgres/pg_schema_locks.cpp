/*
 * Keeps one workspace's schema locks as PostgreSQL session advisory locks and decides who may take
 * them. A public call qualifies the name, and Acquire and Change ask Permit about rights where the
 * mode needs it, before the hold table runs and, through the opener, makes handles that send the
 * lock statements. Those handles share the connection and one list of refused unlocks with the
 * class, and most operations send that list again before their own work. List joins the
 * workspace's own holds with what pg_locks shows of other sessions.
 */
#include "postgres/pg_schema_locks.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "com/error_codes.h"
#include "com/kept_error_info.h"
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
    // The cast keeps a byte above 0x7F from sign-extending: 0xC3 would otherwise flip the upper 24
    // bits as well, and the key would depend on whether char is signed.
    hash ^= uint8_t(byte);
    hash *= 16777619u;
  }
  return hash;
}

// Runs pg_catalog.`function`(space, `key`), whose answer is a boolean, on `connection` into *answer.
HRESULT CallAdvisory(PgConnection& connection, std::u16string_view function, int32_t key, bool* answer) {
  // Two integer keys select the two-key form of the lock functions, which pg_locks shows with
  // objsubid 2; List filters on that, so both must change together.
  const PgValue keys[] = {PgValue::Integer(kPgSchemaLockSpace), PgValue::Integer(key)};
  PgResult result;
  // The function name is joined into the SQL as text, so callers pass literals only; the keys
  // travel as bound values.
  const HRESULT hr =
      connection.Execute(u"SELECT pg_catalog." + std::u16string(function) + u"($1::integer, $2::integer)", keys,
                         IID_IClassSchemaLocks, &result);
  *answer = SUCCEEDED(hr) && result.Rows() == 1 && result.Utf8(0, 0) == "t";
  return hr;
}

// Gives up one advisory lock of `key` of the kind given. A failure (a transaction a failed statement
// spoilt refuses every statement until it ends) leaves the unlock in `pending`, sent again by
// PgSchemaLocks::SendPendingUnlocks, so that the lock still goes when its holder lets go. The
// caller's error information stays as it was.
void Unlock(PgConnection& connection, int32_t key, bool exclusive, std::vector<PgPendingUnlock>& pending) {
  const KeptErrorInfo kept;
  try {
    bool done = false;
    // Only a failed call is queued. An answer of false means the session held no such lock, which
    // sending again would not change.
    if (FAILED(CallAdvisory(connection, exclusive ? u"pg_advisory_unlock" : u"pg_advisory_unlock_shared", key, &done)))
      pending.push_back({key, exclusive});
  } catch (const std::bad_alloc&) {
  }
}

// One name's advisory lock on the workspace's connection, held in one kind at a time.
class PgAdvisoryLock final : public SchemaLockHandle {
 public:
  PgAdvisoryLock(PgConnection& connection, int32_t key, std::vector<PgPendingUnlock>& pending) noexcept
      : connection_(connection), key_(key), pending_(pending) {}
  ~PgAdvisoryLock() override {
    // Destroying the handle is what gives the lock up; a handle that never got one sends nothing.
    if (held_ != Held::kNone) Unlock(connection_, key_, held_ == Held::kExclusive, pending_);
  }

  HRESULT Lock(bool exclusive) override {
    const Held wanted = exclusive ? Held::kExclusive : Held::kShared;
    // The server counts repeated takes of one lock by a session, so taking the same kind twice
    // would need two unlocks, while the destructor sends one.
    if (held_ == wanted) return S_OK;
    try {
      // A session's own locks never keep it out, so the new kind is had beside the old one
      // before the old one goes: the lock is never free between them.
      bool got = false;
      const HRESULT hr =
          CallAdvisory(connection_, exclusive ? u"pg_try_advisory_lock" : u"pg_try_advisory_lock_shared", key_, &got);
      if (FAILED(hr)) return hr;
      // A conflict leaves held_ and the old lock as they were: raising shared to exclusive while
      // another session holds shared keeps the shared one.
      if (!got) return kSchemaLockConflict;
      if (held_ != Held::kNone) Unlock(connection_, key_, held_ == Held::kExclusive, pending_);
      held_ = wanted;
      return S_OK;
    } catch (const std::bad_alloc&) {
      return ReportFailure(E_OUTOFMEMORY, IID_IClassSchemaLocks, {});
    }
  }

 private:
  enum class Held { kNone, kShared, kExclusive };

  PgConnection& connection_;
  const int32_t key_;
  // The list belongs to PgSchemaLocks and is used by the destructor too, so it must outlive the
  // handle.
  std::vector<PgPendingUnlock>& pending_;
  Held held_ = Held::kNone;
};

}  // namespace

// Hashes database, schema and stored table name joined by dots, so spellings that qualify alike
// share a key. The hash is reinterpreted as signed because the server takes integer keys:
// 4294967295 becomes -1.
HRESULT PgSchemaLocks::KeyOf(const PgConnection& connection, std::u16string_view name, int32_t* key) {
  PgQualifiedName qualified;
  const HRESULT hr = PgQualifiedName::Qualify(connection, name, &qualified);
  if (FAILED(hr)) return hr;
  *key = int32_t(Fnv1a(qualified.database + u"." + qualified.schema + u"." + PgStoredName(qualified.table)));
  return S_OK;
}

// The holds are kept under this text and not under the hash, so two names whose hashes meet still
// have separate holds within the workspace.
HRESULT PgSchemaLocks::Qualified(std::u16string_view name, std::u16string* qualified) const {
  PgQualifiedName parts;
  const HRESULT hr = PgQualifiedName::Qualify(connection_, name, &parts);
  if (FAILED(hr)) return hr;
  *qualified = parts.Text();
  return S_OK;
}

// The opener captures this and must not outlive the object. The handle it makes holds nothing
// until its Lock is called.
SchemaLockOpener PgSchemaLocks::Opener() {
  return [this](std::u16string_view name, std::unique_ptr<SchemaLockHandle>* handle) {
    int32_t key = 0;
    const HRESULT hr = KeyOf(connection_, name, &key);
    if (SUCCEEDED(hr)) *handle = std::make_unique<PgAdvisoryLock>(connection_, key, pendingUnlocks_);
    return hr;
  };
}

void PgSchemaLocks::SendPendingUnlocks() noexcept {
  // Each is taken off the list before it is sent; one refused again goes back to its head, and the
  // rest wait behind it.
  while (!pendingUnlocks_.empty()) {
    // Copied before the erase, since Unlock may append to this same list.
    const PgPendingUnlock next = pendingUnlocks_.front();
    pendingUnlocks_.erase(pendingUnlocks_.begin());
    // Unlock returns nothing, so growth of the list is the sign that the unlock was refused.
    const size_t before = pendingUnlocks_.size();
    Unlock(connection_, next.key, next.exclusive, pendingUnlocks_);
    if (pendingUnlocks_.size() != before) {
      // With A, B, C waiting and A refused, the list reads B, C, A after Unlock, and the rotation
      // restores A, B, C. Returning here keeps a connection that refuses everything from looping
      // forever.
      std::rotate(pendingUnlocks_.begin(), pendingUnlocks_.end() - 1, pendingUnlocks_.end());
      return;
    }
  }
}

HRESULT PgSchemaLocks::Permit(std::u16string_view name, bool exclusive) {
  PgQualifiedName parts;
  HRESULT hr = PgQualifiedName::Qualify(connection_, name, &parts);
  if (FAILED(hr)) return hr;
  const auto refuse = [&](HRESULT code) {
    return ReportFailure(code, IID_IClassSchemaLocks, code == kNotOwner ? std::u16string_view() : name);
  };
  if (!parts.Reachable()) return refuse(kTableNotFound);
  // The table's existence, its owner's and the right to read it; the schema's owner and the
  // dictionary schema's, whose members administer the geodatabase.
  const PgValue values[] = {PgValue::Text(parts.schema), PgValue::Text(PgStoredName(parts.table)),
                            PgValue::Text(connection_.DictionarySchema())};
  PgResult rights;
  // The one-row subselect with a LEFT JOIN yields a row even when no table matches, and COALESCE
  // turns the nulls of a missing table or schema into false. The columns are read by position
  // below: table exists, owns it, may read it, owns the schema, administers.
  hr = connection_.Execute(
      u"SELECT c.oid IS NOT NULL, COALESCE(pg_catalog.pg_has_role(c.relowner, 'MEMBER'), false), "
      u"COALESCE(pg_catalog.has_table_privilege(c.oid, 'SELECT'), false), "
      u"COALESCE((SELECT pg_catalog.pg_has_role(nspowner, 'MEMBER') FROM pg_catalog.pg_namespace "
      u"WHERE nspname = $1), false), "
      u"COALESCE((SELECT pg_catalog.pg_has_role(nspowner, 'MEMBER') FROM pg_catalog.pg_namespace "
      u"WHERE nspname = $3), false) "
      u"FROM (SELECT 1) AS one LEFT JOIN pg_catalog.pg_class c ON c.relname = $2 AND c.relnamespace = "
      u"(SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = $1)",
      values, IID_IClassSchemaLocks, &rights);
  if (FAILED(hr)) return hr;
  const auto yes = [&](int column) { return rights.Rows() == 1 && rights.Utf8(0, column) == "t"; };
  const bool table = yes(0), administers = yes(4);
  if (table) {
    const bool owns = yes(1) || administers;
    // Ownership is tested before reading, so a role with SELECT alone gets a shared lock but
    // kNotOwner for an exclusive one.
    if (exclusive) return owns ? S_OK : refuse(kNotOwner);
    return owns || yes(2) ? S_OK : refuse(E_ACCESSDENIED);
  }
  // No table has the name: the schema's owner or an administrator may lock it in either kind,
  // which lets a name be locked before its table is made.
  if (yes(3) || administers) return S_OK;
  // Without a look-up function no name counts as a feature dataset, and the name is refused as not
  // found.
  if (!isFeatureDataset_ || !isFeatureDataset_(parts.DatasetName(connection_))) return refuse(kTableNotFound);
  return exclusive ? refuse(kNotOwner) : S_OK;
}

HRESULT PgSchemaLocks::Acquire(std::u16string_view name, LONG mode) {
  SendPendingUnlocks();
  std::u16string qualified;
  HRESULT hr = Qualified(name, &qualified);
  // Mode 1 is shared and 2 exclusive; any other value skips the rights query and is left to the
  // hold table to answer.
  if (SUCCEEDED(hr) && (mode == 1 || mode == 2)) hr = Permit(name, mode == 2);
  return FAILED(hr) ? hr : holds_.Acquire(Opener(), qualified, mode);
}

HRESULT PgSchemaLocks::Change(std::u16string_view name, LONG mode) {
  SendPendingUnlocks();
  std::u16string qualified;
  HRESULT hr = Qualified(name, &qualified);
  // Only a change to exclusive needs rights checked; going down to shared asks for nothing more.
  if (SUCCEEDED(hr) && mode == 2) hr = Permit(name, true);
  return FAILED(hr) ? hr : holds_.Change(Opener(), qualified, mode);
}

// Rights are not checked, so a hold can be let go even after the table was dropped or the role
// lost its rights.
HRESULT PgSchemaLocks::Release(std::u16string_view name) {
  SendPendingUnlocks();
  std::u16string qualified;
  const HRESULT hr = Qualified(name, &qualified);
  return FAILED(hr) ? hr : holds_.Release(qualified);
}

// Both names are qualified before the holds are touched, so a malformed new name leaves them
// unchanged. The opener is passed because the new name has an advisory key of its own.
HRESULT PgSchemaLocks::Rename(std::u16string_view oldName, std::u16string_view newName) {
  SendPendingUnlocks();
  std::u16string oldQualified, newQualified;
  HRESULT hr = Qualified(oldName, &oldQualified);
  if (SUCCEEDED(hr)) hr = Qualified(newName, &newQualified);
  return FAILED(hr) ? hr : holds_.Rename(Opener(), oldQualified, newQualified);
}

HRESULT PgSchemaLocks::List(std::u16string_view name, IEnumSchemaLockInfo** locks) {
  if (!locks) return E_POINTER;
  *locks = nullptr;
  SendPendingUnlocks();
  PgQualifiedName parts;
  int32_t key = 0;
  HRESULT hr = PgQualifiedName::Qualify(connection_, name, &parts);
  const std::u16string qualified = SUCCEEDED(hr) ? parts.Text() : std::u16string();
  if (FAILED(hr) || FAILED(hr = KeyOf(connection_, qualified, &key))) return hr;
  // Entries name the table as the workspace names its datasets (PgQualifiedName::NamedByTable).
  const std::u16string& listed = parts.NamedByTable(connection_) ? parts.table : qualified;
  // pg_locks shows the keys as unsigned oids, so a key of -1 must be looked for as 4294967295.
  const PgValue keys[] = {PgValue::Integer(uint32_t(kPgSchemaLockSpace)), PgValue::Integer(uint32_t(key))};
  PgResult others;
  // This backend's own locks are left out because the hold table supplies them. The LEFT JOIN
  // keeps a lock whose session has no activity row, with an empty role name. A session changing
  // kind can briefly appear twice, once for each mode.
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
  // The first entry that cannot be added ends the loop, and the whole call then fails with *locks
  // still null.
  for (int row = 0; row < others.Rows() && SUCCEEDED(hr); ++row) {
    const std::u16string holder = others.Text(row, 1);
    hr = list->Add(others.Utf8(row, 0) == "t" ? 2 : 1, listedName, String(holder.data(), LONG(holder.size())));
  }
  if (FAILED(hr)) return hr;
  return list->Count() == 0 ? S_FALSE : SchemaLockInfoEnum::HandOut(list, locks);
}

// Answers from the hold table alone: it neither queries pg_locks nor sends waiting unlocks.
HRESULT PgSchemaLocks::ListOwn(std::u16string_view name, IEnumSchemaLockInfo** locks) {
  if (!locks) return E_POINTER;
  *locks = nullptr;
  std::u16string qualified;
  const HRESULT hr = Qualified(name, &qualified);
  return FAILED(hr) ? hr : holds_.List(qualified, connection_.User(), locks);
}
