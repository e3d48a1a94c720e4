// The engine's features as the integration takes them and gives them back, internal to
// platform/topoengine: a decoded shape becomes an IntegrationFeature (ranked by its class's name
// record), the caller's curve runs become SegmentRuns, and an IntegratedFeature becomes a shape of
// the input's type and awareness again. Pure; no engine state.
#pragma once

#include <vector>

#include "geometry/shape.h"
#include "topoengine/feature_integration.h"
#include "topoengine/gk_records.h"

namespace topoengine {

// The parts of `shape` in the order of its shape buffer (so that the source segments the integration
// answers are the buffer's global vertex indexes), with the class's XY rank weight and weight. Each
// point is a part of its own; polygon rings are closed when they are not, and then `buffer_index`
// (when given) maps each input vertex back to its index in the buffer (else it stays empty).
IntegrationFeature IntegrationFeatureOf(const geometry::Shape& shape, const GK_ClassName& owner,
                                        std::vector<int32_t>* buffer_index = nullptr);

// The rings of an area polygon for IntegrationSettings::area; rings without area are left out.
std::vector<std::vector<IntegrationVertex>> AreaRingsOf(const geometry::Shape& area);

// The curve runs of a caller's record (none without a list).
std::vector<SegmentRun> SegmentRunsOf(const GK_Feature* record);

// The engine's status for an integration's result: {0, 0}; {GK_KIND_ARGUMENT, GK_ERROR_BAD_SHAPE};
// {GK_KIND_OVERLAY, 1}; {GK_KIND_MEMORY, GK_ERROR_OUT_OF_MEMORY}.
GK_Status StatusOfIntegration(IntegrationResult result);

// `integrated` as a shape of the type and awareness of `input`.
geometry::Shape ShapeOfIntegrated(const geometry::Shape& input, const IntegratedFeature& integrated);

}  // namespace topoengine
