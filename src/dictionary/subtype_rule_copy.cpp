#include "dictionary/subtype_rule_copy.h"

#include <array>

#include "com/interface_ptr.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/relationship_rules.h"
#include "interfaces/rows.h"
#include "interfaces/rules.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace {

// The subtype columns copied as stored, in the order of the copy's sub-fields.
const std::array<BSTR, 2> kSubtypeColumns = {GDB_Subtypes::SubtypeCode, GDB_Subtypes::SubtypeName};
// The GDB_AttrRules columns copied, in the order of the copy's sub-fields.
const std::array<BSTR, 3> kAttributeRuleColumns = {GDB_AttrRules::Subtype, GDB_AttrRules::FieldName,
                                                   GDB_AttrRules::DomainName};
// The position of DomainName among the values a rule copy reads.
constexpr size_t kDomainNameValue = 2;

// The domain name *value as the destination names it: the source name as text, replaced by the
// translator's entry's name when that differs other than in letter case. DISP_E_TYPEMISMATCH when
// the value cannot become text; the failure of the translator or of its entry (*value unchanged).
HRESULT TranslateDomainName(IDomainNameTranslator* translator, Variant* value) {
  String name;
  HRESULT hr = StoredValueAsText(*value, &name);
  InterfacePtr<IDomainNameEntry> entry;
  if (FAILED(hr) || FAILED(hr = translator->TranslateDomainName(BString(name), entry.Reset()))) return hr;
  if (entry) {
    BString translated;
    if (FAILED(hr = entry->TranslatedName(&translated))) return hr;
    if (name.CompareNoCase(TextOf(translated).View()) != 0) name = TextOf(translated);
  }
  *value = Variant(name.View());
  return S_OK;
}

}  // namespace

HRESULT CopySubtypeRecords(IWorkspace* source, IWorkspace* destination, LONG sourceClassId, LONG destinationClassId) {
  return CopyClassRows(source, destination, GDB_Subtypes::kTable, GDB_Subtypes::ClassID, kSubtypeColumns, sourceClassId,
                       destinationClassId);
}

HRESULT CopyAttributeRules(IWorkspace* source, IWorkspace* destination, LONG sourceClassId, LONG destinationClassId,
                           IDomainNameTranslator* translator) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IRowCursor> rows;
    std::array<LONG, 6> from{};
    HRESULT hr = SearchRulesToCopy(source, GDB_AttrRules::kTable, kRuleTypeAttribute, sourceClassId,
                                   kAttributeRuleColumns, rows.Reset(), from.data());
    if (FAILED(hr)) return hr;
    InterfacePtr<IStoredRow> row;
    while ((hr = rows->NextRow(row.Reset())) == S_OK) {
      std::array<Variant, 6> values;
      if (FAILED(hr = ReadColumnValues(row.Get(), from.data(), from.size(), values.data()))) return hr;
      if (translator && FAILED(hr = TranslateDomainName(translator, &values[kDomainNameValue]))) return hr;
      RuleCopyInserts inserts;
      if (FAILED(hr = inserts.Open(destination, destinationClassId, GDB_AttrRules::kTable, kAttributeRuleColumns)) ||
          FAILED(hr = inserts.Insert(values.data())))
        return hr;
    }
    return hr;
  });
}
