// NameValidationHelper: the provider's check of table and field names (made by class ID,
// CLSID_NameValidationHelper, and given the workspace by SetWorkspace). A name is valid when it
// holds 1 to 160 UTF-16 units, all ASCII letters, digits or "_" (so no quote, semicolon or control
// character: a valid name can end no literal or statement), does not start with a digit and
// is no reserved word of the workspace's ISqlNameRules (ignoring case). The corrected name puts
// "_" for each other character, before a leading digit, for an empty name and after a reserved
// word, and is cut to 160 units. Without a workspace no word counts as reserved. Used by one
// thread at a time.
#pragma once

#include <string>
#include <string_view>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/fields.h"
#include "interfaces/provider.h"
#include "interfaces/workspace.h"

class NameValidationHelper final : public ComObject<INameValidation> {
 public:
  explicit NameValidationHelper(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // *corrected (null first) is a new field list (CLSID_Fields) of copies (IDuplicable) of the
  // fields, each named by its corrected name. S_OK; E_POINTER for null `fields` or `corrected`;
  // E_NOINTERFACE for a field that cannot be copied or renamed; a failing read or copy.
  HRESULT ValidateFieldList(IFieldList* fields, IFieldList** corrected) override;
  // *invalid tells whether `name` (null: empty) is invalid; *corrected (null first) is a new BSTR
  // of the corrected name. S_OK; E_POINTER for a null out-pointer; E_OUTOFMEMORY.
  HRESULT ValidateTableName(BSTR name, BSTR* corrected, VARIANT_BOOL* invalid) override;
  // E_NOTIMPL.
  HRESULT ReservedValidation1() override;
  HRESULT ReservedValidation2() override;
  // Keeps `workspace` (null: none) for its reserved words. S_OK.
  HRESULT SetWorkspace(IWorkspace* workspace) override;

  // The longest valid name, in UTF-16 units.
  static constexpr size_t kMaxNameLength = 160;

 private:
  // `name` corrected into *corrected; whether `name` was invalid.
  bool Correct(std::u16string_view name, std::u16string* corrected) const;
  // A copy of `field` named by its corrected name, into *copy.
  HRESULT CorrectedField(IFieldDefinition* field, InterfacePtr<IFieldDefinition>* copy) const;

  InterfacePtr<IWorkspace> workspace_;
};
