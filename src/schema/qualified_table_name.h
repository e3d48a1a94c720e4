// QualifiedTableName: a table name taken apart into database, owner and table, and put together
// again. The workspace providers create it (on the stack or the heap) to split a name they are
// given, rebuild it, or qualify a bare name with the user of a workspace's connection. It owns its
// four texts, each a separate heap block that any operation replacing it frees; a text is null when
// the part is absent. Exported as an ordinary C++ class: its members keep the order given below.
// Not copyable; one object is used by one thread at a time.
//
// Parsing a name: without a "." it is the table; with one "." the owner is the text before it and
// the table the text after it; with two or more the database is the text before the first ".", the
// owner everything between the first and the last "." (inner dots included), the table the text
// after the last ".". The qualified name is then rebuilt from the parts ("db.owner.table",
// "owner.table" or "table").
#pragma once

#include <memory>

#include "interfaces/workspace.h"
#include "ole/types.h"
#include "wendle/string.h"

class QualifiedTableName {
 public:
  // Both parse `name` (null leaves every part null).
  explicit QualifiedTableName(const OLECHAR* name);
  explicit QualifiedTableName(const String& name);
  QualifiedTableName(const QualifiedTableName&) = delete;
  QualifiedTableName& operator=(const QualifiedTableName&) = delete;
  // Frees the four texts.
  virtual ~QualifiedTableName();

  // Clear, then take `name` apart and Compose. Throws std::bad_alloc.
  void Parse(const OLECHAR* name);
  // Parse(name); answers this object.
  QualifiedTableName& operator=(const OLECHAR* name);
  // Rebuilds the qualified name from the parts (null when there is no part). Throws std::bad_alloc.
  void Compose();
  // Frees the four texts; every part is null afterwards.
  void Clear() noexcept;

  // Qualifies a name without an owner with the user of `workspace`'s connection (the connection
  // property "USER"): the workspace's ISqlNameParser builds the name from the parts, and the parts
  // are taken again from its answer. S_OK when the name had an owner (it is still rebuilt by the
  // workspace) or when there is no user and no owner (nothing changes); S_FALSE when the owner was
  // filled in; E_POINTER for a null workspace; kPropertyNotFound ("The property was not found.", reported
  // through ReportError) when the name has an owner and the connection names no user; E_FAIL when
  // the workspace has no ISqlNameParser; the workspace's failure (the owner filled in stays);
  // E_OUTOFMEMORY.
  HRESULT QualifyWithUser(IWorkspace* workspace);

  // The parts and the qualified name; null when absent. Valid until the object changes.
  const OLECHAR* Database() const noexcept { return database_.get(); }
  const OLECHAR* Owner() const noexcept { return owner_.get(); }
  const OLECHAR* Table() const noexcept { return table_.get(); }
  const OLECHAR* QualifiedName() const noexcept { return qualifiedName_.get(); }

 private:
  using Text = std::unique_ptr<OLECHAR[]>;

  // The user named by the workspace's connection properties; empty when there is none.
  static HRESULT ConnectionUser(IWorkspace* workspace, String* user);

  Text database_;
  Text owner_;
  Text table_;
  Text qualifiedName_;
};
