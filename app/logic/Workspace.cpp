/*
 * Ties the window's commands to the source map, the interpolation run and the contours. Each
 * command checks whether data is loaded and whether Held() keeps the maps as they are. It then
 * acts on the views and returns what the window must show or measure. The source view points into
 * fGPXdata, so the view forgets that data or its freed points before thinning or clearing frees
 * them. TimerTick keeps the radii in the view's scale. Commands that would disturb a run or a
 * trace throw EWorkspaceBusy through RefuseWhileHeld.
 */
#include "app/logic/Workspace.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "app/logic/ContourOutput.h"
#include "app/logic/DepthPreparation.h"
#include "app/logic/Dialogs.h"
#include "app/logic/MapReadouts.h"
#include "app/logic/ProjectEditing.h"
#include "app/logic/WindowNumbers.h"
#include "mapview/GPXDraw.h"
#include "model/GPX.h"

namespace {
// The pictures handed in, and the workspace's own in place of those that were not.
std::array<TBitmap*, kPictureCount> ChoosePictures(const TWorkspaceSetup& setup,
                                                   std::array<TBitmap, kPictureCount>& own) {
  std::array<TBitmap*, kPictureCount> pictures{};
  // A null entry in the setup makes the workspace draw on its own picture at that index; PictureOf
  // turns a TPicture into the same index.
  for (std::size_t i = 0; i < kPictureCount; ++i) pictures[i] = setup.Pictures[i] ? setup.Pictures[i] : &own[i];
  return pictures;
}

TBitmap& PictureOf(const std::array<TBitmap*, kPictureCount>& pictures, TPicture picture) {
  return *pictures[static_cast<std::size_t>(picture)];
}
}  // namespace

// Members are initialised in declaration order, so fOwnPictures and fPictures must come before
// fSource and fContours, which take references to the chosen pictures.
TWorkspace::TWorkspace(TDialogs& dialogs, TLog log, TWorkspaceSetup setup)
    : fDialogs(dialogs),
      fLog(std::move(log)),
      fSetup(std::move(setup)),
      fPictures(ChoosePictures(fSetup, fOwnPictures)),
      fGPXdata(std::make_unique<TGPX>()),
      fSource(PictureOf(fPictures, TPicture::Source), PictureOf(fPictures, TPicture::ShoreLine)),
      fRun(fSetup.WindowThread, fSetup.MakeInterpolator, fSetup.StartBand, dialogs,
           [this](const std::string& line) { Log(line); }),
      fContours(PictureOf(fPictures, TPicture::IsoMap), PictureOf(fPictures, TPicture::Contour), dialogs,
                [this](const std::string& line) { Log(line); }) {
  // The source view starts at the workspace's maximum depth, and SetWaterColours gives both views
  // the current colours and redraws them.
  fSource.View().MaxDepth = fMaxDepth;
  SetWaterColours(fShallowWater, fDeepWater);
}

TWorkspace::~TWorkspace() {
  // The source view only points at the loaded data: it forgets it first.
  fSource.View().GPXd = nullptr;
}

void TWorkspace::Log(const std::string& line) const {
  // A workspace without a log drops every line.
  if (fLog) fLog(line);
}

void TWorkspace::RefuseWhileHeld(const std::string& then) const {
  // The run is checked first, so when both hold, the message names the interpolation.
  if (Interpolating())
    throw EWorkspaceBusy("An interpolation is running: wait until it has ended, then " + then + ".");
  if (Tracing()) throw EWorkspaceBusy("\"ISO Map\" is tracing the contours: wait until it has ended, then " + then + ".");
}

// ---- the maps -------------------------------------------------------------------------

std::optional<TMapFigures> TWorkspace::MapResized(TMapKind map, const TMapArea& area) {
  // During a run or a trace the view stays as it was taken.
  if (Held()) return std::nullopt;
  // The source map follows a new size only once data is loaded. A resize that refits also rebuilds
  // the area, because the mask is drawn at the view's pixels.
  if (map == TMapKind::Source) {
    if (!fFileLoaded) return std::nullopt;
    // Fitted anew: the area is of the map as shown, as after adding files.
    if (fSource.Resize(area)) fSource.BuildShadowArray();
    return UpdateMapInfo();
  }
  // The contour map has no figures to return; it follows the area only while it shows contours.
  if (fContours.Shown()) fContours.Resize(area);
  return std::nullopt;
}

// Every change is followed by a redraw and ViewChanged(how): a Zoomed change marks both radii to
// be applied again, a Refitted one only the don't-care radius.
std::optional<TMapFigures> TWorkspace::ChangeView(void (*change)(TGPXDraw&), TViewChange how) {
  // A view of nothing has no figures to show; during a run or a trace the view stays.
  if (!fFileLoaded || Held()) return std::nullopt;
  change(fSource.View());
  fSource.View().Redraw();
  fSource.ViewChanged(how);
  return UpdateMapInfo();
}

