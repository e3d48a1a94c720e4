/*
 * Loads each text on every call by its string-table number from the module GetResourceModule
 * returns; nothing is cached.
 */
#include "querytables/query_table_texts.h"

#include "com/module.h"

namespace {

constexpr UINT kDefaultNameText = 409;
constexpr UINT kOidFieldNameText = 410;

}  // namespace

String QueryTableDefaultName() { return String(kDefaultNameText, GetResourceModule()); }

String QueryTableOidFieldName() { return String(kOidFieldNameText, GetResourceModule()); }
