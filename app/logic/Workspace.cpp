#include "app/logic/Workspace.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "app/logic/DepthPreparation.h"
#include "app/logic/Dialogs.h"
#include "app/logic/InterpolationArea.h"
#include "app/logic/InterpolationSamples.h"
#include "app/logic/MapPicture.h"
#include "app/logic/ProjectEditing.h"
#include "app/logic/WindowNumbers.h"
#include "gridding/ShepardGridInterp.h"
#include "mapview/GPXDraw.h"
#include "model/GPX.h"
#include "platform/Canvas.h"
#include "platform/NumberText.h"

namespace {
std::unique_ptr<TGPXDraw> NewView() {
  auto view = std::make_unique<TGPXDraw>();
  view->TrackWidth = 2;
  view->Options.BackGroundColor = 0xFFFFFF;
  view->ShadowMapEnabled = true;
  return view;
}

std::unique_ptr<TGPXDraw> NewSourceView() {
  auto view = NewView();
  view->ShadowMapTrackColor = 0xC0C0C0;  // the contour view's shadow pen keeps the view's default
  return view;
}

std::unique_ptr<TDepthInterpolator> MakeShepardGridInterp(std::shared_ptr<const TPointList> coord,
                                                          std::shared_ptr<const TValueList> depth, double power,
                                                          double maxRadius, double minRadius, TMessageBox* messages) {
  return std::make_unique<TShepardGridInterp>(std::move(coord), std::move(depth), power, maxRadius, minRadius,
                                              messages);
}
}  // namespace

void BindAndFit(TGPXDraw& view, TBitmap& picture, int width, int height) {
  picture.SetSize(width, height);
  view.Canvas = &picture.Canvas();
  view.Resize(picture.Width(), picture.Height());
  view.filled = false;
  view.ResetBBox(true, true);
  view.Redraw();
}

TWorkspace::TWorkspace(TDialogs& dialogs, TLog log, TWorkspaceSetup setup)
    : fGPXdata(std::make_unique<TGPX>()),
      fGPXView(NewSourceView()),
      fIsoData(std::make_unique<TGPX>()),
      fIsoView(NewView()),
      fSourceMouse(*fGPXView, TMapKind::Source),
      fContourMouse(*fIsoView, TMapKind::Contour),
      fInCoord(std::make_shared<TPointList>()),
      fInDepth(std::make_shared<TValueList>()),
      fDialogs(dialogs),
      fLog(std::move(log)),
      fSetup(std::move(setup)) {
  if (!fSetup.MakeInterpolator) fSetup.MakeInterpolator = MakeShepardGridInterp;
  for (std::size_t i = 0; i < kPictureCount; ++i)
    fPictures[i] = fSetup.Pictures[i] ? fSetup.Pictures[i] : &fOwnPictures[i];
  fGPXView->MaxDepth = fMaxDepth;
  SetWaterColours(fShallowWater, fDeepWater);
}

TWorkspace::~TWorkspace() {
  // The views only point at their documents and surfaces: they go first.
  fGPXView.reset();
  fGPXdata.reset();
  fIsoView.reset();
  fIsoData.reset();
}

void TWorkspace::Log(const std::string& line) const {
  if (fLog) fLog(line);
}

void TWorkspace::RefuseWhileHeld(const std::string& then) const {
  if (Interpolating())
    throw EWorkspaceBusy("An interpolation is running: wait until it has ended, then " + then + ".");
  if (fTracing) throw EWorkspaceBusy("\"ISO Map\" is tracing the contours: wait until it has ended, then " + then + ".");
}

// ---- the maps -------------------------------------------------------------------------

void TWorkspace::BindView(const TMapArea& area) {
  BindAndFit(*fGPXView, Draw(TPicture::Source), area.Width, area.Height);
  fSourceFitPending = !area.Visible;
}