std::optional<TMapFigures> TWorkspace::FitView() {
  return ChangeView([](TGPXDraw& view) { view.ResetBBox(true, true); }, TViewChange::Refitted);
}
std::optional<TMapFigures> TWorkspace::ZoomIn() {
  return ChangeView([](TGPXDraw& view) { view.ZoomIn(); }, TViewChange::Zoomed);
}
std::optional<TMapFigures> TWorkspace::ZoomOut() {
  return ChangeView([](TGPXDraw& view) { view.ZoomOut(); }, TViewChange::Zoomed);
}

void TWorkspace::FitIsoView() {
  if (fContours.Shown()) fContours.Fit();
}

bool TWorkspace::PickWaterColour(bool shallow) {
  // The dialog starts at its default colour, not at the current one.
  const std::optional<TColor> chosen = fDialogs.PickColor(shallow ? fShallowWater : fDeepWater);
  if (!chosen) return false;
  // Only the chosen side changes; a cancelled dialog changes nothing and gives false.
  SetWaterColours(shallow ? *chosen : fShallowWater, shallow ? fDeepWater : *chosen);
  return true;
}

void TWorkspace::SetWaterColours(TColor shallow, TColor deep) {
  fShallowWater = shallow;
  fDeepWater = deep;
  // Both views take the same colours and are redrawn with them.
  for (TGPXDraw* view : {&fSource.View(), &fContours.View()}) {
    view->DepthColorShallow = shallow;
    view->DepthColorDeep = deep;
    view->Redraw();
  }
}

void TWorkspace::InterpolatedAreaResized(int width, int height) {
  // A finished map keeps the size of its grid: the contour tracer reads it.
  if (fRun.Completed() || Held()) return;
  Draw(TPicture::Interpolated).SetSize(width, height);
}

// ---- the readouts -----------------------------------------------------------------------

std::optional<std::string> TWorkspace::PictureCoordinates(int x, int y) const {
  if (!fFileLoaded) return std::nullopt;
  // The pictures of a run keep the geometry they were computed with, whatever
  // the live view has done since.
  const std::optional<TInterpolatedMap>& map = fRun.Map();
  return CoordinateText(map ? map->Projection : fSource.View().Projection(), x, y);
}

std::optional<std::string> TWorkspace::DepthUnder(int x, int y, std::string_view decimalSeparator) const {
  const std::optional<TInterpolatedMap>& map = fRun.Map();
  // A depth needs a completed run: it is read from that run's mask and depths at the pixel, scaled
  // by the map's own maximum depth.
  if (!fFileLoaded || !fRun.Completed() || !map) return std::nullopt;
  return DepthReadout({&map->Mask, &fRun.Depths(), map->MaxDepth}, x, y, decimalSeparator);
}

// ---- the maps' mouse ------------------------------------------------------------------

TMouseResult TWorkspace::MouseDown(TMapKind map, const TMouseInput& input) {
  return Mouse(map).Down(input, fFileLoaded);
}

TMouseResult TWorkspace::MouseMove(TMapKind map, const TMouseInput& input) {
  // A move on the contour map counts as live only while contours are shown, but presses and
  // releases on both maps depend on whether data is loaded.
  return Mouse(map).Move(input, map == TMapKind::Source ? fFileLoaded : fContours.Shown());
}

TMouseResult TWorkspace::MouseUp(TMapKind map, const TMouseInput& input) {
  TMouseResult result = Mouse(map).Up(input, fFileLoaded);
  // A scale change from either map's mouse marks both source radii to be applied again at the next
  // tick.
  if (result.ScaleChanged) fSource.ViewChanged(TViewChange::Zoomed);
  // The contour map's result goes back as the mouse gave it; data edits, the mask and figures only
  // concern the source map.
  if (map != TMapKind::Source) return result;
  // A deleted sample or a cut changed the data: its maximum depth follows.
  if (result.RefreshTree) {
    LoadedDataEdited();
    result.Measure = true;
  }
  // The data's depth is updated before the mask is rebuilt and the figures are measured, so the
  // figures show the edited data's maximum depth.
  if (result.RebuildMask) BuildShadowArray();
  if (result.Measure) result.Figures = UpdateMapInfo();
  return result;
}

TMouseMode TWorkspace::MouseMode(TMapKind map) const {
  return map == TMapKind::Source ? fSource.Mouse().Mode() : fContours.Mouse().Mode();
}

TMouseResult TWorkspace::ToggleZoom(TMapKind map) {
  // On the source map zoom is a toggle; on the contour map it only switches on, and nothing
  // happens before contours are shown.
  if (map == TMapKind::Source) return fSource.Mouse().Toggle(mmZoom);
  if (!fContours.Shown()) return {};
  return fContours.Mouse().SwitchTo(mmZoom);
}

