#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/logic/CommandStates.h"
#include "app/logic/ContourMap.h"
#include "app/logic/InterpolationJob.h"
#include "app/logic/MapFigures.h"
#include "app/logic/MapInterpolation.h"
#include "app/logic/MapMouse.h"
#include "app/logic/SourceMap.h"
#include "gridding/MovingSquares.h"
#include "model/CommonTypes.h"
#include "model/GPX.h"
#include "platform/Bitmap.h"

class TCanvas;
class TDialogs;
class TDispatcher;
class TGPXDraw;
struct TReadResult;
class TGPXtrkList;
class TGPXtrkseg;
class TObject;
class TProjectTreeModel;

// The pictures the workspace draws on: the Source Tracks map, the shore lines
// the area is built from, the interpolated map, the traced contours over it and
// the HT Contour map.
enum class TPicture { Source, ShoreLine, Interpolated, IsoMap, Contour };
inline constexpr std::size_t kPictureCount = 5;

// What the workspace works with besides its data: the pictures the windows show
// (the windows hand in their image controls' pictures; a picture not handed in
// is the workspace's own), the window thread a run reports to, and how a run
// makes its interpolator and starts its workers.
struct TWorkspaceSetup {
  std::array<TBitmap*, kPictureCount> Pictures{};  // by TPicture; null: the workspace's own
  TDispatcher* WindowThread = nullptr;              // needed for a run; must outlive the workspace
  TInterpolationJob::TInterpolatorFactory MakeInterpolator;  // empty: the fast Shepard interpolator
  TInterpolationJob::TBandStarter StartBand;                 // empty: a worker thread per band
};

// What "Add Files..." reads from the window besides the files.
struct TLoadOptions {
  bool AddDepth = false;   // ask a depth for data without one
  bool AddOffset = false;  // ask an offset added to every depth
  std::int32_t ExtrapolationRadius = 30;  // the shadow pen's width, pixels
};

// A command refused because an interpolation runs or "ISO Map" traces: it would
// change or free what the run's workers or the tracer use. Its text tells the
// user what to do.
class EWorkspaceBusy : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The state both windows share, behind one façade: the loaded data and its
// colours, and three parts built from it: the source map (its view, mouse, the
// interpolation area and the radii; SourceMap.h), the interpolation run (the
// samples, the grids, the job and the finished map; MapInterpolation.h) and the
// contour map (the trace, its view and its saves; ContourMap.h). Each user
// command is one operation here: the windows read their controls, call it and
// show what it answers; they never write the state, so the rules that tie the
// parts together, the order of the steps and the refusals live here only.
//
// Everything runs in the window thread. While a run or a trace is going on the
// view, the mask and the samples must stay as they are, and the run's workers
// must keep what they use: the commands that would change them (loading, another
// run or trace, "Start over", completing the run) refuse with EWorkspaceBusy and
// change nothing, and what the window does by itself (a resize, the timer)
// waits. They refuse rather than stop the run and wait, as the run's end arrives
// through the window thread's queue: waiting would run the window's pending
// events inside the caller's command. The windows hold these commands off as
// well (CommandStates); this is the core's own guard. The workspace must outlive
// its run (StopInterpolation, then pump until Interpolating() is false).
class TWorkspace {
public:
  using TLog = std::function<void(const std::string&)>;
  using TRunOutcome = TMapInterpolation::TOutcome;
  using TContourAnswer = TContourMap::TAnswer;

  // `dialogs` asks the loaders' and the saves' questions and shows their errors;
  // `log` gets the debug log's lines. Both must outlive the workspace.
  TWorkspace(TDialogs& dialogs, TLog log, TWorkspaceSetup setup = {});
  ~TWorkspace();
  TWorkspace(const TWorkspace&) = delete;
  TWorkspace& operator=(const TWorkspace&) = delete;

  // ---- the state, to read ------------------------------------------------------
  const TGPX& GPXdata() const { return *fGPXdata; }  // the loaded data
  TColor clShallowWater() const { return fShallowWater; }
  TColor clDeepWater() const { return fDeepWater; }
  bool FileLoaded() const { return fFileLoaded; }  // track points were loaded since start-up or "Start over"
  bool Interpolating() const { return fRun.Running(); }
  // True while "ISO Map" traces (it pumps the window's messages between levels).
  bool Tracing() const { return fContours.Tracing(); }
  // Which commands can act now.
  TCommandStates CommandStates() const {
    return {fFileLoaded, fInterpolatable, Interpolating(), Tracing(), fRun.Completed(), fContours.Shown()};
  }