std::optional<TMapFigures> TWorkspace::MapResized(TMapKind map, const TMapArea& area) {
  // During a run or a trace the view stays as it was taken.
  if (Held()) return std::nullopt;
  // The visible area stays, unless it was fitted to a size the user never saw.
  const auto refit = [&area](TGPXDraw& view, bool& pending) {
    if (!pending || !area.Visible) return false;
    view.ResetBBox(true, true);
    pending = false;
    return true;
  };
  if (map == TMapKind::Source) {
    if (!fFileLoaded) return std::nullopt;
    TBitmap& picture = Draw(TPicture::Source);
    picture.SetSize(area.Width, area.Height);
    fGPXView->Resize(picture.Width(), picture.Height());
    const bool refitted = refit(*fGPXView, fSourceFitPending);
    fGPXView->Redraw();
    ViewChanged(TViewChange::Refitted);
    // Fitted anew: the area is of the map as shown, as after adding files.
    if (refitted) BuildShadowArray();
    return UpdateMapInfo();
  }
  if (!fIsoLoaded) return std::nullopt;
  TBitmap& picture = Draw(TPicture::Contour);
  fIsoView->Resize(area.Width, area.Height);
  if (!picture.Empty()) picture.SetSize(fIsoView->Width(), fIsoView->Height());
  refit(*fIsoView, fContourFitPending);
  fIsoView->Redraw();
  return std::nullopt;
}

void TWorkspace::ViewChanged(TViewChange change) {
  // The cut-off radius in degrees follows the scale; a zoom step also has the
  // extrapolation radius applied again, which rebuilds the area and sets the
  // don't-care radius to twice it.
  fLastDontCareRadius = -1;
  if (change == TViewChange::Zoomed) fLastInterpolationWidth = -1;
}

std::optional<TMapFigures> TWorkspace::ChangeView(void (*change)(TGPXDraw&), TViewChange how) {
  // A view of nothing has no figures to show; during a run or a trace the view stays.
  if (!fFileLoaded || Held()) return std::nullopt;
  change(*fGPXView);
  fGPXView->Redraw();
  ViewChanged(how);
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
  if (!fIsoLoaded) return;
  fIsoView->ResetBBox(true, true);
  fIsoView->Redraw();
}

void TWorkspace::RedrawView() { fGPXView->Redraw(); }

bool TWorkspace::PickWaterColour(bool shallow) {
  // The dialog starts at its default colour, not at the current one.
  const std::optional<TColor> chosen = fDialogs.PickColor(shallow ? fShallowWater : fDeepWater);
  if (!chosen) return false;
  SetWaterColours(shallow ? *chosen : fShallowWater, shallow ? fDeepWater : *chosen);
  return true;
}

void TWorkspace::SetWaterColours(TColor shallow, TColor deep) {
  fShallowWater = shallow;
  fDeepWater = deep;
  for (TGPXDraw* view : {fGPXView.get(), fIsoView.get()}) {
    view->DepthColorShallow = shallow;
    view->DepthColorDeep = deep;
    view->Redraw();
  }
}

void TWorkspace::SetExtrapolationRadius(std::int32_t pixels) { fGPXView->ShadowMapTrackWidth = pixels; }

void TWorkspace::InterpolatedAreaResized(int width, int height) {
  // A finished map keeps the size of its grid: the contour tracer reads it.
  if (fInterpLoaded || Held()) return;
  Draw(TPicture::Interpolated).SetSize(width, height);
}

// ---- the maps' mouse ------------------------------------------------------------------

TMouseResult TWorkspace::MouseDown(TMapKind map, const TMouseInput& input) {
  return Mouse(map).Down(input, fFileLoaded);
}

TMouseResult TWorkspace::MouseMove(TMapKind map, const TMouseInput& input) {
  return Mouse(map).Move(input, map == TMapKind::Source ? fFileLoaded : fIsoLoaded);
}

TMouseResult TWorkspace::MouseUp(TMapKind map, const TMouseInput& input) {
  TMouseResult result = Mouse(map).Up(input, fFileLoaded);
  if (result.ScaleChanged) ViewChanged(TViewChange::Zoomed);
  if (map != TMapKind::Source) return result;
  // A deleted sample or a cut changed the data: its maximum depth follows.
  if (result.RefreshTree) {
    LoadedDataEdited();
    result.Measure = true;
  }
  if (result.RebuildMask) BuildShadowArray();
  if (result.Measure) result.Figures = UpdateMapInfo();
  return result;
}

TMouseMode TWorkspace::MouseMode(TMapKind map) const {
  return map == TMapKind::Source ? fSourceMouse.Mode() : fContourMouse.Mode();
}

TMouseResult TWorkspace::ToggleZoom(TMapKind map) {
  if (map == TMapKind::Source) return fSourceMouse.Toggle(mmZoom);
  if (!fIsoLoaded) return {};
  return fContourMouse.SwitchTo(mmZoom);
}

