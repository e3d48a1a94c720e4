// Runs a scenario of the com tests in a fresh process, for what happens only while libkestrum loads
// and unloads: the choice of the resource module, the one-time start of the run-time libraries, the
// module path that registration writes.
//
// The parent copies libkestrum into a folder of its own (with a resource file when asked), then runs
// com_test again with LD_LIBRARY_PATH naming that folder, so that the child loads the copy, and with
// the environment of the case. The child (the test FreshProcess.Child, skipped in a normal run)
// carries out the scenario and prints "child:key=value" lines; the parent reads them back.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "test_support/temp_folder.h"

struct ChildResult {
  int exitStatus = -1;                        // the child's exit status (0: its test passed)
  std::string output;                         // everything it printed, for failure messages
  std::map<std::string, std::string> values;  // its "child:key=value" lines
};

// Copies libkestrum into `folder`/`subfolder` (created) and, when `resourceText` is given, writes a
// ResKestrum.res beside it holding string 1 = `resourceText`. Answers the copy's folder.
std::string PrepareLibraryCopy(const TempFolder& folder, const std::string& subfolder, const char* resourceText);

// Runs `scenario` in a child over the library copy in `libraryFolder`, with the language variables
// and right-to-left switches cleared and then `environment` ("NAME=value") added.
ChildResult RunFreshProcess(const std::string& scenario, const std::string& libraryFolder,
                            const std::vector<std::string>& environment);

// Runs `program` with `arguments` and the inherited environment (language variables, right-to-left
// switches and LD_LIBRARY_PATH cleared) plus `environment`; collects its output as RunFreshProcess.
ChildResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment);
