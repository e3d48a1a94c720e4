// The engine's validation: integration, rule checks and error matching are separate modules; the
// validation pass (validation_pass.h) wires them together step by step.
#include "topoengine/engine_seams.h"

#include "topoengine/validation_pass.h"

namespace topoengine {

GK_Status IntegrateAndCheck(ValidationRun& run) {
  ValidationPass pass(run);
  GK_Status status = pass.IntegrateMembers();
  for (const GK_RuleInstance* instance : run.rules) {
    if (!Failed(status)) status = pass.CheckInstance(*instance);
    if (!Failed(status) && run.instance_checked) status = run.instance_checked();
  }
  return status;
}

}  // namespace topoengine
