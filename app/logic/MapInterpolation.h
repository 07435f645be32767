#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/logic/InterpolatedMap.h"
#include "app/logic/InterpolationJob.h"
#include "app/logic/SourceMap.h"
#include "model/CommonTypes.h"
#include "platform/Bitmap.h"

class TDialogs;
class TDispatcher;
class TGPX;

// What an interpolation run reads from the window.
struct TRunRequest {
  int ExtrapolationRadius = 30;  // pixels
  int DontCareRadius = 60;       // pixels
  int SmoothingRuns = 2;         // passes over the finished picture
  int Power = 8;                 // the interpolator's style, 2 to 14
  int Threads = 1;               // workers at once
};

// The interpolation run: its samples, the grids its workers fill, its job, and
// the finished map with what it was computed with. A run is started on a snapshot
// of the source map and completed once, into its picture.
class TMapInterpolation {
public:
  using TLog = std::function<void(const std::string&)>;

  // How runs make their interpolator and start their workers (empty: the fast
  // Shepard interpolator, a worker thread per band), and the window thread they
  // report to; `dialogs` and `log` get what a run has to say. All outlive the run.
  TMapInterpolation(TDispatcher* windowThread, TInterpolationJob::TInterpolatorFactory makeInterpolator,
                    TInterpolationJob::TBandStarter startBand, TDialogs& dialogs, TLog log);
  ~TMapInterpolation();
  TMapInterpolation(const TMapInterpolation&) = delete;
  TMapInterpolation& operator=(const TMapInterpolation&) = delete;

  bool Running() const { return fJob && fJob->Running(); }
  // The run has ended and its map was taken: the map and its picture exist.
  bool Completed() const { return fCompleted; }
  const std::optional<TInterpolatedMap>& Map() const { return fMap; }
  const TDoubleArray& Depths() const { return fInterpolVArray; }  // fractions of the map's maximum depth

  // Thins `data` by `steps` and takes the samples of the next run: the shore
  // samples followed by every track point.
  void PrepareSamples(TGPX& data, const TSourceMap& area, const TThinningSteps& steps);
  // Starts a run over the source map as it is now (its projection, size and mask),
  // at `maxDepth` and in these colours, on fresh grids.
  void Start(const TRunRequest& request, const TSourceMap& area, std::int32_t maxDepth, TColor shallow, TColor deep,
             TInterpolationJob::TCallbacks callbacks);
  // Hands out no further band.
  void Stop();

  // What the end of a run left.
  struct TOutcome {
    bool Completed = false;      // false: the run was stopped, has not ended, or was completed before
    std::string MissingColumns;  // "0-14, 795-810": columns that stay black; empty when none
  };
  // Once the job has ended: keeps the map and makes its picture (the colour
  // grid, smoothed as asked, the shore lines of `data` over it). Once: a second
  // call changes nothing.
  TOutcome Complete(TBitmap& picture, const TGPX& data, int trackWidth);

  // Forgets the run, its samples, grids and map; not while one is running.
  void Clear();

private:
  friend class TWorkspaceProbe;

  TDispatcher* fWindowThread;
  TInterpolationJob::TInterpolatorFactory fMakeInterpolator;
  TInterpolationJob::TBandStarter fStartBand;
  TDialogs& fDialogs;
  TLog fLog;

  std::shared_ptr<TPointList> fInCoord;
  std::shared_ptr<TValueList> fInDepth;
  TColorArray fInterpolArray;
  TDoubleArray fInterpolVArray;
  std::optional<TInterpolatedMap> fMap;
  std::unique_ptr<TInterpolationJob> fJob;
  int fSmoothingRuns = 0;  // of the running job
  bool fCompleted = false;
};
