/*
 * Translates and splits the filter of a joined table, so that its where clause can be evaluated in
 * memory or handed to one member table. The free functions turn clause text from one workspace's
 * SQL dialect into another's and match qualified or delimited field names to a member's own
 * fields. JoinWhereClause builds on them: AnalyzeWhereClause parses the clause in the in-memory
 * dialect, ties each referenced name to an output field and classifies which members it touches.
 * RewriteWhereForMember works from the names that analysis left in names_, so it changes nothing
 * before one has found names; FilterReferencesTable needs only the tables and the two qualified
 * flags.
 */
#include "querytables/join_where_clause.h"

#include <string>
#include <utility>

#include "interfaces/querytables.h"
#include "interfaces/workspace.h"
#include "querytables/rel_query_table_helpers.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/delimited_list.h"

namespace {

String ToString(std::u16string_view text) { return String(text.data(), LONG(text.size())); }
String ToString(const BString& text) { return String(static_cast<BSTR>(text), LONG(text.Length())); }

// The name of `table` (IDataset), or empty.
String NameOf(IUnknown* table) {
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(table);
  BString name;
  if (!dataset || FAILED(dataset->Name(&name))) return String();
  return ToString(name);
}

InterfacePtr<ISqlNameRules> SyntaxOf(IUnknown* workspace) { return InterfacePtr<ISqlNameRules>::ConstructQuery(workspace); }

// A table that answers IRelQueryTableSources is itself a join. Name resolution and rewriting leave
// such a member's names as they are, and FilterReferencesTable goes down into its two tables.
bool IsJoin(IUnknown* table) { return bool(InterfacePtr<IRelQueryTableSources>::ConstructQuery(table)); }

// The special character `code` of `syntax`, empty unless it answers S_OK.
String SpecialOf(ISqlNameRules* syntax, LONG code) {
  BString text;
  // Only S_OK counts, so a success code such as S_FALSE also gives an empty text, which StartsWith
  // then never matches.
  return syntax && syntax->SpecialCharacter(code, &text) == S_OK ? ToString(text) : String();
}

// Whether the unit at `i` is the first unit of `special` (an empty special never matches).
bool StartsWith(std::u16string_view text, size_t i, const String& special) {
  return !special.IsEmpty() && i < text.size() && text[i] == special.c_str()[0];
}

// The number of apostrophes before `position`: odd inside a literal.
bool InsideLiteral(std::u16string_view text, size_t position) {
  // An apostrophe doubled within a literal adds two and keeps the parity: before the B of 'O''B'
  // there are three, still odd, so still inside.
  size_t quotes = 0;
  for (size_t i = 0; i < position && i < text.size(); ++i) quotes += text[i] == u'\'';
  return quotes % 2 == 1;
}

// Walks `text` outside delimited identifiers and quoted literals of dialect `f`, calling `visit`
// at each other position; `visit` answers the position to go on from.
template <class Visit>
void WalkOutsideQuotes(std::u16string_view text, const SqlSpecialCharacters& f, Visit visit) {
  // At most one of the two states is set, and an open one is tested before any opening unit. An
  // apostrophe within a delimited identifier therefore opens no literal, and a delimiter that is
  // the same unit at both ends closes correctly.
  bool identifier = false, literal = false;
  for (size_t i = 0; i < text.size();) {
    if (identifier) {
      identifier = !StartsWith(text, i, f.identifierClose);
    } else if (literal) {
      literal = !StartsWith(text, i, f.literalClose);
    } else if (StartsWith(text, i, f.identifierOpen)) {
      identifier = true;
    } else if (StartsWith(text, i, f.literalOpen)) {
      literal = true;
    } else {
      // The visitor sets the next position itself and must answer one beyond `i`, or the walk
      // never ends.
      i = visit(i);
      continue;
    }
    ++i;
  }
}

// The name of function `code` in the dialect of `syntax` (the in-memory one for null).
String FunctionNameText(ISqlNameRules* syntax, LONG code) {
  String name;
  if (!syntax) {
    LookupSqlKeywordText(code, name);
    return name;
  }
  BString text;
  // A dialect that fails for the code gives an empty name; as the name to look for,
  // MatchFunctionNameAt skips it.
  return SUCCEEDED(syntax->FunctionName(code, &text)) ? ToString(text) : String();
}

struct FunctionNamePair {
  String from, to;
};
// `pair` points into the vector from BuildFunctionNameMap, which must outlive the matches and stay
// unchanged while they are used.
struct FunctionNameMatch {
  size_t position;
  const FunctionNamePair* pair;
};

// Pairs the lower-case and upper-case function names of the two dialects and keeps only those that
// differ, so an empty result means the text needs no function translation.
std::vector<FunctionNamePair> BuildFunctionNameMap(IUnknown* from, IUnknown* to) {
  std::vector<FunctionNamePair> pairs;
  if (InterfacePtr<IUnknown>(from).EqualIdentity(to)) return pairs;
  auto fromSyntax = SyntaxOf(from), toSyntax = SyntaxOf(to);
  for (LONG code : {kSqlLowerFunction, kSqlUpperFunction}) {
    FunctionNamePair pair{FunctionNameText(fromSyntax.Get(), code), FunctionNameText(toSyntax.Get(), code)};
    if (!(pair.from == pair.to)) pairs.push_back(std::move(pair));
  }
  return pairs;
}

void MatchFunctionNameAt(std::u16string_view text, size_t i, const std::vector<FunctionNamePair>& pairs,
                         std::vector<FunctionNameMatch>& matches) {
  // A function name may start only at the beginning of the text or after a space or an opening
  // parenthesis, so the UPPER in XUPPER( is not taken for the function.
  if (i > 0 && text[i - 1] != u' ' && text[i - 1] != u'(') return;
  for (const FunctionNamePair& pair : pairs) {
    const std::u16string_view name = pair.from.View();
    if (name.empty() || i + name.size() > text.size()) continue;
    const std::u16string lower = FoldLower(name), upper = FoldUpper(name);
    // Each unit may match either the lower or the upper form, which also accepts mixed case such
    // as Upper.
    size_t k = 0;
    while (k < name.size() && (text[i + k] == lower[k] || text[i + k] == upper[k])) ++k;
    if (k < name.size()) continue;
    // Spaces may stand between the name and its parenthesis. Without a parenthesis the word is no
    // call, for example a field of the same name, and stays.
    size_t after = i + k;
    while (after < text.size() && text[after] == u' ') ++after;
    if (after < text.size() && text[after] == u'(') matches.push_back({i, &pair});
  }
}

// Needs the matches in ascending position, as the forward walk delivers them. With "a = UPPER(b)",
// a match at 4 and UCASE as the new name, it copies "a = ", appends UCASE, sets p to 9 and ends
// with the rest, "(b)".
String ApplyFunctionNameMatches(std::u16string_view text, const std::vector<FunctionNameMatch>& matches) {
  std::u16string result;
  size_t p = 0;
  for (const FunctionNameMatch& match : matches) {
    if (match.position < p) continue;  // a second pair matching at the same place
    result.append(text.substr(p, match.position - p));
    result.append(match.pair->to.View());
    p = match.position + size_t(match.pair->from.Length());
  }
  result.append(text.substr(std::min(p, text.size())));
  return ToString(result);
}

// Translates the LIKE literal whose opening quote is at `open`; answers the position after it.
size_t TranslateLikeLiteral(std::u16string& s, size_t open, const SqlSpecialCharacters& f,
                            const SqlSpecialCharacters& t) {
  // After an escape start, units are passed over untranslated: just one when the dialect has no
  // escape end, otherwise all up to and including the end unit.
  bool escaped = false;
  size_t k = open + 1;
  for (; k < s.size() && !StartsWith(s, k, f.literalClose); ++k) {
    if (escaped) {
      escaped = !(f.escapeEnd.IsEmpty() || StartsWith(s, k, f.escapeEnd));
    } else if (StartsWith(s, k, f.escapeStart)) {
      escaped = true;
    } else if (StartsWith(s, k, f.anyRun)) {
      if (!t.anyRun.IsEmpty()) s[k] = t.anyRun.c_str()[0];  // a target without the wildcard keeps it
    } else if (StartsWith(s, k, f.oneCharacter)) {
      if (!t.oneCharacter.IsEmpty()) s[k] = t.oneCharacter.c_str()[0];
    }
  }
  return k + 1;
}

// The identifier delimiters of the workspace of `table`: the in-memory pair (two double quotes)
// where its dialect gives none.
std::pair<String, String> DelimitersOr(IUnknown* table, const String& open, const String& close) {
  // The fallback is whatever the caller passes, for each half separately: double quotes when names
  // are undelimited, empty texts in RewriteWhereForMember and FilterReferencesTable.
  auto syntax = SyntaxOf(WorkspaceOfTable(table).Get());
  BString text;
  std::pair<String, String> pair{open, close};
  if (syntax && syntax->SpecialCharacter(3, &text) == S_OK) pair.first = ToString(text);
  if (syntax && syntax->SpecialCharacter(4, &text) == S_OK) pair.second = ToString(text);
  return pair;
}

// The delimiter units after which a name starts in a where clause (FilterReferencesTable).
bool IsDelimiter(char16_t unit, const String& extra) {
  // The dot is not in this set, so the column part of a qualified name, the A in T.A, does not
  // count as the start of a name.
  static constexpr std::u16string_view kDelimiters = u" ;()=?*,-+/<>\"";
  return kDelimiters.find(unit) != std::u16string_view::npos || extra.View().find(unit) != std::u16string_view::npos;
}

}  // namespace

