// Merging nearby boxes: the undecided boxes of a search come in clusters
// (around a multiple root, along a pole, at the edge of a function's domain,
// or wherever f is too flat for its enclosures to tell it from 0), and a
// cluster reads better as one box than as the thousands of pieces the search
// cut it into. The pieces of a cluster touch, or leave between them gaps the
// search proved free of roots; a hull covers those gaps too, so it still
// holds every point of its boxes.
#pragma once

#include <cstddef>
#include <vector>

#include "solve/box_list.hpp"

namespace varnelo::solve {

// The hulls of the clusters of boxes. Two boxes are near where the gap
// between them (the largest distance between their sides along one
// variable, 0 where they share a point) is at most the widest side of
// either: touching boxes, and a small box beside a larger one. A cluster is
// what chains of near boxes join, and the hulls are merged again in the same
// way until no two are near. Far apart small boxes (two separate double
// roots) stay apart. The hulls cover every box; they come in the order of
// their clusters' first boxes; hull_of, where given, receives the index of
// the hull of each box.
BoxList merge_nearby(const BoxList& boxes, std::vector<std::size_t>* hull_of = nullptr);

}  // namespace varnelo::solve
