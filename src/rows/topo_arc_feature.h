// TopoArcFeature: the arc of a coverage-topology dataset, a line whose two ends are nodes of the
// dataset's node class. The arc records the object IDs of its from- and to-node in its fields
// "FNODE#" and "TNODE#" (or "$FROMNODE" and "$TONODE") and keeps that record true: storing a new arc,
// or one whose line moved beyond the shape tolerance, finds the nodes at its ends (creating the
// missing ones) and writes their IDs, setting each node's "ARC#" to the arc; deleting an arc deletes
// the nodes only it used. Deletion (alone or in a set) is refused in a dataset with polygons or
// routes, whose topology an arc cannot repair; SetShape and the set moves, rotations and removals
// are refused always (the frame's table); StoreDirect and SetShapeDirect do none of this. A split
// replaces the arc by two new arcs sharing a node at the split point. Created by class ID as the arc
// class's instance class; the rest is the frame's (rows/topo_feature.h).
//
// Choices:
// - The split checks its splitter and computes both lines before it collects the arc's
//   relationships, and runs in one workspace transaction (unless one is open): a failure after that,
//   a piece's Store included, undoes the whole split, as RowObject's split does.
// - The end points are the line's `ICurveShape` from- and to-points; an end node found at the start
//   and again at the end (a closed arc) has its "ARC#" brought up to date once.
// - A failed end-node creation ends the node assignment with E_FAIL (which Store does not look at).
// - A collected set member that does not answer `ITopoFeature` makes the set deletion answer E_FAIL.
// - Node fields and "ARC#" are read and written as 32-bit integers; a node whose "ARC#" holds
//   another type is rewritten.
// - The shape tolerance comparison needs the baseline shape's spatial reference (the class's, which
//   every stored shape comes back with); a shape without one is compared exactly.
#pragma once

#include "geometry/points.h"
#include "interfaces/classes.h"
#include "interfaces/tables.h"
#include "rows/topo_feature.h"
#include "wendle/object_set.h"

class TopoArcFeature final : public TopoFeature {
 public:
  explicit TopoArcFeature(IUnknown* outer) noexcept : TopoFeature(outer, kTopoKindArc) {}

  // The node assignment (AssignNodes) for a new arc, or for a stored one whose shape changed and no
  // longer matches its baseline (ShapesMatch); then the inner feature's Store, whose answer this is.
  // The node assignment's answer is not looked at.
  HRESULT Store() override;
  // kFeatureMutuallyExclusive (reported with IFeatureRow), nothing changed, when the dataset has a
  // class named "polygon" or "route" (before a first "."); else DeleteFeature.
  HRESULT Delete() override;
  // Deletes the nodes at the arc's ends that no other arc reaches (an arc reaches an end when it meets
  // the node search area there), then the inner feature's Delete, whose answer this is.
  HRESULT DeleteFeature() override;
  // E_POINTER without a set; the refusal of Delete. Otherwise the members of the arc's own table are
  // taken out of `objects` (other members stay) and, unless already deleted, deleted in the set's
  // order with DeleteFeature (the first failure: E_FAIL, earlier arcs stay deleted), or by the
  // class's DeleteSetWithParts when the dataset has no node class (its failure: E_FAIL). E_FAIL when
  // a member's table cannot be read or the classes cannot be had.
  HRESULT DeleteObjectSet(IObjectSet* objects) override;
  // Two new arcs of the class replace this one, split at `splitter` (put into the class's spatial
  // reference first): the parts before the split point and from it, each given this arc's values and
  // stored (which assigns their nodes: the first creates the one at the split point, the second
  // finds it), this arc's relationships carried over and the arc deleted with DeleteFeature. The
  // pieces in a new set in *pieces. The splitter and the split are checked before anything changes:
  // kSplitNeedsPointSplitter for a splitter that is no point, kSplitZeroLengthPolyline when the point
  // splits nothing (an end), both reported with IFeatureShapeEdits. The split runs in one workspace
  // transaction (unless one is open already): any later failure, a piece's Store included, undoes it
  // as a whole and is answered. E_POINTER without `pieces`.
  HRESULT Split(IImportedGeometry* splitter, IObjectSet** pieces) override;

 private:
  // Writes the IDs of the nodes at the arc's ends into its node fields (SetValueDirect, VT_I4),
  // creating missing nodes, when the dataset has a node class and the arc a polyline shape. S_OK
  // also when there is nothing to do; E_FAIL when a class, an end point, a node or a field write
  // fails (nodes created or updated before stay).
  HRESULT AssignNodes() noexcept;
  // The node at `point` (the first the node class's search around it returns) in *node, null when
  // none. The search's failure.
  HRESULT NodeAt(IGeometryClass* nodeClass, IPointCoords* point, double tolerance, IFeatureRow** node) noexcept;
  // Sets `node`'s "ARC#" to this arc and stores the node, unless it names the arc already. E_FAIL when
  // the write fails.
  HRESULT PointNodeHere(IFeatureRow* node, LONG arcId) noexcept;
  // A new node at `point` whose "ARC#" is `arcId`, stored; its object ID in *nodeId. E_FAIL on any
  // failure.
  HRESULT CreateEndNode(IGeometryClass* nodeClass, IPointCoords* point, LONG arcId, LONG* nodeId) noexcept;
  // The arc class and its node class (null when the dataset has none). E_FAIL when either lookup
  // fails.
  HRESULT Classes(InterfacePtr<IGeometryClass>& arcClass, InterfacePtr<IGeometryClass>& nodeClass) noexcept;
  // The two new arcs of a split, with the shapes `halves`, after the inner feature's OnBeforeSplit:
  // each created by the class, given its shape directly, this arc's values and stored, and added to
  // a new set in `made` (which holds the arcs stored so far on failure). The first failure.
  HRESULT StorePieces(InterfacePtr<IImportedGeometry> (&halves)[2], InterfacePtr<IObjectSet>& made) noexcept;
  // The spatial search of `featureClass` around `point` (its envelope grown by `tolerance` in x and
  // in y, relation 1, in the point's spatial reference), with a cursor in *cursor.
  static HRESULT SearchAround(IGeometryClass* featureClass, IPointCoords* point, double tolerance,
                              IFeatureRowCursor** cursor) noexcept;
  // Whether the dataset has a polygon or route class (a failing lookup counts as none).
  bool HasPolygonsOrRoutes() noexcept;

  LONG fromField_ = -1;     // the arc class's "FNODE#" (or "$FROMNODE"), recomputed by AssignNodes
  LONG toField_ = -1;       // the arc class's "TNODE#" (or "$TONODE")
  LONG nodeArcField_ = -1;  // the node class's "ARC#"
};