SqlSpecialCharacters GetSqlSpecialCharacters(ISqlNameRules* syntax) {
  if (!syntax) {
    // Worked out once, on the first call with a null syntax, and copied out from then on. A code
    // that GetLikeWildcardChars refuses becomes an empty text.
    static const SqlSpecialCharacters defaults = [] {
      auto character = [](int32_t code) {
        char c = 0;
        return GetLikeWildcardChars(code, c) ? String(std::u16string(1, char16_t(c)).c_str()) : String();
      };
      return SqlSpecialCharacters{character(3), character(4), u"'", u"'", String(), String(), character(1),
                                  character(2)};
    }();
    return defaults;
  }
  // The apostrophe is fixed as the literal delimiter for each dialect; the other six texts are
  // asked of the workspace and may be empty.
  return {SpecialOf(syntax, 3), SpecialOf(syntax, 4), u"'", u"'", SpecialOf(syntax, 5), SpecialOf(syntax, 6),
          SpecialOf(syntax, 1), SpecialOf(syntax, 2)};
}

// `position` is that of the space before the keyword, and the space after it is part of the match,
// so callers go on six units later. Each unit may be in either case.
bool IsLikeKeywordAt(std::u16string_view text, size_t position) {
  static constexpr std::u16string_view kLower = u" like ", kUpper = u" LIKE ";
  if (position + kLower.size() > text.size()) return false;
  for (size_t k = 0; k < kLower.size(); ++k) {
    const char16_t unit = text[position + k];
    if (unit != kLower[k] && unit != kUpper[k]) return false;
  }
  return true;
}