  // ---- adding files ---------------------------------------------------------------
  // "Add Files..." once its dialog was confirmed: loads each file by its
  // extension, in order (a file that fails is reported in the error dialog and
  // the others are still loaded; `afterEach` runs after every file, so the
  // window repaints). Once data is loaded, binds the source view to its picture
  // at the map's area, fitted to all data, and rebuilds the area; a load that
  // loaded nothing into an empty workspace leaves it as it was.
  // Refused with EWorkspaceBusy during a run or a trace.
  struct TAddedFiles {
    bool Loaded = false;          // data is loaded (by this or an earlier load): the view was bound
    bool Interpolatable = false;  // the data holds a depth file, or lines given a depth
    TMapFigures Figures;          // of the view as fitted
  };
  TAddedFiles AddFiles(const std::vector<std::string>& files, const TLoadOptions& options, const TMapArea& area,
                       const std::function<void()>& afterEach = {});

  // ---- the maps -----------------------------------------------------------------------
  // The map's picture got a new size: the view takes it, keeping its area, or
  // fitted anew (and the area rebuilt) when it was bound while hidden and is now
  // visible. Nothing before the map shows data, nor during a run or a trace. The
  // source map answers its figures.
  std::optional<TMapFigures> MapResized(TMapKind map, const TMapArea& area);
  // The map's view was bound while hidden and has not been fitted at a visible size yet.
  bool FitPending(TMapKind map) const {
    return map == TMapKind::Source ? fSource.FitPending() : fContours.FitPending();
  }
  // "Fit to Screen", "Zoom In" and "Zoom Out" of the source map; each redraws it
  // and answers its figures. Nothing before data was loaded, nor during a run or
  // a trace.
  std::optional<TMapFigures> FitView();
  std::optional<TMapFigures> ZoomIn();
  std::optional<TMapFigures> ZoomOut();
  // "Fit to Screen" of the contour map, once it shows contours.
  void FitIsoView();
  // A click on the status bar's "min" (shallow) or "max" (deep) panel: the colour
  // dialog, then the new colour for every view that draws with it (both drawn
  // anew) and for the next run. True when a colour was chosen.
  bool PickWaterColour(bool shallow);
  // The interpolated map's picture takes the size of its place in the window,
  // until a map exists (a finished map keeps the size of its grid).
  void InterpolatedAreaResized(int width, int height);

  // ---- the readouts over the pictures ---------------------------------------------------
  // The coordinates under pixel (x, y) of the Interpolated Map or ISO Contour
  // picture, in the projection the picture was made with (a finished map keeps
  // the one it was computed with); nothing before data was loaded.
  std::optional<std::string> PictureCoordinates(int x, int y) const;
  // The depth readout over the interpolated map, once one exists: "Depth: 6.00m"
  // or "undiscovered area...", with `decimalSeparator`.
  std::optional<std::string> DepthUnder(int x, int y, std::string_view decimalSeparator) const;

  // ---- the maps' mouse ----------------------------------------------------------------
  // The mouse of a map: what it did and what the window must show now. The
  // workspace does its own share: a zoom rectangle's new scale resets the radii,
  // the area is rebuilt when it changed, a deletion's new maximum depth is taken,
  // and the figures come with the answer when they changed.
  TMouseResult MouseDown(TMapKind map, const TMouseInput& input);
  TMouseResult MouseMove(TMapKind map, const TMouseInput& input);
  TMouseResult MouseUp(TMapKind map, const TMouseInput& input);
  TMouseMode MouseMode(TMapKind map) const;
  // The mode buttons: "Zoom Area" of either map (the contour map's only switches
  // on, and only while it shows contours); "Delete Sample..." (only with a
  // segment selected first) and "Delete Area..." of the project window, both
  // only once files were added. Nothing happens when a precondition fails.
  TMouseResult ToggleZoom(TMapKind map);
  TMouseResult ToggleDeleteSample();
  TMouseResult ToggleDeleteArea();

  // ---- editing in the project window -----------------------------------------------------
  // The tree's choice becomes the map selection when the data still holds it;
  // true when the source view was drawn anew to show it.
  bool SelectTreeObject(TObject* object);
  // "Delete Entry": asks first (when the view's options say so), then deletes
  // every selected object (see DeleteSelectedObjects), takes the data's new
  // maximum depth and redraws. Nothing without a selection or after a No.
  TMouseResult DeleteSelection(const TProjectTreeModel& tree);
  // Empties the map selection, without redrawing.
  void ClearSelection();

  // ---- the interpolation area ---------------------------------------------------
  // Paints the shore lines on the ShoreLine picture (sized as the view) and
  // rebuilds the mask, the shore samples and the ShadowMap copy from it and the
  // view's shadow map. Nothing during a run or a trace.
  void BuildShadowArray();
  // The area rebuilt and, until a map exists, its preview on the interpolated
  // picture: the grey strokes with the tracks over them. Nothing before files
  // were added, nor during a run or a trace; true when the area was rebuilt.
  bool ShowInterpolationArea();
  // The figures of the view as it is now, drawn on the Source picture.
  TMapFigures UpdateMapInfo() const { return fSource.Figures(); }

