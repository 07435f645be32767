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
#include "app/logic/InterpolationJob.h"
#include "app/logic/InterpolatedMap.h"
#include "app/logic/MapFigures.h"
#include "app/logic/MapMouse.h"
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

// `view` draws on `picture`, sized `width` x `height`, fitted to all its data.
void BindAndFit(TGPXDraw& view, TBitmap& picture, int width, int height);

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

// What an interpolation run reads from the window.
struct TRunRequest {
  int ExtrapolationRadius = 30;  // pixels
  int DontCareRadius = 60;       // pixels
  int SmoothingRuns = 2;         // passes over the finished picture
  int Power = 8;                 // the interpolator's style, 2 to 14
  int Threads = 1;               // workers at once
};

// The size a map's picture has in the window. While its page is hidden the
// window has not laid it out yet, and the size is not the one the user will see.
struct TMapArea {
  int Width = 0;
  int Height = 0;
  bool Visible = true;
};

// A command refused because an interpolation runs or "ISO Map" traces: it would
// change or free what the run's workers or the tracer use. Its text tells the
// user what to do.
class EWorkspaceBusy : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// How the source view changed, for the radii that depend on its scale.
enum class TViewChange {
  Refitted,  // fitted anew or resized: the don't-care radius is put into the new scale
  Zoomed,    // a zoom step or a zoom rectangle: both radii are applied again
};

// The state both windows share: the loaded data and its map view, the contour
// data and its view, and everything derived from them for the interpolated map
// (the area mask and its shore samples, the radii, the samples and grids of the
// last run and what that run was computed with), and the pictures drawn of them.
// Each user command is one operation here: the windows read their controls, call
// it and show what it answers; they read the state but never write it, so the
// rules that tie its parts together, and the order of the steps, live here only.
//
// Everything runs in the window thread. While a run or a trace is going on the
// view, the mask and the samples must stay as they are, and the run's workers
// must keep what they use: the commands that would change them (loading, another
// run or trace, "Start over") refuse with EWorkspaceBusy and change nothing, and
// what the window does by itself (a resize, the timer) waits. They refuse rather
// than stop the run and wait, as the run's end arrives through the window
// thread's queue: waiting would run the window's pending events inside the
// caller's command. The windows hold these commands off as well; this is the
// core's own guard. The workspace must outlive its run (StopInterpolation, then
// pump until Interpolating() is false).
class TWorkspace {
public:
  using TLog = std::function<void(const std::string&)>;

  // `dialogs` asks the loaders' and the saves' questions and shows their errors;
  // `log` gets the debug log's lines. Both must outlive the workspace.
  TWorkspace(TDialogs& dialogs, TLog log, TWorkspaceSetup setup = {});
  ~TWorkspace();
  TWorkspace(const TWorkspace&) = delete;
  TWorkspace& operator=(const TWorkspace&) = delete;