String ConvertLikeWildcards(const String& text, IUnknown* from, IUnknown* to) {
  const SqlSpecialCharacters f = GetSqlSpecialCharacters(SyntaxOf(from).Get());
  const SqlSpecialCharacters t = GetSqlSpecialCharacters(SyntaxOf(to).Get());
  if (f.anyRun == t.anyRun && f.oneCharacter == t.oneCharacter) return text;
  std::u16string s(text.View());
  // The view stays valid while `s` is edited because wildcards are replaced unit for unit and the
  // length never changes. In "NAME like 'A%'" the keyword matches at 4 and the opening quote is at
  // 10; the wildcard at 12 is replaced and the walk goes on at 14, after the closing quote.
  WalkOutsideQuotes(std::u16string_view(s), f, [&](size_t i) -> size_t {
    if (!IsLikeKeywordAt(s, i)) return i + 1;
    size_t j = i + 6;
    while (j < s.size() && s[j] == u' ') ++j;
    return StartsWith(s, j, f.literalOpen) ? TranslateLikeLiteral(s, j, f, t) : j;
  });
  return ToString(s);
}

String ConvertFunctionNames(const String& text, IUnknown* from, IUnknown* to) {
  if (text.IsEmpty() || InterfacePtr<IUnknown>(from).EqualIdentity(to)) return text;
  const SqlSpecialCharacters f = GetSqlSpecialCharacters(SyntaxOf(from).Get());
  const std::vector<FunctionNamePair> pairs = BuildFunctionNameMap(from, to);
  if (pairs.empty()) return text;
  std::vector<FunctionNameMatch> matches;
  // Every position outside quotes is tried, so function names within literals and delimited
  // identifiers stay as they are.
  WalkOutsideQuotes(text.View(), f, [&](size_t i) {
    MatchFunctionNameAt(text.View(), i, pairs, matches);
    return i + 1;
  });
  return ApplyFunctionNameMatches(text.View(), matches);
}

