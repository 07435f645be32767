#pragma once

#include <stdexcept>
#include <string>
#include <vector>

// What a reader saw in a file but did not take, for the loader to tell.
struct TReadFindings {
  // Placemarks that gave nothing: polygons, multiple geometries, gx:Track and
  // the like.
  int SkippedPlacemarks = 0;
  // Of those: the ones whose lines sit inside a MultiGeometry, and the polygons
  // (a Polygon of its own or inside a MultiGeometry without lines).
  int SkippedMultiGeometryLines = 0;
  int SkippedPolygons = 0;
  // The first element of another program that seems to hold the depth of a
  // segment without ours, or "ele" when every altitude of such a segment is
  // negative (sounders that write depth so); empty when none does.
  std::string ForeignDepth;
};

// What one read of a file gave: whether it was read, the reader's report of
// it in order (the reasons, when it was not), and its findings.
struct TReadResult {
  bool Loaded = false;
  std::vector<std::string> Lines;
  TReadFindings Findings;
};

// Input that makes a whole file unreadable (a position that is not one); the
// readers catch it, log it and add nothing.
class EGPXReadError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
