// bench/run.sh addfiles [points]
//
// "Add Files..." of the survey file that gpxload writes (default 1 000 000
// points), headless with scripted dialogs, in a process of its own: the
// loader, then binding the map view, the shore-line shadow and the map figures
// as the window does after it. Prints the wall time, the process's user and
// system CPU time and its peak memory. Then the rest of the road to the map as
// "Interpolate" takes it with the window's first settings (extrapolation 5
// pixels, the don't-care radius twice that, style 8, every CPU): the mask
// rebuilt, the samples, the run and its picture (not smoothed); and the whole
// road from the file as one figure. Last the area alone (the map's tracks and
// shadow drawn, the mask built) beside the old drawing, every stroke in order,
// as the baseline, with the file read alone for scale (areas: the best of three).
//
// Then the same for a survey of as many points that lie far apart (each at a
// random spot of the lake, written into a folder of this run under TMPDIR):
// "Add Files..." as a whole, the load, and the area beside the old drawing, on
// the bench's map and on a small one.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <thread>
#include <iostream>
#include <string>
#include <vector>

#include "app/logic/DepthPreparation.h"
#include "app/logic/InterpolationArea.h"
#include "app/logic/Workspace.h"
#include "bench/FarApartSurvey.h"
#include "bench/SurveyFile.h"
#include "formats/GPXFile.h"
#include "mapview/GPXDraw.h"
#include "platform/Canvas.h"
#include "platform/Dispatcher.h"
#include "tests/app/ScriptedDialogs.h"
#include "tests/app/logic/WorkspaceProbe.h"
#include "tests/support/TempFolder.h"

namespace {

double Seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; }

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

constexpr char kFarApartName[] = "far-apart-survey.gpx";
constexpr TMapArea kBenchMap{1024, 768, true};  // the map the lake above is added to
constexpr TMapArea kSmallMap{320, 240, true};

// The area of `doc` as "Add Files..." builds it once the file is read: a view
// with the pens and colours of `source` (the workspace's), bound to a map of that
// size and fitted, its tracks and shadow drawn (long strokes last first, or the
// old way, every stroke in order), then the white frame, the shore lines and the
// mask.
struct TArea {
  double Seconds = 0;
  TBooleanArray Mask;
};
TArea BuildArea(TGPX& doc, const TGPXDraw& source, const TMapArea& map, bool lastFirst) {
  TGPXDraw view;
  view.GPXd = &doc;
  view.Options.CopyFrom(source.Options);
  view.TrackWidth = source.TrackWidth;
  view.DepthColorShallow = source.DepthColorShallow;
  view.DepthColorDeep = source.DepthColorDeep;
  view.MaxDepth = source.MaxDepth;
  view.ShadowMapEnabled = source.ShadowMapEnabled;
  view.ShadowMapTrackWidth = source.ShadowMapTrackWidth;
  view.ShadowMapTrackColor = source.ShadowMapTrackColor;
  view.StrokesLastFirst = lastFirst;
  TBitmap picture, shoreLine;
  TPointList shoreCoord;
  TValueList shoreDepth;
  TArea area;
  const auto start = std::chrono::steady_clock::now();
  BindAndFit(view, picture, map.Width, map.Height);
  TCanvas& shadow = view.ShadowMap.Canvas();
  shadow.Brush = {0xFFFFFF, TBrushStyle::bsSolid};
  shadow.FrameRect({0, 0, view.Width(), view.Height()});
  shoreLine.SetSize(view.Width(), view.Height());
  view.GenerateAllShorelinePolygons();
  PaintShoreLine(shoreLine, view.ShorelinePolygons);
  CombineMask(view.ShadowMap, shoreLine, view.Projection(), area.Mask, shoreCoord, shoreDepth);
  area.Seconds = SecondsSince(start);
  return area;
}

bool SameMask(const TBooleanArray& a, const TBooleanArray& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int x = 0; x < a.Width(); ++x)
    for (int y = 0; y < a.Height(); ++y)
      if (a[x][y] != b[x][y]) return false;
  return true;
}

// "Add Files..." of one file on the bench's map; false, with the dialogs it
// showed, when that file gave nothing to interpolate.
bool AddTheFile(TWorkspace& workspace, const TScriptedDialogs& dialogs, const std::string& path) {
  const bool interpolatable = workspace.AddFiles({path}, {}, kBenchMap).Interpolatable;
  for (const auto& shown : dialogs.shown) std::cerr << shown.text << "\n";
  return interpolatable && dialogs.shown.empty();
}

