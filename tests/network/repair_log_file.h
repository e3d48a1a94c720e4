// ReadRepairLog: the bytes of a repair log file as written (an empty text for a missing file), for
// the repair tool's tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace network_test {

inline std::string ReadRepairLog(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace network_test
