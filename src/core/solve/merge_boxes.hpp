// Merging boxes that touch: the undecided boxes of a search come in clusters
// (around a multiple root, along a pole, at the edge of a function's domain),
// and a cluster reads better as one box than as the thousands of pieces the
// search cut it into.
#pragma once

#include "solve/box_list.hpp"

namespace varnelo::solve {

// The hulls of the clusters of boxes: two boxes are in one cluster when a
// chain of boxes, each sharing a point with the next (a face, an edge or a
// corner is enough), joins them. Each hull holds its cluster, so the hulls
// cover every box; they come in the order of their clusters' first boxes.
// With a slack s > 0, boxes also join where the gap between them is, in
// every variable, at most s times the sum of their two widths there (each
// box widened by s times its own width meets the other): the pieces a
// contractor left around one solution, a width apart, become one box.
BoxList merge_touching(const BoxList& boxes, double slack = 0);

}  // namespace varnelo::solve
