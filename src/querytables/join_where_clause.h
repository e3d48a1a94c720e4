// The text work behind a search of a relationship query table (a join of a source table and a
// destination table): a filter phrased against the joined table is split by member, its member
// qualifiers stripped, its identifier delimiters, LIKE wildcards and case-function names
// translated for each member's SQL dialect, and what concerns both members evaluated in memory.
// None of it parses SQL fully: it is text work that respects quoted literals ('...') and delimited
// identifiers. A workspace without ISqlNameRules (and a null one) speaks the in-memory dialect of
// the where-clause evaluator. The free functions keep no state; JoinWhereClause is the
// where-clause state a join's cursor owns. The caller's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "com/base_array.h"
#include "com/interface_ptr.h"
#include "interfaces/fields.h"
#include "interfaces/filters.h"
#include "interfaces/provider.h"
#include "interfaces/tables.h"
#include "schema/where_clause_evaluator.h"
#include "wendle/string.h"
#include "wendle/string_array.h"
#include "wendle/variant.h"

// The special characters of one SQL dialect, in this order: the delimiters of an identifier, the
// quotes of a literal (always "'"), the start and end of an escaped run in a LIKE literal, the
// wildcards for any run and for one character. Empty: the dialect has none.
struct SqlSpecialCharacters {
  String identifierOpen, identifierClose, literalOpen, literalClose, escapeStart, escapeEnd, anyRun, oneCharacter;
};

// The characters of the dialect of `syntax`: each the answer of ISqlNameRules::SpecialCharacter when
// it answers S_OK, else empty. For null: the in-memory dialect ('"', '"', "'", "'", none, none, "%",
// "_", from the evaluator's GetLikeWildcardChars), made once.
SqlSpecialCharacters GetSqlSpecialCharacters(ISqlNameRules* syntax);

// True when the six units at `position` are " like " in any mixture of letter cases (one blank on
// each side, exactly).
bool IsLikeKeywordAt(std::u16string_view text, size_t position);

// `text` rewritten from the dialect of workspace `from` to that of `to` (either may be null): the
// wildcards of LIKE literals (outside escaped runs; a wildcard the target lacks stays as it is) and
// the names of the lower- and upper-case functions. Quoted literals and delimited identifiers are
// left alone otherwise. The same object on both sides, or an empty text, gives the text unchanged.
// Throws std::bad_alloc.
String ConvertWhereDialect(const String& text, IUnknown* from, IUnknown* to);
String ConvertLikeWildcards(const String& text, IUnknown* from, IUnknown* to);
String ConvertFunctionNames(const String& text, IUnknown* from, IUnknown* to);

// True when `name` starts with `table` (exactly) followed by '.' or ':' and more.
bool HasTableQualifier(std::u16string_view name, std::u16string_view table);

// True when the SQL of `member` takes column names without a table qualifier: it answers
// IPlainNameTable, or its workspace reports type 1 or skips dictionary look-ups. False for a join
// and for a member without a workspace.
bool MemberTakesUnqualifiedNames(IUnknown* member);

// The position of field `name` of `table`, also when the name is wrapped in the table's identifier
// delimiters; -1 when absent.
LONG FindFieldAllowingDelimiters(IRowTable* table, const String& name);

// The name under which `member` knows the joined field `name` (*memberName): the name itself, its
// column part when its table part is empty or names the member (ignoring case), or the name without
// the member's qualifier. A join takes every name. False when the field is not the member's.
bool ResolveMemberField(IRowTable* member, const String& name, String* memberName);

// The sub-fields of a member's search: "*" and an empty text unchanged; else the entries of
// `subFields` that belong to the member, in the member's names, then `key` and the member's object-ID
// field unless listed; joined by ",". Throws std::bad_alloc.
String BuildMemberSubFields(IRowTable* member, const String& subFields, const String& key);

// Which member tables a where clause names.
enum WhereScope : int32_t { kScopeNone = 0, kScopeSource = 1, kScopeDestination = 2, kScopeBoth = 3 };

// The where-clause state of a join's cursor: the join's members and joined fields, the in-memory
// evaluator of the clause, its referenced names and the joined field each denotes, one value cell per
// name, and the clause's scope. Made by the cursor, owned by it.
class JoinWhereClause {
 public:
  // `source` and `destination` the members, `joined` the join table, `outputFields` the joined
  // fields; the qualified flags say whether each member's fields appear qualified among them. Held.
  JoinWhereClause(IRowTable* source, IRowTable* destination, IRowTable* joined, IFieldList* outputFields,
                  bool sourceQualified, bool destinationQualified);
  virtual ~JoinWhereClause();
  JoinWhereClause(const JoinWhereClause&) = delete;
  JoinWhereClause& operator=(const JoinWhereClause&) = delete;

  // Makes the evaluator of the filter's where clause (converted to the in-memory dialect), binds
  // the joined fields' types and classifies the scope. S_OK (no evaluator for no filter or an empty
  // clause); E_FAIL when the clause does not parse or names a field the join lacks.
  HRESULT AnalyzeWhereClause(IRowFilter* filter);
  // The scope of `text` by the referenced names: found in the source only, the destination only,
  // both (also one name found in both), or neither.
  WhereScope ClassifyWhereScope(const String& text) const;
  // The position of referenced name `index` in `member` (null: among the joined fields); -1 when
  // absent. A name qualified by the member's name is looked up without its qualifier.
  LONG LookUpReferencedName(IRowTable* member, IFieldList* fields, LONG index) const;
  // Strips the identifier delimiters of either member's dialect from the referenced names.
  void UndelimitReferencedNames();
  // Rewrites the filter's where clause for `member`: the member's dialect, its qualifiers gone when
  // it takes unqualified names, the in-memory identifier delimiters replaced by its own; literals
  // untouched. Nothing for no filter, a member that is a join, or a clause without names.
  HRESULT RewriteWhereForMember(IRowTable* member, IRowFilter* filter) const;
  // Whether `filter` refers to `table` at all (its sub-fields or its where clause name one of its
  // fields); true without a filter or table and for "*" or empty sub-fields.
  bool FilterReferencesTable(IRowTable* table, IRowFilter* filter) const;

  WhereScope Scope() const noexcept { return scope_; }
  WhereClauseEvaluator* Evaluator() const noexcept { return evaluator_.get(); }
  const StringArray& ReferencedNames() const noexcept { return names_; }
  // For each referenced name, the position of its joined field.
  const std::vector<LONG>& ReferencedFields() const noexcept { return fields_; }
  // The value cells the evaluator reads, one per referenced name.
  const BaseArray<Variant*>& ValueCells() const noexcept { return cells_; }

 protected:
  // The joined field `name` denotes, -1 when none: the join table's field look-up. Here: the name
  // among the joined fields, else its column part among theirs (the source's field first).
  virtual LONG LookUpJoinedField(IFieldList* fields, const String& name) const;

 private:
  void FreeCells() noexcept;

  InterfacePtr<IRowTable> source_, destination_, joined_;
  InterfacePtr<IFieldList> outputFields_;
  bool sourceQualified_, destinationQualified_;
  std::unique_ptr<WhereClauseEvaluator> evaluator_;
  StringArray names_;
  std::vector<LONG> fields_;
  BaseArray<Variant*> cells_{16};
  WhereScope scope_ = kScopeNone;
};
