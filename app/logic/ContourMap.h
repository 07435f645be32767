#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/logic/InterpolatedMap.h"
#include "app/logic/MapMouse.h"
#include "app/logic/SourceMap.h"
#include "gridding/MovingSquares.h"
#include "model/GPX.h"
#include "platform/Bitmap.h"

class TDialogs;
class TGPXDraw;

// The contour map: the contours traced on a finished map (IsoData), drawn on the
// ISO Contour picture and shown on the HT Contour map through their own view,
// and their saves: the contour tracks as GPX and as the device's HT files.
class TContourMap {
public:
  using TLog = std::function<void(const std::string&)>;

  // The contours are drawn on `isoMap` and shown on `picture`; `dialogs` and
  // `log` get what the saves have to say. All outlive the map.
  TContourMap(TBitmap& isoMap, TBitmap& picture, TDialogs& dialogs, TLog log);
  ~TContourMap();
  TContourMap(const TContourMap&) = delete;
  TContourMap& operator=(const TContourMap&) = delete;

  const TGPX& Data() const { return *fData; }
  TGPXDraw& View() { return *fView; }
  const TGPXDraw& View() const { return *fView; }
  TMapMouse& Mouse() { return fMouse; }
  const TMapMouse& Mouse() const { return fMouse; }
  bool Shown() const { return fShown; }  // contours were traced and bound to the view
  bool Tracing() const { return fTracing; }
  bool FitPending() const { return fFitPending; }

  // What a trace answers.
  struct TAnswer {
    bool Traced = false;
    int Tracks = 0;                   // the contour tracks traced (the shore lines not counted)
    std::int64_t Points = 0;          // their counted size, k = 9
    TMouseMode ContourMode = mmMove;  // of the contour map, which was cleared
    bool Stopped = false;             // Stop ended it: there are no contours
  };
  // Empties the contours, traces the levels 0, step, 2 step, ... of `map`, whose
  // picture is `mapPicture`, while the level does not exceed its maximum depth +
  // 1, then appends every shore line of `loaded` as a track of its own and draws
  // it, and binds the view at `area`. `host` (may be null) sees the progress and
  // pumps between levels.
  TAnswer Trace(const TInterpolatedMap& map, const TBitmap& mapPicture, int step, const TGPX& loaded, int trackWidth,
                const TMapArea& area, TIsoMapHost* host);
  // Ends a trace going on at its next level; it leaves no contours.
  void Stop() {
    if (fTracing) fStopRequested = true;
  }

  // The view shows the contours on its picture at the map's area, fitted to
  // them; bound while hidden, it is fitted again once visible.
  void Bind(const TMapArea& area, std::int32_t maxDepth);
  // The picture took a new size: the view keeps its area (or is fitted, as Bind says).
  void Resize(const TMapArea& area);
  void Fit();
  // No contours: the view cleared and unbound. The unlinked data comes back.
  [[nodiscard]] TGPXUnlinked Clear();

  // "Save Tracks...": the contours as GPX.
  void SaveTracks();
  // "Create HT-File": the contours cut into files the device accepts, each
  // offered in the save dialog as 000.ht, 001.ht, ...; a cancelled dialog skips
  // its file, a No to replacing one ends the command. `showState` gets the state
  // label's texts: "done" and the upload instructions only when every file was
  // written, else "Not written" or "1 of 2 files written".
  void CreateHTFiles(const std::string& trackName, const std::function<void(const std::string&)>& showState);

private:
  friend class TWorkspaceProbe;

  void Log(const std::string& line) const;

  TBitmap& fIsoMap;
  TBitmap& fPicture;
  TDialogs& fDialogs;
  TLog fLog;
  std::unique_ptr<TGPX> fData;
  std::unique_ptr<TGPXDraw> fView;
  TMapMouse fMouse;
  bool fShown = false;
  bool fFitPending = false;
  bool fTracing = false;
  bool fStopRequested = false;
};