TMouseResult TWorkspace::ToggleDeleteSample() {
  const TGPX* shown = fGPXView->GPXd;
  if (!fFileLoaded || !shown || shown->Selection.Count() == 0) return {};
  if (std::string_view(shown->Selection.Items(0)->ClassName()) != "TGPXtrkseg") return {};
  return fSourceMouse.Toggle(mmDeleteTrackPoint);
}

TMouseResult TWorkspace::ToggleDeleteArea() {
  if (!fFileLoaded) return {};
  return fSourceMouse.Toggle(mmCutter);
}

// ---- editing in the project window ------------------------------------------------------

bool TWorkspace::SelectTreeObject(TObject* object) {
  if (!::SelectTreeObject(*fGPXView, object)) return false;
  fGPXView->Redraw();
  return true;
}

TMouseResult TWorkspace::DeleteSelection(const TProjectTreeModel& tree) {
  TMouseResult result;
  const TGPX* shown = fGPXView->GPXd;
  if (!shown || shown->Selection.Count() == 0) return result;
  if (fGPXView->Options.AskBeforeDelete &&
      fDialogs.MessageDlg(DeletionQuestion(*shown->Selection.Items(0)), TMsgDlgType::mtConfirmation, mbYes | mbNo) !=
          TModalResult::mrYes)
    return result;
  DeleteSelectedObjects(*fGPXView, *fGPXdata, tree);
  LoadedDataEdited();
  fGPXView->Redraw();
  result.Redraw = true;
  result.RefreshTree = true;
  result.Figures = UpdateMapInfo();
  return result;
}

void TWorkspace::ClearSelection() {
  if (fGPXView->GPXd) fGPXView->GPXd->Selection.Clear();
}

// ---- radii ----------------------------------------------------------------------

void TWorkspace::ResetRadii() {
  fLastInterpolationWidth = -1;
  fLastDontCareRadius = -1;
}

void TWorkspace::ApplyDontCareRadius(int R) {
  const TDontCareRadii radii = DontCareRadii(fGPXView->Projection(), R);
  fMaxDontCareRadius = radii.Max;
  fMinDontCareRadius = radii.Min;
  fLastDontCareRadius = R;
}

double TWorkspace::MetresPerPixel() const { return ::MetresPerPixel(fGPXView->Projection()); }

TWorkspace::TTick TWorkspace::TimerTick(int extrapolation, int dontCare, int dontCareMax) {
  TTick tick;
  if (!fFileLoaded || Held()) return tick;
  if (extrapolation != fLastInterpolationWidth || dontCare != fLastDontCareRadius)
    tick.MetresPerPixel = MetresPerPixel();
  if (extrapolation != fLastInterpolationWidth) {
    SetExtrapolationRadius(extrapolation);
    fGPXView->Redraw();
    // The strokes are wider or narrower: so is the area, whatever page shows.
    ShowInterpolationArea();
    tick.ExtrapolationApplied = true;
    tick.Extrapolation = extrapolation;
    dontCare = std::min(2 * extrapolation, dontCareMax);
    fLastInterpolationWidth = extrapolation;
  }
  tick.DontCare = dontCare;
  if (dontCare != fLastDontCareRadius) {
    ApplyDontCareRadius(dontCare);
    tick.DontCareApplied = true;
  }
  if (tick.ExtrapolationApplied || tick.DontCareApplied)
    tick.Labels = TRadiusLabels{RadiusText(fLastInterpolationWidth, tick.MetresPerPixel),
                                RadiusText(fLastDontCareRadius, tick.MetresPerPixel)};
  return tick;
}

// ---- view and area ----------------------------------------------------------------

void TWorkspace::DrawShoreLine() {
  TBitmap& shoreLine = Draw(TPicture::ShoreLine);
  shoreLine.SetSize(fGPXView->Width(), fGPXView->Height());
  fGPXView->GenerateAllShorelinePolygons();
  PaintShoreLine(shoreLine, fGPXView->ShorelinePolygons);
}

