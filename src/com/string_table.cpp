#include "com/string_table.h"

#include <vector>

std::span<const ModuleString> ModuleStringTable() {
  static const std::vector<ModuleString> table = [] {
    // The module's strings other than the error messages, by ID. A subsystem adds the texts its
    // classes load here, one row each, e.g. {282, u"Geometric Network"},
    std::vector<ModuleString> all = {
    };
    const std::span<const ModuleString> messages = ErrorMessageStrings();
    all.insert(all.end(), messages.begin(), messages.end());
    return all;
  }();
  return table;
}
