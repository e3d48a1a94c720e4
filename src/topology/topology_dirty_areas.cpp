// Topology: marking an area dirty and switching the recording of dirty areas, through the
// topology's dirty-area manager.
#include "topology/topology.h"

HRESULT Topology::MarkAreaDirty(IImportedGeometry* area) {
  if (!dirtyAreaManager) return E_FAIL;
  const HRESULT hr = EnsureDirtyAreasConnected();
  if (FAILED(hr)) return hr;
  return dirtyAreaManager->AddDirtyArea(area, -1);
}

HRESULT Topology::SuspendDirtyAreaRecording() {
  return dirtyAreaManager ? dirtyAreaManager->SuspendRecording() : E_FAIL;
}

HRESULT Topology::ResumeDirtyAreaRecording() {
  return dirtyAreaManager ? dirtyAreaManager->ResumeRecording() : E_FAIL;
}