// Both steps read the text by the quoting rules of `from`, which the wildcard step leaves intact.
// A null workspace stands for the in-memory dialect. Identifier delimiters are not translated
// here; RewriteWhereForMember does that itself.
String ConvertWhereDialect(const String& text, IUnknown* from, IUnknown* to) {
  if (text.IsEmpty() || InterfacePtr<IUnknown>(from).EqualIdentity(to)) return text;
  return ConvertFunctionNames(ConvertLikeWildcards(text, from, to), from, to);
}

// The comparison is case-sensitive and needs a separator right after the table name: with table
// ROADS, ROADS.ID and ROADS:ID qualify, ROADS2.ID does not. The strict size test keeps the index
// of the separator inside the name.
bool HasTableQualifier(std::u16string_view name, std::u16string_view table) {
  return table.size() < name.size() && name.substr(0, table.size()) == table &&
         (name[table.size()] == u'.' || name[table.size()] == u':');
}

bool MemberTakesUnqualifiedNames(IUnknown* member) {
  if (!member || IsJoin(member)) return false;
  auto workspace = WorkspaceOfTable(member);
  if (!workspace) return false;
  if (InterfacePtr<IPlainNameTable>::ConstructQuery(member)) return true;
  LONG type = -1;
  VARIANT_BOOL skips = VARIANT_FALSE;
  // A call that fails counts as a no, so the member then keeps qualified names.
  return (SUCCEEDED(workspace->WorkspaceType(&type)) && type == 1) ||
         (SUCCEEDED(workspace->SkipsDictionaryLookups(&skips)) && skips == VARIANT_TRUE);
}

namespace {

// Answers -1 alike for a null table, a failing search and a missing field, so callers need only
// test the sign.
LONG FieldOf(IRowTable* table, const String& name) {
  LONG position = -1;
  return table && SUCCEEDED(table->FindField(BString(name.c_str()), &position)) ? position : -1;
}

}  // namespace

LONG FindFieldAllowingDelimiters(IRowTable* table, const String& name) {
  const LONG position = FieldOf(table, name);
  if (position >= 0) return position;
  auto syntax = SyntaxOf(WorkspaceOfTable(table).Get());
  const String open = SpecialOf(syntax.Get(), 3), close = SpecialOf(syntax.Get(), 4);
  const std::u16string_view text = name.View();
  // The length test keeps the two delimiters from overlapping: a lone double quote is shorter than
  // the pair and is refused instead of serving as both ends.
  if (open.IsEmpty() || close.IsEmpty() || text.size() < open.View().size() + close.View().size() ||
      !text.starts_with(open.View()) || !text.substr(open.View().size()).ends_with(close.View()))
    return -1;
  return FieldOf(table, ToString(text.substr(open.View().size(), text.size() - open.View().size() - close.View().size())));
}