// "Add Files..." of the file in a workspace of its own, on the bench's map; then
// on each map the area built anew, with the old drawing as the baseline (the
// best of three runs each, in turns), both held to the mask "Add Files..."
// builds. False when the file gave nothing or a mask differs.
bool CompareAreas(const std::string& path, const std::string& survey, std::initializer_list<TMapArea> maps) {
  TScriptedDialogs dialogs;
  TWorkspace workspace(dialogs, [](const std::string&) {});
  auto start = std::chrono::steady_clock::now();
  if (!AddTheFile(workspace, dialogs, path)) return false;
  std::cout << survey << ": \"Add Files...\" " << numtext::FormatFixed(SecondsSince(start), 2) << " s in all on the "
            << kBenchMap.Width << " x " << kBenchMap.Height << " map\n";
  TGPX doc;
  TGPXFile reader;
  reader.GPXd = &doc;
  start = std::chrono::steady_clock::now();
  reader.ImportGPXFile(path);
  const double load = SecondsSince(start);
  // As the loader marks them: segments with depth are soundings, not shore lines.
  for (TGPXtrk& track : doc.trk)
    for (TGPXtrkseg& segment : track) segment.maxdepth = GetTrackSegMaxDepth(segment);
  std::cout << survey << ": load " << numtext::FormatFixed(load, 2) << " s (the file read alone)\n";
  bool same = true;
  for (const TMapArea& map : maps) {
    // The map takes the size and the view is fitted to all data at it, as
    // "Fit to Screen" fits it; the area is built anew from that view.
    workspace.MapResized(TMapKind::Source, map);
    workspace.FitView();
    workspace.BuildShadowArray();
    const TGPXDraw& view = TWorkspaceProbe::GPXView(workspace);
    double fastest[2] = {1e300, 1e300};  // by lastFirst
    bool sameHere = true;
    for (int run = 0; run < 3; ++run)
      for (const bool lastFirst : {true, false}) {
        const TArea area = BuildArea(doc, view, map, lastFirst);
        fastest[lastFirst] = std::min(fastest[lastFirst], area.Seconds);
        sameHere = sameHere && SameMask(TWorkspaceProbe::ShadowArray(workspace), area.Mask);
      }
    same = same && sameHere;
    std::cout << survey << ", " << map.Width << " x " << map.Height << " map, shadow pen "
              << view.ShadowMapTrackWidth << " px: area " << numtext::FormatFixed(fastest[1], 2)
              << " s, old drawing " << numtext::FormatFixed(fastest[0], 2) << " s (baseline); "
              << (sameHere ? "the same mask" : "THE MASKS DIFFER") << "\n";
  }
  return same;
}

int Road(const std::string& path) {
  TScriptedDialogs dialogs;
  std::vector<std::string> log;
  THeadlessDispatcher dispatcher;
  TWorkspaceSetup setup;
  setup.WindowThread = &dispatcher;  // the default interpolator, as the program runs
  TWorkspace workspace(dialogs, [&](const std::string& line) { log.push_back(line); }, std::move(setup));
  const auto start = std::chrono::steady_clock::now();
  if (!AddTheFile(workspace, dialogs, path)) return 1;
  const double seconds = SecondsSince(start);
  // The timer's first tick, then "Interpolate".
  workspace.TimerTick(5, 1, 999);
  bool finished = false;
  TInterpolationJob::TCallbacks callbacks;
  callbacks.Finished = [&] { finished = true; };
  const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (!workspace.Interpolate({5, 10, 0, 8, threads}, std::move(callbacks)).Started ||
      !dispatcher.PumpUntil([&] { return finished; }, std::chrono::minutes(10)) ||
      !workspace.CompleteInterpolation().Completed) {
    std::cerr << "the interpolation did not finish\n";
    return 1;
  }
  const double road = SecondsSince(start);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::cout << "log lines: " << log.size() << "\n"
            << "cpu: user " << numtext::FormatFixed(Seconds(usage.ru_utime), 2) << " s, system "
            << numtext::FormatFixed(Seconds(usage.ru_stime), 2) << " s\n"
            << "addfiles: " << numtext::FormatFixed(seconds, 2) << " s\n"
            << "interpolation (mask, samples, run on " << threads << " threads): "
            << numtext::FormatFixed(road - seconds, 2) << " s\n"
            << "whole road, file to map: " << numtext::FormatFixed(road, 2) << " s, peak "
            << survey::PeakMegabytes() << " MB\n";
  return 0;
}

int AddOnly(const std::string& path) {
  if (const int road = Road(path); road != 0) return road;
  // The odd file here: its strokes are short and close, and its area must cost no more than the old.
  return CompareAreas(path, "lake", {kBenchMap}) ? 0 : 1;
}

int FarApart(const std::string& path) { return CompareAreas(path, "far apart", {kBenchMap, kSmallMap}) ? 0 : 1; }

}  // namespace

int main(int argc, char** argv) {
  const auto measure = [](const std::string& path) {
    return std::filesystem::path(path).filename() == kFarApartName ? FarApart(path) : AddOnly(path);
  };
  if (argc == 3 && std::string(argv[1]) == "--read") return measure(argv[2]);
  if (const int lake = survey::Main(argc, argv, "addfiles", measure); lake != 0) return lake;
  const TTempFolder folder("addfiles-bench");
  const std::string path = folder.Path(kFarApartName);
  std::cout << "writing " << path << "\n";
  std::cout.flush();
  farapart::WriteSurvey(path, survey::PointsArgument(argc, argv));
  return survey::RunReaderProcess(path);
}
