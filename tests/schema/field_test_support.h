// Helpers of the schema-value tests: new fields, field lists and index definitions made through the
// class table, and reading texts and flags back in one expression.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "interfaces/fields.h"
#include "ole/bstr.h"
#include "schema/create_support.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"

namespace field_test {

using schema_test::Create;

// The text of a BSTR, which is freed; "<null>" for null.
inline std::u16string Take(BSTR text) {
  std::u16string result = text ? std::u16string(text, SysStringLen(text)) : u"<null>";
  SysFreeString(text);
  return result;
}

// A text read by a getter such as IFieldDefinition::Name; "<failed>" when it fails.
template <class Object, class Getter>
std::u16string Text(const Object& object, Getter getter) {
  BSTR text = nullptr;
  if (FAILED((object.Get()->*getter)(&text))) return u"<failed>";
  return Take(text);
}

// A new field named `name` of type `type`.
inline InterfacePtr<IFieldDefinitionEdit> NewField(const char16_t* name, LONG type = kFieldTypeInteger) {
  auto field = Create<IFieldDefinitionEdit>(CLSID_Field);
  EXPECT_EQ(field->SetName(BString(name)), S_OK);
  EXPECT_EQ(field->SetType(type), S_OK);
  return field;
}

// A new list holding new integer fields with the given names, added one by one.
inline InterfacePtr<IFieldListEdit> NewFieldList(std::initializer_list<const char16_t*> names) {
  auto list = Create<IFieldListEdit>(CLSID_Fields);
  for (const char16_t* name : names) EXPECT_EQ(list->AddField(NewField(name).Get()), S_OK);
  return list;
}

// ContentEquals of `a` with `b` as (HRESULT, VARIANT_BOOL) folded into one value: 1 equal, 0 not
// equal, -1 for any other answer.
template <class A, class B>
int ContentEquals(const A& a, const B& b) {
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(a);
  VARIANT_BOOL equal = 1;
  const HRESULT hr = duplicable->ContentEquals(UnknownRef::ConstructQuery(b).Get(), &equal);
  if (hr == S_OK && equal == VARIANT_TRUE) return 1;
  if (hr == S_FALSE && equal == VARIANT_FALSE) return 0;
  return -1;
}

// A duplicate of `source` asked for I.
template <class I, class Source>
InterfacePtr<I> Duplicate(const Source& source) {
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(source);
  InterfacePtr<IUnknown> copy;
  EXPECT_EQ(duplicable->Duplicate(copy.Reset()), S_OK);
  return InterfacePtr<I>::ConstructQuery(copy);
}

}  // namespace field_test