// Tries the name as it stands, then the parts the dialect splits it into, then a plain table
// prefix. A join takes any name unchanged, since its fields belong to its own members. On false,
// `memberName` is left untouched.
bool ResolveMemberField(IRowTable* member, const String& name, String* memberName) {
  if (IsJoin(member) || FindFieldAllowingDelimiters(member, name) >= 0) {
    *memberName = name;
    return true;
  }
  const String table = NameOf(member);
  auto syntax = SyntaxOf(WorkspaceOfTable(member).Get());
  BString database, owner, tablePart, column;
  if (syntax && SUCCEEDED(syntax->SplitColumnName(BString(name.c_str()), &database, &owner, &tablePart, &column)) &&
      column.Length() > 0) {
    const String columnText = ToString(column);
    // A name without a table part counts as this member's; a table part must equal the member's
    // name, ignoring case.
    const bool ours = tablePart.Length() == 0 || ToString(tablePart).CompareNoCase(table.View()) == 0;
    if (ours && FieldOf(member, columnText) >= 0) {
      *memberName = columnText;
      return true;
    }
    // Once the dialect has split the name, its answer is final and the prefix test below is not
    // tried.
    return false;
  }
  if (HasTableQualifier(name.View(), table.View())) {
    const String bare = name.Mid(table.Length() + 1);
    if (FieldOf(member, bare) >= 0) {
      *memberName = bare;
      return true;
    }
  }
  return false;
}

// Keeps the entries this member can resolve, in their order, and adds the key and object ID fields
// if absent, since the join needs them even when the caller did not ask. For ROADS with key ID and
// object ID field OID, "ROADS.NAME,PIPES.X" becomes "NAME,ID,OID".
String BuildMemberSubFields(IRowTable* member, const String& subFields, const String& key) {
  if (subFields.IsEmpty() || subFields == String(u"*")) return subFields;
  BString oidName;
  String oid;
  if (member && SUCCEEDED(member->OIDFieldName(&oidName))) oid = ToString(oidName);
  const DelimitedList entries(subFields, u',', TRUE);
  String result;
  bool keySeen = false, oidSeen = false;
  auto append = [&](const String& name) {
    if (!result.IsEmpty()) result += u",";
    result += name;
  };
  for (LONG i = 0; i < entries.Count(); ++i) {
    const String& entry = entries.Item(i);
    String name;
    if (!ResolveMemberField(member, entry, &name)) continue;
    append(name);
    // Both the entry as written and its resolved form are compared, so a qualified key in the list
    // is not added again.
    keySeen = keySeen || entry == key || name == key;
    oidSeen = oidSeen || entry == oid || name == oid;
  }
  if (!keySeen && !key.IsEmpty()) append(key);
  if (!oidSeen && !oid.IsEmpty()) append(oid);
  return result;
}

// ---- JoinWhereClause ----

JoinWhereClause::JoinWhereClause(IRowTable* source, IRowTable* destination, IRowTable* joined,
                                 IFieldList* outputFields, bool sourceQualified, bool destinationQualified)
    : source_(source),
      destination_(destination),
      joined_(joined),
      outputFields_(outputFields),
      sourceQualified_(sourceQualified),
      destinationQualified_(destinationQualified) {}

JoinWhereClause::~JoinWhereClause() { FreeCells(); }

// The list holds plain pointers that this object owns. Resetting the count keeps a later call,
// from a new analysis or the destructor, from deleting them twice.
void JoinWhereClause::FreeCells() noexcept {
  for (Variant* cell : cells_) delete cell;
  cells_.count = 0;
}