  // ---- the state, to read ------------------------------------------------------
  const TGPX& GPXdata() const { return *fGPXdata; }      // the loaded data
  const TGPXDraw& GPXView() const { return *fGPXView; }  // drawn on the Source Tracks picture once bound
  const TGPX& IsoData() const { return *fIsoData; }      // the contour tracks
  const TGPXDraw& IsoView() const { return *fIsoView; }
  TColor clShallowWater() const { return fShallowWater; }
  TColor clDeepWater() const { return fDeepWater; }
  std::int32_t MaxDepth() const { return fMaxDepth; }  // of the loaded data, cm, after the last load or deletion
  bool FileLoaded() const { return fFileLoaded; }      // track points were loaded since start-up or "Start over"
  bool InterpLoaded() const { return fInterpLoaded; }  // an interpolated map exists
  bool IsoLoaded() const { return fIsoLoaded; }        // contours were traced and bound to IsoView
  // The view's shadow map as of the last rebuild (the preview).
  const TBitmap& ShadowMap() const { return fShadowMap; }
  // [column][row]: true where a pixel is interpolated.
  const TBooleanArray& ShadowArray() const { return fShadowArray; }
  // The zero-depth samples along the shore of the last rebuild.
  const TPointList& ShoreCoord() const { return fShoreCoord; }
  const TValueList& ShoreDepth() const { return fShoreDepth; }
  double DecimateLongitude() const { return fDecimateLongitude; }  // thinning steps, degrees
  double DecimateLatitude() const { return fDecimateLatitude; }
  // The radii the timer last applied, pixels; -1 when the next tick applies it.
  std::int32_t Last_udInterpolationWidth() const { return fLastInterpolationWidth; }
  std::int32_t Last_udDontCareRadius() const { return fLastDontCareRadius; }
  double maxDontCareRadius() const { return fMaxDontCareRadius; }  // the interpolator's cut-off, degrees of longitude
  double minDontCareRadius() const { return fMinDontCareRadius; }  // one pixel, degrees of longitude
  // The samples of the last run: the shore samples followed by every track point.
  const std::shared_ptr<TPointList>& InCoord() const { return fInCoord; }
  const std::shared_ptr<TValueList>& InDepth() const { return fInDepth; }
  const TColorArray& InterpolArray() const { return fInterpolArray; }    // colours [column][row]
  const TDoubleArray& InterpolVArray() const { return fInterpolVArray; }  // fractions of the run's maximum depth
  // What the finished map was computed with; set when a run completes.
  const std::optional<TInterpolatedMap>& InterpolatedMap() const { return fInterpolatedMap; }
  // The current or last run; null before the first.
  const TInterpolationJob* Job() const { return fJob.get(); }
  bool Interpolating() const { return fJob && fJob->Running(); }
  // True while "ISO Map" traces (it pumps the window's messages between levels).
  bool Tracing() const { return fTracing; }
  const TBitmap& Picture(TPicture picture) const { return *fPictures[static_cast<std::size_t>(picture)]; }
  // Which commands can act now.
  TCommandStates CommandStates() const {
    return {fFileLoaded, fInterpolatable, Interpolating(), fTracing, fInterpLoaded, fIsoLoaded};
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
  // The source view draws on its picture, sized as the map's area, fitted to all
  // data. Bound while its page is hidden, the view is fitted again at the first
  // size it gets once visible.
  void BindView(const TMapArea& area);
  // The map's picture got a new size: the view takes it, keeping its area, or
  // fitted anew (and the area rebuilt) when it was bound while hidden and is now
  // visible. Nothing before the map shows data, nor during a run or a trace. The
  // source map answers its figures.
  std::optional<TMapFigures> MapResized(TMapKind map, const TMapArea& area);
  // The map's view was bound while hidden and has not been fitted at a visible size yet.
  bool FitPending(TMapKind map) const { return map == TMapKind::Source ? fSourceFitPending : fContourFitPending; }
  // After anything that moved or scaled the source view.
  void ViewChanged(TViewChange change);
  // "Fit to Screen", "Zoom In" and "Zoom Out" of the source map; each redraws it
  // and answers its figures. Nothing before data was loaded, nor during a run or
  // a trace.
  std::optional<TMapFigures> FitView();
  std::optional<TMapFigures> ZoomIn();
  std::optional<TMapFigures> ZoomOut();
  // "Fit to Screen" of the contour map, once it shows contours.
  void FitIsoView();
  // The source view drawn anew (after the selection changed).
  void RedrawView();
  // A click on the status bar's "min" (shallow) or "max" (deep) panel: the colour
  // dialog, then the new colour for every view that draws with it (both drawn
  // anew) and for the next run. True when a colour was chosen.
  bool PickWaterColour(bool shallow);
  void SetWaterColours(TColor shallow, TColor deep);
  // The shadow pen's width: the extrapolation radius, pixels.
  void SetExtrapolationRadius(std::int32_t pixels);
  // The interpolated map's picture takes the size of its place in the window,
  // until a map exists (a finished map keeps the size of its grid).
  void InterpolatedAreaResized(int width, int height);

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
  // The figures of the view as it is now, drawn on the Source picture; also
  // sets the thinning steps.
  TMapFigures UpdateMapInfo();

  // ---- the radii --------------------------------------------------------------
  // After anything that changes the view's scale or its data: the next tick
  // applies both radii again.
  void ResetRadii();
  // The don't-care radius of R pixels in degrees of the current view.
  void ApplyDontCareRadius(int R);
  double MetresPerPixel() const;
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
  // Why a run cannot start on the data and the view as they are (no depth to
  // interpolate, a view without pixels), or nothing when it can. A run going on
  // is Interpolate's own refusal.
  std::optional<std::string> CannotInterpolate() const;
  // What "Interpolate" answers.
  struct TRunStart {
    bool Started = false;
    TMapFigures Figures;        // of the view the run computes
    double MetresPerPixel = 0;  // of that view
    TRadiusLabels Labels;       // of the radii the run uses
    int Columns = 0;            // the view's width: one progress step each
  };
  // "Interpolate": nothing before files were added; a run that cannot start is
  // refused in the error dialog. Otherwise rebuilds the area, puts the radii into
  // the view's scale, thins the loaded tracks, builds the samples (the shore
  // samples of the rebuild followed by every track point) and starts the bands
  // on fresh grids; `callbacks` report the run's progress to the window.
  // Refused with EWorkspaceBusy during a run or a trace.
  TRunStart Interpolate(const TRunRequest& request, TInterpolationJob::TCallbacks callbacks);
  // Hands out no further band of the running job.
  void StopInterpolation();
  // What the end of a run left.
  struct TRunOutcome {
    bool Completed = false;      // false: the run was stopped, there is no map
    std::string MissingColumns;  // "0-14, 795-810": columns that stay black; empty when none
  };
  // After the job has finished: keeps what the map was computed with and makes
  // its picture (the colour grid, smoothed as asked, the shore lines over it).
  // Not completed before the run has ended: its workers still read the mask.
  TRunOutcome CompleteInterpolation();

  // ---- contours ---------------------------------------------------------------------
  // What "ISO Map" answers.
  struct TContourAnswer {
    bool Traced = false;
    int Tracks = 0;            // the contour tracks traced (the shore lines not counted)
    std::int64_t Points = 0;   // their counted size, k = 9
    TMouseMode ContourMode = mmMove;  // of the contour map, which was cleared
    bool Stopped = false;             // StopTracing ended it: there are no contours
  };
  // "ISO Map": refused in the error dialog, before anything is cleared, without
  // a finished map with depth or with a step that is not a whole number of
  // centimetres of at least 1. Otherwise empties the contour data and its view,
  // traces the finished map's levels 0, step, 2 step, ... while the level does
  // not exceed the map's maximum depth + 1 into IsoData and onto the IsoMap
  // picture, then appends every shore-line segment of the loaded data as a track
  // of its own and draws it, and binds the contour view at `contourArea`. The
  // map's projection, mask, maximum depth and colours are used, not the view's as
  // it may be by now. `host` (may be null) sees the progress and pumps between
  // levels; its UpdateIsoImage runs when the contour view shows a new level.
  // Refused with EWorkspaceBusy during a run or a trace.
  TContourAnswer TraceContours(std::string_view stepText, const TMapArea& contourArea, TIsoMapHost* host);
  // Ends a trace going on at its next level (a close came while it pumps); it
  // leaves no contours.
  void StopTracing() {
    if (fTracing) fStopTracing = true;
  }
  // IsoView shows IsoData on the Contour picture, sized as the map's area,
  // fitted to it; bound while hidden, it is fitted again once visible (as BindView).
  void BindIsoView(const TMapArea& area);
  void BindIsoView(int width, int height) { BindIsoView(TMapArea{width, height, true}); }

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
  // "Create HT-File": the contour data cut into files the device accepts, each
  // offered in the save dialog as 000.ht, 001.ht, ...; a cancelled dialog skips
  // its file, a No to replacing one ends the command. `showState` gets the
  // state label's texts; the closing instructions end a command that ran through.
  void CreateHTFiles(const std::string& trackName, const std::function<void(const std::string&)>& showState);

  // ---- "Start over" ---------------------------------------------------------------
  // Empties both data sets, the samples, the grids, the snapshot and the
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
  friend class TWorkspaceProbe;  // the tests' way to set up states the road does not reach quickly

  void Log(const std::string& line) const;
  // Throws EWorkspaceBusy while Held(); `then` is what the user may do once the
  // work has ended.
  void RefuseWhileHeld(const std::string& then) const;
  TMapMouse& Mouse(TMapKind map) { return map == TMapKind::Source ? fSourceMouse : fContourMouse; }
  TBitmap& Draw(TPicture picture) { return *fPictures[static_cast<std::size_t>(picture)]; }
  // The view, the mask and the samples stay as they are.
  bool Held() const { return Interpolating() || fTracing; }

  // A fit or a zoom of the source view, drawn anew, with its figures.
  std::optional<TMapFigures> ChangeView(void (*change)(TGPXDraw&), TViewChange how);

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

  // ---- the area and the run ----
  void DrawShoreLine();
  void ComposePreview();
  void PrepareSamples();
  void StartInterpolation(const TRunRequest& request, TInterpolationJob::TCallbacks callbacks);

  // ---- contours (WorkspaceContours.cpp) ----
  struct TContourStep {
    int Step = 0;
    std::string Error;  // empty when Step can be used
  };
  TContourStep CheckContourStep(std::string_view stepText) const;
  [[nodiscard]] TGPXUnlinked ClearContours();
  void TraceLevels(int step, TIsoMapHost* host);
  void AddShoreLinesToContours();

  // ---- the data sets and their views ------------------------------------------
  std::unique_ptr<TGPX> fGPXdata;
  std::unique_ptr<TGPXDraw> fGPXView;
  std::unique_ptr<TGPX> fIsoData;
  std::unique_ptr<TGPXDraw> fIsoView;
  TColor fShallowWater = 0x00FF00;
  TColor fDeepWater = 0xFF0000;
  std::int32_t fMaxDepth = 0;
  bool fFileLoaded = false;      // track points were loaded
  bool fInterpolatable = false;  // among them a depth file or lines given a depth
  bool fInterpLoaded = false;
  bool fIsoLoaded = false;
  // A view bound while its map was hidden, to be fitted once it is visible.
  bool fSourceFitPending = false;
  bool fContourFitPending = false;
  TMapMouse fSourceMouse;
  TMapMouse fContourMouse;

  // ---- the interpolation area -------------------------------------------------
  TBitmap fShadowMap;
  TBooleanArray fShadowArray;
  TPointList fShoreCoord;
  TValueList fShoreDepth;
  double fDecimateLongitude = 0;
  double fDecimateLatitude = 0;

  // ---- the radii --------------------------------------------------------------
  std::int32_t fLastInterpolationWidth = -1;
  std::int32_t fLastDontCareRadius = -1;
  double fMaxDontCareRadius = 0;
  double fMinDontCareRadius = 0;

  // ---- the run ------------------------------------------------------------------
  std::shared_ptr<TPointList> fInCoord;
  std::shared_ptr<TValueList> fInDepth;
  TColorArray fInterpolArray;
  TDoubleArray fInterpolVArray;
  std::optional<TInterpolatedMap> fInterpolatedMap;
  std::unique_ptr<TInterpolationJob> fJob;

  int fSmoothingRuns = 0;         // of the running job
  bool fTracing = false;
  bool fStopTracing = false;

  TDialogs& fDialogs;
  TLog fLog;
  TWorkspaceSetup fSetup;
  std::array<TBitmap, kPictureCount> fOwnPictures;
  std::array<TBitmap*, kPictureCount> fPictures{};
};