void TWorkspace::BuildShadowArray() {
  if (Held()) return;
  const int width = fGPXView->Width();
  const int height = fGPXView->Height();
  // A white frame: the view's outermost rows and columns are never interpolated.
  TCanvas& shadow = fGPXView->ShadowMap.Canvas();
  shadow.Brush.Color = 0xFFFFFF;
  shadow.Brush.Style = TBrushStyle::bsSolid;
  shadow.FrameRect({0, 0, width, height});
  DrawShoreLine();
  CombineMask(fGPXView->ShadowMap, Draw(TPicture::ShoreLine), fGPXView->Projection(), fShadowArray, fShoreCoord,
              fShoreDepth);
  fShadowMap = fGPXView->ShadowMap;
}

bool TWorkspace::ShowInterpolationArea() {
  if (!fFileLoaded || Held()) return false;
  BuildShadowArray();
  if (!fInterpLoaded) ComposePreview();
  return true;
}

void TWorkspace::ComposePreview() {
  // The grey strokes of the area to interpolate, with the tracks over them.
  const TBitmap& tracks = Draw(TPicture::Source);
  TBitmap& picture = Draw(TPicture::Interpolated);
  picture.SetSize(0, 0);
  picture.SetSize(tracks.Width(), tracks.Height());
  picture.DrawTransparent(0, 0, fShadowMap, 0xFFFFFF);
  picture.DrawTransparent(0, 0, tracks, 0xFFFFFF);
}

TMapFigures TWorkspace::UpdateMapInfo() {
  const int W = fGPXView->Width();
  const TBBox& box = fGPXView->BBox;
  // Both steps are divided by the view's width.
  fDecimateLongitude = W > 0 ? std::fabs(box.E - box.O) / W : 0;
  fDecimateLatitude = W > 0 ? std::fabs(box.N - box.S) / W : 0;
  const TBitmap& picture = Draw(TPicture::Source);
  return MeasureMap(fGPXView->Projection(), W, fGPXView->Height(), fGPXView->MaxDepth, picture.Width(),
                    picture.Height());
}

// ---- the run ----------------------------------------------------------------------

std::optional<std::string> TWorkspace::CannotInterpolate() const {
  // The maximum follows deletions: without a sounding left the grid would be all black.
  if (fMaxDepth <= 0 || GetMaxDepth(*fGPXdata) <= 0)
    return "Nothing to interpolate: the loaded data holds no depth (maximum depth 0 cm). Load depth recordings, "
           "or enter a depth when loading tracks without depth.";
  if (fGPXView->Width() <= 0 || fGPXView->Height() <= 0) return "Nothing to interpolate: the map view has no pixels.";
  return std::nullopt;
}

TWorkspace::TRunStart TWorkspace::Interpolate(const TRunRequest& request, TInterpolationJob::TCallbacks callbacks) {
  TRunStart start;
  if (!fFileLoaded) return start;
  RefuseWhileHeld("interpolate again");
  if (const auto why = CannotInterpolate()) {
    fDialogs.ShowError(*why);
    return start;
  }
  BuildShadowArray();
  SetExtrapolationRadius(request.ExtrapolationRadius);
  // The cut-off radius in the scale the view has now, whatever happened since
  // the last tick.
  start.Figures = UpdateMapInfo();
  ApplyDontCareRadius(request.DontCareRadius);
  start.MetresPerPixel = MetresPerPixel();
  start.Labels = {RadiusText(request.ExtrapolationRadius, start.MetresPerPixel),
                  RadiusText(request.DontCareRadius, start.MetresPerPixel)};
  start.Columns = fGPXView->Width();
  PrepareSamples();
  StartInterpolation(request, std::move(callbacks));
  start.Started = true;
  return start;
}

void TWorkspace::PrepareSamples() {
  Log("Interpolate: DecimateLatitude is " + LocaleGeneral(fDecimateLatitude));
  Log("Interpolate: DecimateLongitude is " + LocaleGeneral(fDecimateLongitude));
  fGPXView->ForgetFreed(fGPXdata.get());  // the thinning frees points the view may point at
  DecimateTracks(*fGPXdata, fDecimateLatitude, fDecimateLongitude);
  auto coord = std::make_shared<TPointList>(fShoreCoord);
  auto depth = std::make_shared<TValueList>(fShoreDepth);
  AppendTrackSamples(*fGPXdata, *coord, *depth);
  fInCoord = std::move(coord);
  fInDepth = std::move(depth);
  Log("Interpolate: maxDontCareRadius is " + LocaleGeneral(fMaxDontCareRadius));
  Log("Interpolate: minDontCareRadius is " + LocaleGeneral(fMinDontCareRadius));
}