HRESULT JoinWhereClause::AnalyzeWhereClause(IRowFilter* filter) {
  // The former result is dropped first and the new evaluator is stored only at the very end, so
  // after any failure there is no evaluator and the scope is kScopeNone. A null filter or an empty
  // clause ends the same way, but with S_OK.
  scope_ = kScopeNone;
  evaluator_.reset();
  BString where;
  if (!filter || FAILED(filter->WhereClause(&where)) || where.Length() == 0) return S_OK;
  const String text = ToString(where);
  try {
    auto evaluator = std::make_unique<WhereClauseEvaluator>(ConvertWhereDialect(text, WorkspaceOfTable(joined_.Get()).Get(), nullptr));
    // Missing field types are no error yet: they are gathered below, and validity is tested again
    // once they are bound.
    if (!evaluator->IsValid() && evaluator->GetErrorCode() != kWhereNeedsFieldTypes) return E_FAIL;
    FreeCells();
    if (!evaluator->GetQualifiedFieldNames(names_)) return E_OUTOFMEMORY;
    fields_.assign(size_t(names_.Count()), -1);
    // Must come before the lookups, which search for bare field names.
    UndelimitReferencedNames();
    BaseArray<int32_t> types;
    for (LONG i = 0; i < names_.Count(); ++i) {
      // Entry i of fields_, of `types` and of cells_ all belong to name i. One name without an
      // output field fails the whole analysis.
      const LONG position = LookUpReferencedName(nullptr, outputFields_.Get(), i);
      if (position < 0) return E_FAIL;
      fields_[size_t(i)] = position;
      InterfacePtr<IFieldDefinition> field;
      LONG type = -1;
      if (SUCCEEDED(outputFields_->FieldAt(position, field.Reset())) && field) field->Type(&type);
      types.Add(type);
      auto cell = std::make_unique<Variant>();
      // The pointer is given up only after the list has taken it, so an Add that throws still
      // frees the cell.
      cells_.Add(cell.get());
      cell.release();
    }
    if (!evaluator->BindFieldTypes(types) || !evaluator->IsValid()) return E_FAIL;
    evaluator_ = std::move(evaluator);
    scope_ = ClassifyWhereScope(text);
    return S_OK;
  } catch (const std::bad_alloc&) {
  } catch (char*) {
  }
  return E_OUTOFMEMORY;
}

LONG JoinWhereClause::LookUpJoinedField(IFieldList* fields, const String& name) const {
  LONG position = -1;
  if (!fields || FAILED(fields->FindField(BString(name.c_str()), &position))) return -1;
  if (position >= 0) return position;
  // When the plain search finds nothing, the name is tried as a column name in the dialect of the
  // source table's workspace, whichever side the field comes from.
  auto syntax = SyntaxOf(WorkspaceOfTable(source_.Get()).Get());
  if (FAILED(fields->FindFieldByColumnName(syntax.Get(), BString(name.c_str()), &position))) return -1;
  return position;
}

// With a null `member` the name is looked up in the joined `fields`; otherwise `fields` is ignored
// and the member is searched, first by the full name, then without its table prefix.
LONG JoinWhereClause::LookUpReferencedName(IRowTable* member, IFieldList* fields, LONG index) const {
  const String& name = names_.GetAt(index);
  if (name.IsEmpty()) return -1;
  if (!member) return LookUpJoinedField(fields, name);
  const LONG position = FieldOf(member, name);
  if (position >= 0) return position;
  const String table = NameOf(member);
  return HasTableQualifier(name.View(), table.View()) ? FieldOf(member, name.Mid(table.Length() + 1)) : -1;
}

void JoinWhereClause::UndelimitReferencedNames() {
  const auto sourcePair = DelimitersOr(source_.Get(), u"\"", u"\"");
  const auto destinationPair = DelimitersOr(destination_.Get(), u"\"", u"\"");
  auto wrapped = [](const String& name, const std::pair<String, String>& pair) {
    // At least two units are needed, so that a single delimiter is not read as both ends. "NAME"
    // in double quotes has six units and keeps the middle four.
    return name.Length() >= 2 && StartsWith(name.View(), 0, pair.first) &&
           StartsWith(name.View(), size_t(name.Length() - 1), pair.second);
  };
  for (LONG i = 0; i < names_.Count(); ++i) {
    const String& name = names_.GetAt(i);
    if (wrapped(name, sourcePair) || wrapped(name, destinationPair)) names_.SetAt(i, name.Mid(1, name.Length() - 2));
  }
}