TMouseResult TWorkspace::ToggleDeleteSample() {
  const TGPX* shown = fSource.View().GPXd;
  // Deleting a sample needs a selection whose first item is a track segment, checked by class
  // name; otherwise the mode stays as it was and the result is empty.
  if (!fFileLoaded || !shown || shown->Selection.Count() == 0) return {};
  if (std::string_view(shown->Selection.Items(0)->ClassName()) != "TGPXtrkseg") return {};
  return fSource.Mouse().Toggle(mmDeleteTrackPoint);
}

TMouseResult TWorkspace::ToggleDeleteArea() {
  if (!fFileLoaded) return {};
  return fSource.Mouse().Toggle(mmCutter);
}

// ---- editing in the project window ------------------------------------------------------

bool TWorkspace::SelectTreeObject(TObject* object) {
  // The view is redrawn only when the free function reports that it took the object.
  if (!::SelectTreeObject(fSource.View(), object)) return false;
  fSource.View().Redraw();
  return true;
}

TMouseResult TWorkspace::DeleteSelection(const TProjectTreeModel& tree) {
  TMouseResult result;
  TGPXDraw& view = fSource.View();
  const TGPX* shown = view.GPXd;
  if (!shown || shown->Selection.Count() == 0) return result;
  // With AskBeforeDelete, the question names the first selected object; any answer but Yes leaves
  // the data untouched and gives an empty result.
  if (view.Options.AskBeforeDelete &&
      fDialogs.MessageDlg(DeletionQuestion(*shown->Selection.Items(0)), TMsgDlgType::mtConfirmation, mbYes | mbNo) !=
          TModalResult::mrYes)
    return result;
  // The data is edited first, then its depth follows, and only then are the view redrawn and the
  // figures measured.
  DeleteSelectedObjects(view, *fGPXdata, tree);
  LoadedDataEdited();
  view.Redraw();
  result.Redraw = true;
  result.RefreshTree = true;
  result.Figures = UpdateMapInfo();
  return result;
}

void TWorkspace::ClearSelection() {
  // The selection belongs to the data the view shows; without data there is nothing to clear.
  if (fSource.View().GPXd) fSource.View().GPXd->Selection.Clear();
}

// ---- the area and the radii ---------------------------------------------------------------

void TWorkspace::BuildShadowArray() {
  // During a run or a trace the mask stays as it is.
  if (!Held()) fSource.BuildShadowArray();
}

bool TWorkspace::ShowInterpolationArea() {
  if (!fFileLoaded || Held()) return false;
  fSource.BuildShadowArray();
  // A completed run keeps its result on the Interpolated picture; only before that does the
  // picture show the area's preview.
  if (!fRun.Completed()) fSource.ComposePreview(Draw(TPicture::Interpolated));
  return true;
}

TWorkspace::TTick TWorkspace::TimerTick(int extrapolation, int dontCare, int dontCareMax) {
  TTick tick;
  if (!fFileLoaded || Held()) return tick;
  // Metres per pixel is measured only when at least one radius, and so a label, is about to
  // change.
  if (extrapolation != fSource.LastExtrapolationRadius() || dontCare != fSource.LastDontCareRadius())
    tick.MetresPerPixel = fSource.MetresPerPixel();
  if (extrapolation != fSource.LastExtrapolationRadius()) {
    fSource.ApplyExtrapolationRadius(extrapolation);
    // The strokes are wider or narrower: so is the area, whatever page shows.
    ShowInterpolationArea();
    tick.ExtrapolationApplied = true;
    tick.Extrapolation = extrapolation;
    // A new extrapolation radius overrides the don't-care value passed in: it becomes twice the
    // radius, capped at dontCareMax. Extrapolation 15 with a maximum of 25 gives min(30, 25) = 25.
    dontCare = std::min(2 * extrapolation, dontCareMax);
  }
  tick.DontCare = dontCare;
  // The radius is compared with the one last applied, so an unchanged radius costs nothing, while
  // the -1 left by ViewChanged or ResetRadii forces a new application.
  if (dontCare != fSource.LastDontCareRadius()) {
    fSource.ApplyDontCareRadius(dontCare);
    tick.DontCareApplied = true;
  }
  // The labels show the applied radii, which after an extrapolation change can differ from the
  // values the window passed in.
  if (tick.ExtrapolationApplied || tick.DontCareApplied)
    tick.Labels = TRadiusLabels{RadiusText(fSource.LastExtrapolationRadius(), tick.MetresPerPixel),
                                RadiusText(fSource.LastDontCareRadius(), tick.MetresPerPixel)};
  return tick;
}

// ---- the run ----------------------------------------------------------------------