  // ---- the radii --------------------------------------------------------------
  // The two radius labels in the scale of the view as it is now.
  struct TRadiusLabels {
    std::string Extrapolation;  // "px = 105.8m"
    std::string DontCare;
  };
  // What one tick of the timer did.
  struct TTick {
    bool ExtrapolationApplied = false;  // the shadow pen took the radius: map, area and preview are new
    bool DontCareApplied = false;       // the cut-off radius was put into degrees of the view
    int Extrapolation = 0;              // the radii applied, pixels
    int DontCare = 0;                   // also what the don't-care field shows after an extrapolation
    double MetresPerPixel = 0;          // of the view, when something was applied
    // Both labels, whenever something was applied: a change of scale (a fit, a
    // zoom, a resize) changes the metres of both radii.
    std::optional<TRadiusLabels> Labels;
  };
  // The timer's tick, with the two radii the window's fields show and the
  // largest the don't-care field holds: applies the extrapolation radius when it
  // differs from the last one applied (the map is drawn anew, the area rebuilt
  // and previewed), which also sets the don't-care radius to twice it, kept
  // within `dontCareMax`; then applies the don't-care radius when it differs
  // from the last one. Nothing before files were added.
  TTick TimerTick(int extrapolation, int dontCare, int dontCareMax);

  // ---- the run ------------------------------------------------------------------
  // What "Interpolate" answers.
  struct TRunStart {
    bool Started = false;
    TMapFigures Figures;        // of the view the run computes
    double MetresPerPixel = 0;  // of that view
    TRadiusLabels Labels;       // of the radii the run uses
    int Columns = 0;            // the view's width: one progress step each
  };
  // "Interpolate": nothing before files were added; a run that cannot start (no
  // depth to interpolate, a view without pixels) is refused in the error dialog.
  // Otherwise rebuilds the area, puts the radii into the view's scale, thins the
  // loaded tracks, builds the samples (the shore samples of the rebuild followed
  // by every track point) and starts the bands on fresh grids; `callbacks`
  // report the run's progress to the window.
  // Refused with EWorkspaceBusy during a run or a trace.
  TRunStart Interpolate(const TRunRequest& request, TInterpolationJob::TCallbacks callbacks);
  // Hands out no further band of the running job.
  void StopInterpolation() { fRun.Stop(); }
  // After the job has ended: keeps what the map was computed with and makes
  // its picture (the colour grid, smoothed as asked, the shore lines over it).
  // Once: a second call, or one before the run has ended (its workers still
  // read the mask), changes nothing. Refused with EWorkspaceBusy during a trace.
  TRunOutcome CompleteInterpolation();

  // ---- contours ---------------------------------------------------------------------
  // "ISO Map": refused in the error dialog, before anything is cleared, without
  // a finished map with depth, with a step that is not a whole number of
  // centimetres of at least 1, or with one that gives more levels than a trace
  // takes. Otherwise traces the finished map's levels (ContourMap.h) with the
  // map's projection, mask, maximum depth and colours, not the view's as it may
  // be by now, and binds the contour view at `contourArea`. `host` (may be null)
  // sees the progress and pumps between levels; its UpdateIsoImage runs when
  // the contour view shows a new level.
  // Refused with EWorkspaceBusy during a run or a trace.
  TContourAnswer TraceContours(std::string_view stepText, const TMapArea& contourArea, TIsoMapHost* host);
  // Ends a trace going on at its next level (a close came while it pumps); it
  // leaves no contours.
  void StopTracing() { fContours.Stop(); }

  // ---- saving ---------------------------------------------------------------------------
  // Each goes through the one save flow (SaveFlow.h): the dialog, the overwrite
  // question, then the file. The first three do nothing before files were added.
  // "Save Project...": the loaded data as GPX, or as HT after the track-name
  // prompt (refused above one file's points).
  void SaveProject();
  // "Save Tracks...": the contour data as GPX.
  void SaveContourTracks();
  // "Save Image..." of the Interpolated Map (Interpolated) or ISO Contour (IsoMap)
  // page: BMP or JPEG.
  void SavePicture(TPicture picture);
  // "Create HT-File" of the contours (ContourMap.h).
  void CreateHTFiles(const std::string& trackName, const std::function<void(const std::string&)>& showState);