// Answers as soon as both sides are known to be touched. A name that both tables have counts for
// both, and a name found in neither changes nothing. With A only in the source and B only in the
// destination, A marks the source and B then gives kScopeBoth.
WhereScope JoinWhereClause::ClassifyWhereScope(const String& text) const {
  if (text.IsEmpty()) return kScopeNone;
  bool sourceSeen = false, destinationSeen = false;
  for (LONG i = 0; i < names_.Count(); ++i) {
    bool inSource = false;
    if (!sourceSeen) {
      inSource = LookUpReferencedName(source_.Get(), nullptr, i) >= 0;
      if (inSource) {
        if (destinationSeen) return kScopeBoth;
        sourceSeen = true;
      }
    }
    // The destination is already marked and the name is not the source's, so it can add nothing.
    if (!inSource && destinationSeen) continue;
    if (LookUpReferencedName(destination_.Get(), nullptr, i) >= 0) {
      if (sourceSeen) return kScopeBoth;
      destinationSeen = true;
    }
  }
  if (sourceSeen && destinationSeen) return kScopeBoth;
  return destinationSeen ? kScopeDestination : sourceSeen ? kScopeSource : kScopeNone;
}

// Replaces the where clause of `filter` itself, so a caller that still needs the joined form must
// pass a copy. The order is dialect first, then qualifiers, then delimiters, because the last step
// searches for the names as the second leaves them.
HRESULT JoinWhereClause::RewriteWhereForMember(IRowTable* member, IRowFilter* filter) const {
  if (!filter || !member || IsJoin(member) || names_.Count() == 0) return S_OK;
  BString where;
  HRESULT hr = filter->WhereClause(&where);
  if (FAILED(hr)) return hr;
  const String table = NameOf(member);
  const LONG qualifierLength = table.Length() + 1;
  const auto memberWorkspace = WorkspaceOfTable(member);
  const auto memberPair = DelimitersOr(member, String(), String());
  std::u16string text(
      ConvertWhereDialect(ToString(where), WorkspaceOfTable(joined_.Get()).Get(), memberWorkspace.Get()).View());
  const bool stripQualifiers = MemberTakesUnqualifiedNames(member);
  std::vector<String> bare;
  for (const String& name : names_) {
    const bool qualified = stripQualifiers && HasTableQualifier(name.View(), table.View());
    bare.push_back(qualified ? name.Mid(qualifierLength) : name);
    if (!qualified) continue;
    // The search goes on from the same place after an erasure, as the text has moved up: "ROADS.ID
    // = 5" loses six units and becomes "ID = 5". An occurrence within a literal is data and is
    // stepped over.
    for (LONG from = 0;;) {
      const LONG at = ToString(text).FindNoCase(name.View(), from);
      if (at < 0) break;
      if (InsideLiteral(text, size_t(at))) {
        from = at + 1;
        continue;
      }
      text.erase(size_t(at), size_t(qualifierLength));
    }
  }
  const SqlSpecialCharacters memory = GetSqlSpecialCharacters(nullptr);
  if (!(memberPair.first == memory.identifierOpen && memberPair.second == memory.identifierClose)) {
    for (const String& name : bare) {
      String from, to;
      // Only names wrapped in the in-memory delimiters are exchanged. For a member whose dialect
      // has none, the new pair is empty and the name is left bare.
      from.Format(u"%s%s%s", memory.identifierOpen, name, memory.identifierClose);
      to.Format(u"%s%s%s", memberPair.first, name, memberPair.second);
      for (LONG start = 0;;) {
        const LONG at = ToString(text).FindNoCase(from.View(), start);
        if (at < 0) break;
        if (!InsideLiteral(text, size_t(at))) text.replace(size_t(at), size_t(from.Length()), to.View());
        start = at + 1;
      }
    }
  }
  return filter->SetWhereClause(BString(ToString(text).c_str()));
}