std::optional<std::string> TWorkspace::CannotInterpolate() const {
  // The maximum follows deletions: without a sounding left the grid would be all black.
  if (fMaxDepth <= 0 || GetMaxDepth(*fGPXdata) <= 0)
    return "Nothing to interpolate: the loaded data holds no depth (maximum depth 0 cm). Load depth recordings, "
           "or enter a depth when loading tracks without depth.";
  // A view that was never given a size has no pixels to grid.
  if (fSource.View().Width() <= 0 || fSource.View().Height() <= 0)
    return "Nothing to interpolate: the map view has no pixels.";
  return std::nullopt;
}

TWorkspace::TRunStart TWorkspace::Interpolate(const TRunRequest& request, TInterpolationJob::TCallbacks callbacks) {
  TRunStart start;
  if (!fFileLoaded) return start;
  // This check comes after the early return for missing data, so a workspace without data never
  // throws here.
  RefuseWhileHeld("interpolate again");
  if (const auto why = CannotInterpolate()) {
    fDialogs.ShowError(*why);
    return start;
  }
  // The request's radii are put into the current scale here, whatever the last tick applied.
  fSource.BuildShadowArray();
  fSource.SetExtrapolationRadius(request.ExtrapolationRadius);
  // The cut-off radius and the thinning steps in the scale the view has now,
  // whatever happened since the last tick.
  start.Figures = UpdateMapInfo();
  fSource.ApplyDontCareRadius(request.DontCareRadius);
  start.MetresPerPixel = fSource.MetresPerPixel();
  start.Labels = {RadiusText(request.ExtrapolationRadius, start.MetresPerPixel),
                  RadiusText(request.DontCareRadius, start.MetresPerPixel)};
  // The column count reported to the window is the view's width in pixels.
  start.Columns = fSource.View().Width();
  fSource.View().ForgetFreed(fGPXdata.get());  // the thinning frees points the view may point at
  fRun.PrepareSamples(*fGPXdata, fSource, fSource.ThinningSteps());
  fRun.Start(request, fSource, fMaxDepth, fShallowWater, fDeepWater, std::move(callbacks));
  start.Started = true;
  return start;
}

TWorkspace::TRunOutcome TWorkspace::CompleteInterpolation() {
  // Before the end the workers still read the map's mask.
  if (Interpolating()) return {};
  // A trace reads the map a completion would replace.
  RefuseWhileHeld("complete the interpolation");
  // The completed map is drawn on the Interpolated picture, with the tracks at the source view's
  // width.
  return fRun.Complete(Draw(TPicture::Interpolated), *fGPXdata, fSource.View().TrackWidth);
}

// ---- contours ---------------------------------------------------------------------

TWorkspace::TContourStep TWorkspace::CheckContourStep(std::string_view stepText) const {
  const std::optional<TInterpolatedMap>& map = fRun.Map();
  // Each failed check gives step 0 with its message. The last check gives the step with
  // TooManyLevelsError's text, and an empty text lets the trace go on.
  if (!map) return {0, "There is no interpolated map to trace contours on: run \"Interpolate\" first."};
  if (map->MaxDepth <= 0)
    return {0, "The interpolated map has no depth (maximum depth 0 cm): there are no contours to trace."};
  const std::optional<int> step = ParseIsoStep(stepText);
  if (!step) return {0, IsoStepError(stepText)};
  return {*step, TooManyLevelsError(map->MaxDepth, *step)};
}

TWorkspace::TContourAnswer TWorkspace::TraceContours(std::string_view stepText, const TMapArea& contourArea,
                                                     TIsoMapHost* host) {
  RefuseWhileHeld("trace the contours");
  // Refused before anything is cleared.
  const TContourStep step = CheckContourStep(stepText);
  if (!step.Error.empty()) {
    fDialogs.ShowError(step.Error);
    return {};
  }
  // Dereferencing the map is covered by the step check above, which refuses when there is no map.
  return fContours.Trace(*fRun.Map(), Picture(TPicture::Interpolated), step.Step, *fGPXdata,
                         fSource.View().TrackWidth, contourArea, host);
}

// ---- start over ---------------------------------------------------------------------

TWorkspace::TUnlinkedData TWorkspace::StartOver() {
  // Throws before anything is cleared.
  RefuseWhileHeld("start over");
  TUnlinkedData unlinked;
  // The view is cleared and forgets the points before the data frees them. What the data and the
  // contours unlink is handed back, so the tree can stop showing it.
  fSource.Clear();
  fSource.View().ForgetFreed(fGPXdata.get());
  unlinked.Loaded = fGPXdata->Clear();
  fFileLoaded = false;
  fInterpolatable = false;
  fMaxDepth = 0;
  fRun.Clear();
  // The result pictures are emptied along with the run.
  Draw(TPicture::Interpolated).SetSize(0, 0);
  Draw(TPicture::IsoMap).SetSize(0, 0);
  unlinked.Contours = fContours.Clear();
  return unlinked;
}
