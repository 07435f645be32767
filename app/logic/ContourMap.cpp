// The contour map: what "ISO Map" traces and shows, and the contours' saves.

#include "app/logic/ContourMap.h"

#include <chrono>

#include "app/logic/ContourOutput.h"
#include "app/logic/Dialogs.h"
#include "app/logic/MapPicture.h"
#include "app/logic/SaveFlow.h"
#include "mapview/GPXDraw.h"
#include "platform/NumberText.h"

namespace {
std::string Int(std::int64_t v) { return numtext::FormatInt(v); }

// The tracer's way to the window, with the contour view bound to what is traced
// so far before the window is told to show it, and the stop asked for.
//
// Each refresh draws every contour traced so far, so with thousands of levels
// refreshing after each would cost far more than the tracing: a level's refresh
// is left out until four times as long as the last one took has passed, which
// keeps the refreshes to a fifth of the time. The command shows the end result.
class TBoundContourHost : public TIsoMapHost {
public:
  using TClock = std::chrono::steady_clock;

  TBoundContourHost(TIsoMapHost* window, std::function<void()> bind, const bool& stop)
      : fWindow(window), fBind(std::move(bind)), fStop(stop) {}

  void SetIsoProgressMax(int maximum) override {
    if (fWindow) fWindow->SetIsoProgressMax(maximum);
  }
  void SetIsoProgress(int position) override {
    if (fWindow) fWindow->SetIsoProgress(position);
  }
  void ProcessMessages() override {
    if (fWindow) fWindow->ProcessMessages();
  }
  bool StopRequested() override { return fStop; }
  void UpdateIsoImage() override {
    const TClock::time_point start = TClock::now();
    if (start - fLastEnd < kIdleFactor * fLastCost) return;
    fBind();
    if (fWindow) fWindow->UpdateIsoImage();
    fLastEnd = TClock::now();
    fLastCost = fLastEnd - start;
  }

private:
  static constexpr int kIdleFactor = 4;
  TIsoMapHost* fWindow;
  std::function<void()> fBind;
  const bool& fStop;
  TClock::time_point fLastEnd{};
  TClock::duration fLastCost{};
};
}  // namespace

TContourMap::TContourMap(TBitmap& isoMap, TBitmap& picture, TDialogs& dialogs, TLog log)
    : fIsoMap(isoMap),
      fPicture(picture),
      fDialogs(dialogs),
      fLog(std::move(log)),
      fData(std::make_unique<TGPX>()),
      fView(NewMapView()),
      fMouse(*fView, TMapKind::Contour) {}

TContourMap::~TContourMap() {
  // The view only points at the document and its surface: it goes first.
  fView.reset();
  fData.reset();
}

void TContourMap::Log(const std::string& line) const {
  if (fLog) fLog(line);
}

// ---- tracing ----------------------------------------------------------------------

TContourMap::TAnswer TContourMap::Trace(const TInterpolatedMap& map, const TBitmap& mapPicture, int step,
                                         const TGPX& loaded, int trackWidth, const TMapArea& area,
                                         TIsoMapHost* host) {
  TAnswer answer;
  // The tracer pumps the window's messages between levels: until it ends, the
  // operations that would change the view, the mask or the data hold off.
  struct TTracing {
    bool& flag;
    explicit TTracing(bool& f) : flag(f) { flag = true; }
    ~TTracing() { flag = false; }
  };
  TGPXUnlinked unlinked;  // the old contours, alive until the view is bound again
  {
    const TTracing tracing(fTracing);
    fStopRequested = false;
    fIsoMap.SetSize(0, 0);
    unlinked = Clear();
    TBoundContourHost bound(host, [&] { Bind(area, map.MaxDepth); }, fStopRequested);
    TMovingSquares tracer(*fData, map.Projection, fIsoMap, mapPicture, map.Mask, &bound);
    tracer.clShallow = map.Shallow;
    tracer.clDeep = map.Deep;
    tracer.GenerateISO(0, map.MaxDepth, step);
  }
  if (fStopRequested) {
    // Stopped (the window closes): no half-traced contours are left to save.
    fIsoMap.SetSize(0, 0);
    const TGPXUnlinked traced = Clear();
    answer.Stopped = true;
    return answer;
  }
  answer.Tracks = fData->trk.Count();
  answer.Points = CountPoints(*fData, kHTOverhead);
  CopyShoreLineSegments(loaded.trk, fData->trk);
  DrawShoreLines(fIsoMap.Canvas(), loaded.trk, map.Projection, trackWidth, map.Shallow);
  Bind(area, map.MaxDepth);
  answer.ContourMode = fView->MouseMode;
  answer.Traced = true;
  return answer;
}