// Answers true whenever the table cannot be ruled out: without a filter or table, or when the
// field list is empty or "*" and so asks for all fields. Otherwise the listed fields decide first
// and the where clause is searched last.
bool JoinWhereClause::FilterReferencesTable(IRowTable* table, IRowFilter* filter) const {
  if (!filter || !table) return true;
  BString subFieldsText;
  filter->SubFields(&subFieldsText);
  const String subFields = ToString(subFieldsText);
  if (subFields.IsEmpty() || subFields == String(u"*")) return true;
  if (auto join = InterfacePtr<IRelQueryTableSources>::ConstructQuery(table)) {
    InterfacePtr<IUnknown> source, destination;
    join->GetSourceTable(source.Reset());
    join->GetDestinationTable(destination.Reset());
    if (FilterReferencesTable(InterfacePtr<IRowTable>::ConstructQuery(source).Get(), filter)) return true;
    return FilterReferencesTable(InterfacePtr<IRowTable>::ConstructQuery(destination).Get(), filter);
  }
  // Qualified names are expected only for this join's own two tables, each by its flag; any other
  // table is searched by its bare field names.
  const bool qualified = (source_.EqualIdentity(table) && sourceQualified_) ||
                         (destination_.EqualIdentity(table) && destinationQualified_);
  const String name = NameOf(table);
  String dotted, coloned;
  dotted.Format(u"%s.", name);
  coloned.Format(u"%s:", name);
  const DelimitedList entries(subFields, u',', TRUE);
  for (LONG i = 0; i < entries.Count(); ++i) {
    const std::u16string_view entry = entries.Item(i).View();
    if (entry.starts_with(dotted.View()) || entry.starts_with(coloned.View())) return true;
    if (!qualified && FieldOf(table, entries.Item(i)) >= 0) return true;
  }
  BString whereText;
  filter->WhereClause(&whereText);
  std::u16string where(ToString(whereText).View());
  if (where.empty()) return false;
  // Blanking keeps the positions and stops words within a literal from passing as field names: A =
  // 'B C' leaves three blanks between the quotes.
  for (size_t i = 0, inside = 0; i < where.size(); ++i) {  // literals become blanks, their quotes stay
    if (where[i] == u'\'') inside ^= 1;
    else if (inside) where[i] = u' ';
  }
  const auto pair = DelimitersOr(table, String(), String());
  String extra = pair.first;
  if (!(pair.second == pair.first)) extra += pair.second;
  auto startsName = [&](size_t at) { return at == 0 || IsDelimiter(where[at - 1], extra); };
  auto search = [&](const String& needle, bool needEnd) {
    for (LONG from = 0;;) {
      const LONG at = ToString(where).FindNoCase(needle.View(), from);
      if (at < 0) return false;
      const size_t end = size_t(at) + size_t(needle.Length());
      if (startsName(size_t(at)) && (!needEnd || end == where.size() || IsDelimiter(where[end], extra))) return true;
      where[size_t(at)] = u' ';
      from = at;
    }
  };
  // The needle already ends in its separator, so only its start is checked. Bare field names below
  // must end at a delimiter too, or ID would be found in ID2.
  if (qualified) return search(dotted, false) || search(coloned, false);
  InterfacePtr<IFieldList> fields;
  LONG count = 0;
  if (FAILED(table->Fields(fields.Reset())) || FAILED(fields->FieldCount(&count))) return false;
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IFieldDefinition> field;
    BString fieldName;
    if (FAILED(fields->FieldAt(i, field.Reset())) || !field || FAILED(field->Name(&fieldName))) continue;
    if (search(ToString(fieldName), true)) return true;
  }
  return false;
}