  // ---- "Start over" ---------------------------------------------------------------
  // Empties both data sets, the samples, the grids, the run and its map and the
  // pictures of the map and the contours; both views pan again. Keeps the
  // objects, the mask and the radii. The unlinked data comes back: keep it until
  // every tree that shows it has been rebuilt. Refused with EWorkspaceBusy
  // during a run or a trace.
  struct TUnlinkedData {
    TGPXUnlinked Loaded;
    TGPXUnlinked Contours;
  };
  [[nodiscard]] TUnlinkedData StartOver();

private:
  friend class TWorkspaceProbe;  // the tests' way in: states the road does not reach quickly, and what they check

  void Log(const std::string& line) const;
  // Throws EWorkspaceBusy while Held(); `then` is what the user may do once the
  // work has ended.
  void RefuseWhileHeld(const std::string& then) const;
  TMapMouse& Mouse(TMapKind map) { return map == TMapKind::Source ? fSource.Mouse() : fContours.Mouse(); }
  TBitmap& Draw(TPicture picture) { return *fPictures[static_cast<std::size_t>(picture)]; }
  const TBitmap& Picture(TPicture picture) const { return *fPictures[static_cast<std::size_t>(picture)]; }
  // The view, the mask and the samples stay as they are.
  bool Held() const { return Interpolating() || Tracing(); }
  void SetWaterColours(TColor shallow, TColor deep);
  // A fit or a zoom of the source view, drawn anew, with its figures.
  std::optional<TMapFigures> ChangeView(void (*change)(TGPXDraw&), TViewChange how);
  // Why a run cannot start on the data and the view as they are, or nothing.
  std::optional<std::string> CannotInterpolate() const;
  // Why "ISO Map" cannot use the step typed, or empty: then the step.
  struct TContourStep {
    int Step = 0;
    std::string Error;  // empty when Step can be used
  };
  TContourStep CheckContourStep(std::string_view stepText) const;

  // ---- loading (WorkspaceLoading.cpp) ----
  struct TFileKind;
  void LoadFiles(const std::vector<std::string>& files, const TLoadOptions& options,
                 const std::function<void()>& afterEach);
  // The one way a file is loaded: read into a document of its own, checked, its
  // depths prepared as its kind decides, its tracks appended.
  void LoadFile(const TFileKind& kind, const std::string& FileName, const TLoadOptions& options);
  bool PrepareHTDepths(TGPX& T, const std::string& FileName, const std::string& trackName, const TLoadOptions& options);
  bool PrepareGPXDepths(TGPX& T, const std::string& FileName, const std::string& trackName, const TLoadOptions& options);
  bool PrepareKMLDepths(TGPX& T, const std::string& FileName, const std::string& trackName, const TLoadOptions& options);
  // Logs a data set's maximum depth; true (and says so) when it has readings,
  // whose zero-depth points then go.
  bool HasReadings(const std::string& logName, std::int32_t maxDepth);
  // The typed depth (raised to 0) and the typed offset of one data set, each
  // asked only when its flag says so; answers the data set's new stamp.
  std::int32_t AskTypedDepths(std::int32_t d, bool askDepth, bool askOffset, const std::string& name,
                              const std::function<void(std::int32_t)>& setDepth,
                              const std::function<void(std::int32_t)>& addDepth);
  // Shows and logs why a reader refused a file: under a heading that names the
  // file, or, for a reader whose lines name it, the lines alone.
  void ShowRefusal(const std::string& FileName, const TReadResult& result, bool headed);
  // Tells of readings deeper than any water, which the user should find and delete.
  void WarnDepthsBeyondWater(const std::string& FileName, const TGPX& T);
  void ReportNoTrackLines(const std::string& FileName, const std::vector<std::string>& skipped);
  // After a loader appended tracks: the maximum depth and the view's data.
  void LoadedDataChanged(const TLoadOptions& options);
  // After points or tracks were deleted: the maximum depth follows the data.
  void LoadedDataEdited();

  TDialogs& fDialogs;
  TLog fLog;
  TWorkspaceSetup fSetup;
  std::array<TBitmap, kPictureCount> fOwnPictures;
  std::array<TBitmap*, kPictureCount> fPictures{};

  // ---- the loaded data ------------------------------------------------------------
  std::unique_ptr<TGPX> fGPXdata;
  TColor fShallowWater = 0x00FF00;
  TColor fDeepWater = 0xFF0000;
  std::int32_t fMaxDepth = 0;    // of the loaded data, cm, after the last load or deletion
  bool fFileLoaded = false;      // track points were loaded
  bool fInterpolatable = false;  // among them a depth file or lines given a depth

  // ---- its parts (declared after the pictures they draw on) ---------------------------
  TSourceMap fSource;
  TMapInterpolation fRun;
  TContourMap fContours;
};
