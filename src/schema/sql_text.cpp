/*
 * Composes the quoted pieces of SQL statements: delimited names, text literals and ID lists.
 * SqlNameQuoter asks the name rules for both delimiters once, at construction; ColumnName then
 * builds on TableName, and both rest on Identifier. Names and texts share one doubling loop,
 * AppendDoubled, which is given the unit to double and a way to append.
 */
#include "schema/sql_text.h"

#include <string>

#include "interfaces/workspace.h"
#include "wendle/hand_out.h"
#include "wendle/bstring.h"

namespace {

constexpr LONG kOpeningIdentifierDelimiter = 3;
constexpr LONG kClosingIdentifierDelimiter = 4;
// The SQL standard's identifier delimiter, used when the dialect cannot tell its own.
constexpr char16_t kStandardDelimiter[] = u"\"";

// The dialect's special character `code`: its answer (possibly empty), or the standard delimiter
// when it cannot answer.
String SpecialCharacter(ISqlNameRules* rules, LONG code) {
  BString text;
  // Only a missing or failing answer brings in the standard delimiter; an empty answer is kept and
  // means no delimiting.
  if (!rules || FAILED(rules->SpecialCharacter(code, &text))) return String(kStandardDelimiter);
  return TextOf(text);
}

// `text` with each occurrence of `unit` doubled, handed piece by piece to `append(data, length)`.
template <class Append>
void AppendDoubled(std::u16string_view text, std::u16string_view unit, Append&& append) {
  // An empty unit would match at start again and again without advancing, and the loop below would
  // not end.
  if (unit.empty()) {
    append(text.data(), text.size());
    return;
  }
  size_t start = 0;
  // For it's and a single quote, the match at 2 appends it' and then ', and the tail appends s,
  // giving it''s. The search resumes after the match, so an added unit is not doubled again.
  for (size_t at = text.find(unit); at != std::u16string_view::npos; at = text.find(unit, start)) {
    append(text.data() + start, at + unit.size() - start);
    append(unit.data(), unit.size());
    start = at + unit.size();
  }
  append(text.data() + start, text.size() - start);
}

// `text` with each occurrence of `unit` doubled, appended to `out`.
void AppendDoubling(std::u16string_view text, std::u16string_view unit, String* out) {
  AppendDoubled(text, unit, [out](const char16_t* data, size_t length) { out->Append(data, LONG(length)); });
}

}  // namespace

SqlNameQuoter::SqlNameQuoter(ISqlNameRules* rules)
    : rules_(rules),
      open_(SpecialCharacter(rules, kOpeningIdentifierDelimiter)),
      close_(SpecialCharacter(rules, kClosingIdentifierDelimiter)) {}

SqlNameQuoter SqlNameQuoter::ForDataset(IUnknown* dataset) {
  // A workspace answers the rules itself (its IDataset::Workspace is not supported).
  InterfacePtr<ISqlNameRules> rules;
  // If the workspace route fails too, rules stays null and the constructor uses the standard
  // double quote.
  if (FAILED(rules.QueryFrom(dataset))) {
    InterfacePtr<IDataset> asDataset;
    InterfacePtr<IWorkspace> workspace;
    if (SUCCEEDED(asDataset.QueryFrom(dataset)) && SUCCEEDED(asDataset->Workspace(workspace.Reset())))
      rules.QueryFrom(workspace);
  }
  return SqlNameQuoter(rules.Get());
}

String SqlNameQuoter::Identifier(std::u16string_view name) const {
  String quoted = open_;
  // Only the closing delimiter could end the name early: with [ and ], a]b becomes [a]]b].
  AppendDoubling(name, close_.View(), &quoted);
  quoted += close_;
  return quoted;
}

String SqlNameQuoter::TableName(const String& name) const {
  BString database, owner, table;
  if (!rules_ || FAILED(rules_->SplitQualifiedName(BString(name), &database, &owner, &table)))
    return Identifier(name.View());
  const String databasePart = TextOf(database), ownerPart = TextOf(owner);
  String quoted;
  if (!databasePart.IsEmpty()) quoted = Identifier(databasePart.View()) + u".";
  if (!ownerPart.IsEmpty()) quoted += Identifier(ownerPart.View());
  // A database without an owner still gets the owner's period: db and t give "db".."t", while db,
  // o and t give "db"."o"."t".
  if (!quoted.IsEmpty()) quoted += u".";
  quoted += Identifier(TextOf(table).View());
  return quoted;
}

String SqlNameQuoter::ColumnName(const String& name) const {
  const std::u16string_view text = name.View();
  // The last period splits the name: a.b.c is column c of table a.b.
  const size_t period = text.rfind(u'.');
  if (period == std::u16string_view::npos) return Identifier(text);
  return TableName(String(text.data(), LONG(period))) + u"." + Identifier(text.substr(period + 1));
}

String SqlTextLiteral(std::u16string_view text) {
  String literal(u"'");
  AppendDoubling(text, u"'", &literal);
  literal += u"'";
  return literal;
}

void AppendQuotesDoubled(std::u16string_view text, std::u16string* out) {
  AppendDoubled(text, u"'", [out](const char16_t* data, size_t length) { out->append(data, length); });
}

String SqlQuotesDoubled(std::u16string_view text) {
  String doubled;
  AppendDoubling(text, u"'", &doubled);
  return doubled;
}

String SqlIdList(std::span<const LONG> ids, std::u16string_view beforeEach) {
  std::u16string text;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) text += u',';
    text += beforeEach;
    const std::string digits = std::to_string(ids[i]);
    text.append(digits.begin(), digits.end());
  }
  return String(text.data(), LONG(text.size()));
}