// ---- the view ----------------------------------------------------------------------

void TContourMap::Bind(const TMapArea& area, std::int32_t maxDepth) {
  fView->GPXd = fData.get();
  fShown = true;
  fView->MaxDepth = maxDepth;
  BindAndFit(*fView, fPicture, area.Width, area.Height);
  fFitPending = !area.Visible;
}

void TContourMap::Resize(const TMapArea& area) {
  fView->Resize(area.Width, area.Height);
  if (!fPicture.Empty()) fPicture.SetSize(fView->Width(), fView->Height());
  if (fFitPending && area.Visible) {
    fView->ResetBBox(true, true);
    fFitPending = false;
  }
  fView->Redraw();
}

void TContourMap::Fit() {
  fView->ResetBBox(true, true);
  fView->Redraw();
}

TGPXUnlinked TContourMap::Clear() {
  fView->Clear();
  fView->ForgetFreed(fData.get());
  fShown = false;
  fFitPending = false;
  return fData->Clear();
}

// ---- saving ------------------------------------------------------------------------

void TContourMap::SaveTracks() {
  // Whatever the name ends in, the file is GPX.
  SaveAs(fDialogs, {"Save iso tracks to GPX", "GPX file|*.gpx", "gpx", "", ""}, TOverwriteQuestion::Existing,
         {{"", [this](const std::string& path) { WriteGPXFile(fDialogs, *fData, path); }}});
}

void TContourMap::CreateHTFiles(const std::string& trackName,
                                const std::function<void(const std::string&)>& showState) {
  showState("Checking dataset...");
  Log("saving dataset ===================================");
  Log("splitting dataset ===================================");
  Log("#Points (total) is " + Int(CountPoints(*fData, kHTOverhead)));
  if (!HasTrackPoints(*fData)) {
    // No file for the device could hold anything: none is offered.
    fDialogs.ShowError("Error while writing HT file\r\nThe contour data has no track points to write.");
    showState(HTWrittenState(0, 0));
    return;
  }
  const std::vector<THTChunk> chunks = PlanHTChunks(*fData);
  std::size_t written = 0;
  for (std::size_t f = 0; f < chunks.size(); ++f) {
    const THTChunk& chunk = chunks[f];
    const std::string number = ChunkNumber(static_cast<int>(f));
    Log("iterate =====" + number + "======");
    Log("n_towrite is " + Int(chunk.ToWrite));
    Log("n of IsoDataWrite " + Int(chunk.Counted));
    // In the working folder, which a confirmed dialog moves: the next chunk is
    // proposed where this one went.
    const TSaveChoice choice = ChooseSavePath(
        fDialogs, {"Save ISO Lines as HT Track", "HT-Track|*.ht", "ht", "", number + ".ht"},
        TOverwriteQuestion::Existing);
    if (choice.Declined) break;  // a No to replacing a file ends the command
    if (!choice.Path) continue;  // this chunk is skipped, the next one is offered
    showState("Writing to HT file...");
    written += WriteHTFile(fDialogs, *chunk.Data, trackName, *choice.Path) ? 1 : 0;
  }
  // Only a complete set of files is worth copying to the card.
  showState(HTWrittenState(written, chunks.size()));
  if (written == chunks.size()) fDialogs.ShowMessage(HTUploadInstructions());
}