void TWorkspace::StartInterpolation(const TRunRequest& request, TInterpolationJob::TCallbacks callbacks) {
  if (!fSetup.WindowThread) throw std::logic_error("The workspace has no window thread for a run to report to.");
  const int W = fGPXView->Width();
  const int H = fGPXView->Height();
  TInterpolatedMap map;
  map.Projection = fGPXView->Projection();
  map.Width = W;
  map.Height = H;
  map.MaxDepth = fMaxDepth;
  map.Shallow = fShallowWater;
  map.Deep = fDeepWater;
  map.Mask.SetLength(W, H);
  for (int x = 0; x < W && x < fShadowArray.Width(); ++x)
    for (int y = 0; y < H && y < fShadowArray.Height(); ++y) map.Mask[x][y] = fShadowArray[x][y];

  auto interpolator =
      fSetup.MakeInterpolator(fInCoord, fInDepth, request.Power, fMaxDontCareRadius, fMinDontCareRadius, &fDialogs);
  // Fresh grids: every pixel starts black at fraction 0.
  fInterpolArray.SetLength(W, H);
  fInterpolVArray.SetLength(W, H);
  fInterpLoaded = false;
  fSmoothingRuns = request.SmoothingRuns;
  if (!callbacks.Log) callbacks.Log = [this](const std::string& line) { Log(line); };
  fJob = std::make_unique<TInterpolationJob>(*fSetup.WindowThread, std::move(callbacks), fSetup.StartBand);
  fJob->Start(std::move(interpolator), std::move(map), fInterpolArray, fInterpolVArray, request.Threads);
}

void TWorkspace::StopInterpolation() {
  if (fJob) fJob->RequestStop();
}

TWorkspace::TRunOutcome TWorkspace::CompleteInterpolation() {
  TRunOutcome outcome;
  // Before the end the workers still read the map's mask; a trace reads the map.
  if (!fJob || !fJob->Finished()) return outcome;
  RefuseWhileHeld("complete the interpolation");
  // Once: the map leaves the job, and a second call finds none.
  std::optional<TInterpolatedMap> map = fJob->TakeMap();
  if (!map) return outcome;
  outcome.MissingColumns = fJob->MissingColumnsText();
  fInterpolatedMap = std::move(map);
  fInterpLoaded = true;
  outcome.Completed = true;
  // The picture: the colours, smoothed, with the shore lines over them.
  TBitmap& picture = Draw(TPicture::Interpolated);
  GridToPicture(fInterpolArray, picture);
  for (int i = 0; i < fSmoothingRuns; ++i) SmoothMap(picture, fShadowArray);
  DrawShoreLines(picture.Canvas(), fGPXdata->trk, fGPXView->Projection(), fGPXView->TrackWidth, fShallowWater);
  if (!outcome.MissingColumns.empty()) {
    Log("Interpolation failed for columns " + outcome.MissingColumns);
    fDialogs.ShowError("The interpolation failed for the columns " + outcome.MissingColumns +
                       ": they stay black on the map. The debug log has the reasons.");
  }
  return outcome;
}

// ---- start over ---------------------------------------------------------------------

TWorkspace::TUnlinkedData TWorkspace::StartOver() {
  RefuseWhileHeld("start over");
  TUnlinkedData unlinked;
  fGPXView->Clear();
  fGPXView->ForgetFreed(fGPXdata.get());
  unlinked.Loaded = fGPXdata->Clear();
  fFileLoaded = false;
  fInterpolatable = false;
  fMaxDepth = 0;
  fGPXView->MaxDepth = 0;  // else the next figures show the old data's depth
  fInterpLoaded = false;
  fIsoLoaded = false;
  fSourceFitPending = false;
  fContourFitPending = false;
  fInterpolatedMap.reset();
  fJob.reset();  // a finished job's map belongs to data that is gone
  fInterpolArray.SetLength(0, 0);
  fInterpolVArray.SetLength(0, 0);
  Draw(TPicture::Interpolated).SetSize(0, 0);
  Draw(TPicture::IsoMap).SetSize(0, 0);
  fInCoord = std::make_shared<TPointList>();
  fInDepth = std::make_shared<TValueList>();
  fShoreCoord.clear();
  fShoreDepth.clear();
  fIsoView->Clear();
  unlinked.Contours = fIsoData->Clear();
  return unlinked;
}
