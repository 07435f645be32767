#pragma once

// A survey of the synthetic lake whose soundings lie far apart: each one at a
// random spot of open water, so that every stroke between two of them crosses a
// good part of the lake (hundreds of pixels on a fitted map), the hardest case
// for drawing the tracks and the area to interpolate.

#include <cmath>
#include <cstdint>
#include <string>

#include "formats/GPXFile.h"
#include "model/GPX.h"
#include "tests/support/SyntheticLake.h"
#include "tests/support/TrackBuilder.h"

namespace farapart {

// Writes `points` soundings, one track of one segment, in the program's GPX
// dialect. The same count gives the same file.
inline void WriteSurvey(const std::string& path, int points) {
  const TSyntheticLake lake(1000);  // only its outline and its bottom are used
  std::uint64_t state = 42;
  auto uniform = [&state] {  // SplitMix64: the same numbers on every platform
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<double>((z ^ (z >> 31)) >> 11) * 0x1.0p-53;
  };
  TTrackPoints soundings;
  while (static_cast<int>(soundings.size()) < points) {
    const double longitude = lake.West() + uniform() * (lake.East() - lake.West());
    const double latitude = lake.South() + uniform() * (lake.North() - lake.South());
    if (lake.InWater(longitude, latitude))
      soundings.push_back({latitude, longitude, std::round(lake.DepthAt(longitude, latitude))});
  }
  TGPX doc;
  doc.trk.Add(MakeTrack({soundings}, "Far-apart survey"));
  double time = 45000.0;  // one sounding a second, from an afternoon in 2023
  for (TGPXwpt& point : doc.trk.GetTrack(0)->GetTrkSeg(0)->Waypoints()) {
    point.Altitude = 412.5;
    point.DateTime = time;
    time += 1.0 / 86400.0;
  }
  TGPXFile file;
  file.GPXd = &doc;
  file.ExportGPX(path);
}

}  // namespace farapart
