// Topology: marking an area dirty and switching the recording of dirty areas, through the
// topology's dirty-area manager.
#include "topology/topology.h"

#include "com/error_manager.h"

HRESULT Topology::MarkAreaDirty(IImportedGeometry* area) {
  HRESULT hr = dirtyAreaManager ? EnsureDirtyAreasConnected() : E_FAIL;
  if (SUCCEEDED(hr)) hr = dirtyAreaManager->AddDirtyArea(area, -1);
  return ReportUnlessReported(hr, &IID_ITopologyDirtyAreas, u"the topology's dirty areas cannot be recorded");
}

HRESULT Topology::SuspendDirtyAreaRecording() {
  return dirtyAreaManager ? dirtyAreaManager->SuspendRecording() : E_FAIL;
}

HRESULT Topology::ResumeDirtyAreaRecording() {
  return dirtyAreaManager ? dirtyAreaManager->ResumeRecording() : E_FAIL;
}
