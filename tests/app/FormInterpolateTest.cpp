// "Interpolate" and "Save Image...": the run, its bands and workers, smoothing,
// the snapshot it keeps, and the guards around it.

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <fstream>

#include "app/logic/InterpolatedMap.h"
#include "app/logic/InterpolationBands.h"
#include "app/logic/MapPicture.h"
#include "app/logic/WindowNumbers.h"
#include "app/StandInControls.h"
#include "tests/support/SyntheticLake.h"
#include "mapview/GPXDraw.h"
#include "platform/MathErrors.h"
#include "platform/NumberText.h"
#include "tests/app/FormSupport.h"

namespace {
// Formats a band as the log writes it: first and last column joined by five spaces, e.g. Band(0,
// 14) for the first 15-column band.
std::string Band(int first, int last) { return numtext::FormatInt(first) + "     " + numtext::FormatInt(last); }

// Flattens the grid column by column (x outer, y inner), so two runs compare pixel for pixel in
// one vector comparison.
std::vector<TColor> Pixels(const TColorArray& grid) {
  std::vector<TColor> result;
  for (int x = 0; x < grid.Width(); ++x)
    for (int y = 0; y < grid.Height(); ++y) result.push_back(grid[x][y]);
  return result;
}

// Compares sizes first, then every pixel, stopping at the first difference.
bool SamePicture(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}
}  // namespace

// A shore-only file has maximum depth 0, so the run is refused up front: one error, no "Num Tasks"
// line, no cursor change, and the window stays usable.
TEST_F(FormTest, InterpolateRefusesDataWithoutDepth) {
  AddFiles({WriteHT("shore.ht", {{{47.0, 8.0, 0}, {47.01, 8.0, 0}, {47.01, 8.02, 0}, {47.0, 8.02, 0}}})});
  ASSERT_TRUE(Find<QPushButton>("btnInterpolate")->isEnabled());
  form->btnInterpolateClick();
  ASSERT_EQ(dialogs.Errors().size(), 1u);
  EXPECT_NE(dialogs.Errors()[0].find("maximum depth 0 cm"), std::string::npos);
  EXPECT_FALSE(form->Interpolating());
  EXPECT_FALSE(TWorkspaceProbe::InterpLoaded(Ws()));
  EXPECT_TRUE(form->isEnabled());
  EXPECT_TRUE(Find<QPushButton>("btnInterpolate")->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  for (const std::string& line : form->LogLines()) EXPECT_EQ(line.find("Num Tasks"), std::string::npos);
}

// `fail` is captured by reference, so the same form's factory throws on the first run and builds a
// real Shepard interpolator once it is cleared.
TEST_F(FormTest, AnInterpolateThatFailsMidwayPutsTheWindowBack) {
  bool fail = true;
  form.reset();
  form = MakeForm(8, [&fail](auto coord, auto depth, double p, double maxR, double minR, TMessageBox* messages)
                         -> std::unique_ptr<TDepthInterpolator> {
    if (fail) throw std::runtime_error("no room for the interpolator");
    return std::make_unique<TShepardInterp>(coord, depth, p, maxR, minR, messages);
  });
  AddFiles({WriteSurvey("survey.ht")});
  form->btnInterpolateClick();
  ASSERT_EQ(dialogs.Errors().size(), 1u);
  EXPECT_FALSE(form->Interpolating());
  EXPECT_FALSE(form->Busy());
  EXPECT_TRUE(form->isEnabled());
  EXPECT_TRUE(Find<QPushButton>("btnInterpolate")->isEnabled());
  EXPECT_FALSE(Find<QProgressBar>("pbInterpolate")->isVisible());
  EXPECT_TRUE(Find<QTimer>("Timer1")->isActive());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The window's minimum size is frozen only by a run that started, so a failed run must leave it
  // as restored.
  EXPECT_EQ(form->minimumSize(), form->RestoredMinimumSize());  // no run, no frozen size
  fail = false;
  Interpolate();
  EXPECT_TRUE(TWorkspaceProbe::InterpLoaded(Ws()));
}

// With one worker a single band is started and every other band is handed out one after another by
// "Add Thread"; bands are 15 columns wide, 0-14, 15-29, and the last ends at W-1.
TEST_F(FormTest, OneWorkerRunsTheBandsOneAfterAnother) {
  AddFiles({WriteSurvey("survey.ht")});
  Find<TTrackBar>("tbInterpolateThrds")->setValue(1);
  Interpolate();
  const int W = TWorkspaceProbe::GPXView(Ws()).Width();
  const std::vector<TBand> bands = PlanBands(W);
  const auto log = form->LogLines();
  EXPECT_TRUE(HasLine(log, "Num Tasks: " + numtext::FormatInt(static_cast<int>(bands.size()))));
  EXPECT_TRUE(HasLine(log, "Start Thread: " + Band(0, 14)));
  EXPECT_TRUE(HasLine(log, "Add Thread: " + Band(15, 29)));
  EXPECT_TRUE(HasLine(log, "Add Thread: " + Band(bands.back().First, W - 1)));
  int started = 0;
  // rfind(prefix, 0) == 0 is a prefix test; exactly one line may start a thread.
  for (const std::string& line : log) started += line.rfind("Start Thread: ", 0) == 0;
  EXPECT_EQ(started, 1);
  // Each interpolation parameter must be logged once as "Interpolate: <name> is ...".
  for (const char* name : {"DecimateLatitude", "DecimateLongitude", "maxDontCareRadius", "minDontCareRadius"}) {
    bool found = false;
    for (const std::string& line : log) found |= line.rfind(std::string("Interpolate: ") + name + " is ", 0) == 0;
    EXPECT_TRUE(found) << name;
  }

  EXPECT_TRUE(TWorkspaceProbe::InterpLoaded(Ws()));
  EXPECT_TRUE(Find<QPushButton>("btnInterpolSaveBMP")->isEnabled());
  EXPECT_TRUE(Find<QPushButton>("btnIsoMap")->isEnabled());
  EXPECT_TRUE(Find<QPushButton>("btnInterpolate")->isEnabled());
  EXPECT_FALSE(Find<QProgressBar>("pbInterpolate")->isVisible());
  EXPECT_EQ(Find<QProgressBar>("pbInterpolate")->maximum(), W - 1);
  // The progress bar counts one step per column, so a finished run leaves it at its maximum W-1.
  EXPECT_EQ(Find<QProgressBar>("pbInterpolate")->value(), W - 1);  // one step per column, up to the maximum
  EXPECT_TRUE(form->isEnabled());
  EXPECT_TRUE(Find<QTimer>("Timer1")->isActive());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(TWorkspaceProbe::Job(Ws())->ThreadsRunning, 0);
  EXPECT_EQ(Find<TTrackBar>("tbInterpolateThrds")->SelEnd(), 0);
  EXPECT_TRUE(TWorkspaceProbe::Job(Ws())->MissingBands().empty());
  // After a run the window size is pinned (minimum equals maximum) until "Start over" restores it.
  EXPECT_EQ(form->minimumSize(), form->maximumSize());  // frozen until "Start over"
  form->btnStartOverClick();
  EXPECT_EQ(form->minimumSize(), form->RestoredMinimumSize());
}

// The result must not depend on the worker count: the grid and the drawn picture from one worker
// equal those from eight.
TEST_F(FormTest, OneAndEightWorkersPaintTheSamePicture) {
  const std::string file = WriteSurvey("survey.ht");
  AddFiles({file});
  Find<TTrackBar>("tbInterpolateThrds")->setValue(1);
  Interpolate();
  const std::vector<TColor> one = Pixels(TWorkspaceProbe::InterpolArray(Ws()));
  const TBitmap picture = Find<TImage>("InterpolatedImage")->Picture();
  int coloured = 0;
  for (TColor c : one) coloured += c != 0;
  EXPECT_GT(coloured, 1000);

  form->btnStartOverClick();
  form->memDebugDblClick();
  AddFiles({file});
  Find<TTrackBar>("tbInterpolateThrds")->setValue(8);
  Interpolate();
  EXPECT_EQ(Pixels(TWorkspaceProbe::InterpolArray(Ws())), one);
  EXPECT_TRUE(SamePicture(Find<TImage>("InterpolatedImage")->Picture(), picture));
  // Eight bands start at once and the callbacks hand out every other band once.
  std::vector<std::string> handedOut;
  int started = 0;
  for (const std::string& line : form->LogLines()) {
    const bool start = line.rfind("Start Thread: ", 0) == 0, add = line.rfind("Add Thread: ", 0) == 0;
    started += start;
    // Takes the band text after ": " from both start and add lines, so every band given to a
    // worker is collected.
    if (start || add) handedOut.push_back(line.substr(line.find(": ") + 2));
  }
  EXPECT_EQ(started, 8);
  std::vector<std::string> planned;
  for (const TBand& band : PlanBands(TWorkspaceProbe::GPXView(Ws()).Width())) planned.push_back(Band(band.First, band.Last));
  // More than eight planned bands guarantees some come from the callbacks and not only from the
  // first eight starts.
  ASSERT_GT(planned.size(), 8u);
  // Both lists are sorted because the handout order depends on which worker finishes first;
  // equality then means each planned band went out exactly once.
  std::sort(handedOut.begin(), handedOut.end());
  std::sort(planned.begin(), planned.end());
  EXPECT_EQ(handedOut, planned);
}

namespace {
// The reference interpolator, failing for every pixel west of a longitude.
class TFailingWest : public TDepthInterpolator {
public:
  // Wraps a real interpolator and throws EInvalidOp for any x west of `west`, passing every other
  // pixel through unchanged.
  TFailingWest(std::unique_ptr<TDepthInterpolator> inner, double west) : fInner(std::move(inner)), fWest(west) {}
  double interp(double x, double y) const override {
    if (x < fWest) throw EInvalidOp();
    return fInner->interp(x, y);
  }

private:
  std::unique_ptr<TDepthInterpolator> fInner;
  double fWest;
};
}  // namespace

TEST_F(FormTest, FailedBandsAreLoggedAndReported) {
  std::atomic<double> west{0};
  form.reset();
  form = MakeForm(4, [&west](std::shared_ptr<const TPointList> coord, std::shared_ptr<const TValueList> depth,
                             double p, double maxR, double minR, TMessageBox* messages) {
    return std::make_unique<TFailingWest>(std::make_unique<TShepardInterp>(coord, depth, p, maxR, minR, messages),
                                          west.load());
  });
  AddFiles({WriteSurvey("survey.ht")});
  // Set after loading because only then does the view know its scale: the longitude of column 20,
  // so masked pixels in columns 0-19 fail and the first band 0-14 cannot finish.
  west = TWorkspaceProbe::GPXView(Ws()).XToLo(20);  // masked pixels of the first band(s) fail
  Interpolate();
  ASSERT_FALSE(TWorkspaceProbe::Job(Ws())->MissingBands().empty());
  EXPECT_EQ(TWorkspaceProbe::Job(Ws())->MissingBands()[0].First, 0);
  EXPECT_TRUE(TWorkspaceProbe::InterpLoaded(Ws()));  // the run still completes
  const auto errors = dialogs.Errors();
  // However many bands fail, one error dialog reports them, naming the first band's columns.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("columns 0-14"), std::string::npos);
  bool logged = false;
  for (const std::string& line : form->LogLines())
    logged |= line.rfind("Band failed: " + Band(0, 14) + ": ", 0) == 0;
  EXPECT_TRUE(logged);
  // The other bands are computed.
  int coloured = 0;
  // Counting starts at column 30, right of the failing columns, to show the remaining bands were
  // still computed.
  for (int x = 30; x < TWorkspaceProbe::InterpolArray(Ws()).Width(); ++x)
    for (int y = 0; y < TWorkspaceProbe::InterpolArray(Ws()).Height(); ++y) coloured += TWorkspaceProbe::InterpolArray(Ws())[x][y] != 0;
  EXPECT_GT(coloured, 0);
}

// A 12-column view is narrower than one 15-column band, so there is one band 0-11 and one worker
// started whatever the worker setting.
TEST_F(FormTest, ANarrowViewRunsAsOneBandWithNoMoreWorkersThanBands) {
  AddFiles({WriteSurvey("survey.ht")});
  TGPXDraw& narrow = TWorkspaceProbe::GPXView(Ws());
  narrow.Resize(12, narrow.Height());
  narrow.ResetBBox(true, true);
  narrow.Redraw();
  Interpolate();
  const auto log = form->LogLines();
  EXPECT_TRUE(HasLine(log, "Num Tasks: 1"));
  EXPECT_TRUE(HasLine(log, "Start Thread: " + Band(0, 11)));
  int started = 0;
  for (const std::string& line : log) started += line.rfind("Start Thread: ", 0) == 0;
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(TWorkspaceProbe::InterpLoaded(Ws()));
  EXPECT_EQ(TWorkspaceProbe::InterpolArray(Ws()).Width(), 12);
}

// With 0 smoothing runs the picture is the grid drawn as is; with 2 it equals the grid smoothed
// twice with the shadow mask, and so differs from the plain one.
TEST_F(FormTest, SmoothingRunsAsOftenAsSet) {
  AddFiles({WriteSurvey("survey.ht")});
  Find<TUpDown>("udSmoothingRuns")->SetPosition(0);
  Interpolate();
  TBitmap plain;
  GridToPicture(TWorkspaceProbe::InterpolArray(Ws()), plain);
  EXPECT_TRUE(SamePicture(Find<TImage>("InterpolatedImage")->Picture(), plain));

  Find<TUpDown>("udSmoothingRuns")->SetPosition(2);
  Interpolate();
  TBitmap twice;
  GridToPicture(TWorkspaceProbe::InterpolArray(Ws()), twice);
  SmoothMap(twice, TWorkspaceProbe::ShadowArray(Ws()));
  SmoothMap(twice, TWorkspaceProbe::ShadowArray(Ws()));
  EXPECT_TRUE(SamePicture(Find<TImage>("InterpolatedImage")->Picture(), twice));
  EXPECT_FALSE(SamePicture(Find<TImage>("InterpolatedImage")->Picture(), plain));
}

// The samples are every shore coordinate plus every track point; the same count after rebuilding
// the area and running again shows the lists are rebuilt, not appended to.
TEST_F(FormTest, EveryRunBuildsItsSamplesAfresh) {
  // A shore line around the survey gives zero-depth samples too.
  const std::string shore = WriteHT(
      "shore.ht", {{{46.999, 7.999, 0}, {47.0052, 7.999, 0}, {47.0052, 8.0092, 0}, {46.999, 8.0092, 0}, {46.999, 7.999, 0}}});
  AddFiles({shore, WriteSurvey("survey.ht")});
  Interpolate();
  ASSERT_FALSE(TWorkspaceProbe::ShoreCoord(Ws()).empty());
  int depthPoints = 0;
  for (const TGPXtrk& trk : Ws().GPXdata().trk)
    for (const TGPXtrkseg& seg : trk) depthPoints += seg.Count();
  const std::size_t expected = TWorkspaceProbe::ShoreCoord(Ws()).size() + static_cast<std::size_t>(depthPoints);
  EXPECT_EQ(TWorkspaceProbe::InCoord(Ws())->size(), expected);
  EXPECT_EQ(TWorkspaceProbe::InDepth(Ws())->size(), expected);

  Find<QTabWidget>("pcMain")->setCurrentIndex(1);  // rebuilds the area
  Find<QTabWidget>("pcMain")->setCurrentIndex(0);
  Interpolate();
  EXPECT_EQ(TWorkspaceProbe::InCoord(Ws())->size(), expected);
}

// Smoothing is off so the shore pixels are not blurred; every shore point inside the picture must
// carry the shallow colour, and more than two must be found so the check is not empty.
TEST_F(FormTest, ShoreLinesAreDrawnOverTheMapInTheShallowColour) {
  const std::string shore = WriteHT(
      "shore.ht", {{{46.999, 7.999, 0}, {47.0052, 7.999, 0}, {47.0052, 8.0092, 0}, {46.999, 8.0092, 0}, {46.999, 7.999, 0}}});
  AddFiles({shore, WriteSurvey("survey.ht")});
  Find<TUpDown>("udSmoothingRuns")->SetPosition(0);
  Interpolate();
  const TBitmap& picture = Find<TImage>("InterpolatedImage")->Picture();
  int onShore = 0;
  for (const TGPXtrk& trk : Ws().GPXdata().trk)
    for (const TGPXtrkseg& seg : trk) {
      if (seg.maxdepth != 0) continue;
      for (const TPoint4D2& p : seg) {
        const int x = TWorkspaceProbe::GPXView(Ws()).Point4D2ToX(p), y = TWorkspaceProbe::GPXView(Ws()).Point4D2ToY(p);
        if (x < 0 || y < 0 || x >= picture.Width() || y >= picture.Height()) continue;
        EXPECT_EQ(picture.Pixel(x, y), Ws().clShallowWater()) << x << "," << y;
        ++onShore;
      }
    }
  EXPECT_GT(onShore, 2);
}

// One track along a meridian and one along a parallel, 50 points each; the interpolation must not
// drop any of their points.
TEST_F(FormTest, ATransectAlongAMeridianSurvivesTheThinning) {
  TSegmentPoints transect;
  for (int i = 0; i < 50; ++i) transect.push_back({47.0 + i * 0.0002, 8.0, 300.0 + i});
  TSegmentPoints crossing;
  for (int i = 0; i < 50; ++i) crossing.push_back({47.005, 7.995 + i * 0.0002, 250.0});
  AddFiles({WriteHT("transect.ht", {transect, crossing})});
  const int before = TrackPointCount(Ws().GPXdata());
  Interpolate();
  EXPECT_EQ(TrackPointCount(Ws().GPXdata()), before);
}

TEST_F(FormTest, TheCutOffRadiusFollowsEveryChangeOfScale) {
  AddFiles({WriteSurvey("survey.ht")});
  form->Timer1Timer();
  const double fitted = TWorkspaceProbe::maxDontCareRadius(Ws());
  // A zoom that resets nothing (as a zoom rectangle): the run still uses the new scale.
  ASSERT_TRUE(TWorkspaceProbe::GPXView(Ws()).ZoomIn());
  TWorkspaceProbe::GPXView(Ws()).Redraw();
  form->UpdateMapInfo();
  Interpolate();
  // The cut-off radius is the longitude span between columns 1 and 60 at the current scale, so
  // zooming in makes it smaller than the fitted one.
  const double expected = std::fabs(TWorkspaceProbe::GPXView(Ws()).XToLo(1) - TWorkspaceProbe::GPXView(Ws()).XToLo(60));
  EXPECT_DOUBLE_EQ(TWorkspaceProbe::maxDontCareRadius(Ws()), expected);
  EXPECT_LT(TWorkspaceProbe::maxDontCareRadius(Ws()), fitted);
  // Its label shows it in metres of that scale.
  EXPECT_EQ(Find<QLabel>("lblDontCareRadius")->text().toStdString(),
            "px = " + LocaleFixed(60 * TWorkspaceProbe::MetresPerPixel(Ws()), 1) + "m");
}

// The finished map keeps its own projection, size, maximum depth, colours and mask, so later zooms
// or colour changes do not alter what it was computed with.
TEST_F(FormTest, TheFinishedMapKeepsWhatItWasComputedWith) {
  AddFiles({WriteSurvey("survey.ht")});
  Interpolate();
  ASSERT_TRUE(TWorkspaceProbe::InterpolatedMap(Ws()).has_value());
  const TViewProjection computed = TWorkspaceProbe::GPXView(Ws()).Projection();
  const TInterpolatedMap& map = *TWorkspaceProbe::InterpolatedMap(Ws());
  EXPECT_EQ(map.Projection.O, computed.O);
  EXPECT_EQ(map.Projection.S, computed.S);
  EXPECT_EQ(map.Projection.Rm, computed.Rm);
  EXPECT_EQ(map.Width, TWorkspaceProbe::GPXView(Ws()).Width());
  EXPECT_EQ(map.Height, TWorkspaceProbe::GPXView(Ws()).Height());
  EXPECT_EQ(map.MaxDepth, TWorkspaceProbe::MaxDepth(Ws()));
  EXPECT_EQ(map.Shallow, Ws().clShallowWater());
  EXPECT_EQ(map.Deep, Ws().clDeepWater());
  ASSERT_EQ(map.Mask.Width(), TWorkspaceProbe::ShadowArray(Ws()).Width());

  form->btnTrkZoomInClick();
  // Changes only the deep colour; the kept map must still hold the colour of its run, 0xFF0000
  // here.
  TWorkspaceProbe::SetWaterColours(Ws(), Ws().clShallowWater(), 0x123456);
  form->Timer1Timer();
  EXPECT_NE(TWorkspaceProbe::GPXView(Ws()).Projection().Rm, computed.Rm);
  EXPECT_EQ(TWorkspaceProbe::InterpolatedMap(Ws())->Projection.Rm, computed.Rm);
  EXPECT_EQ(TWorkspaceProbe::InterpolatedMap(Ws())->Deep, 0xFF0000u);
}

// While a run is going the window is disabled and its timer stopped; every command is then
// ignored: no new dialog, no data change, only the status bar message.
TEST_F(FormTest, NoCommandRunsWhileAnInterpolationRuns) {
  const std::string file = WriteSurvey("survey.ht");
  AddFiles({file});
  const int tracks = Ws().GPXdata().trk.Count();
  form->btnInterpolateClick();
  ASSERT_TRUE(form->Interpolating());
  EXPECT_FALSE(form->isEnabled());
  EXPECT_FALSE(Find<QTimer>("Timer1")->isActive());
  const std::size_t shown = dialogs.shown.size();
  form->btnAddFilesClick();  // as the project window would
  form->btnStartOverClick();
  form->btnInterpolateClick();
  form->Timer1Timer();
  EXPECT_EQ(dialogs.shown.size(), shown);
  EXPECT_EQ(Find<TStatusBar>("sbMain")->PanelText(0), "Please wait: the interpolation is running.");
  EXPECT_TRUE(Ws().FileLoaded());
  EXPECT_EQ(Ws().GPXdata().trk.Count(), tracks);
  // PumpUntil processes events until the run has finished, after which the map is loaded and the
  // window enabled again.
  ASSERT_TRUE(form->Dispatcher().PumpUntil([this] { return !form->Interpolating(); }));
  EXPECT_TRUE(TWorkspaceProbe::InterpLoaded(Ws()));
  EXPECT_TRUE(form->isEnabled());
}

// Closing during a run keeps the window open and says so at once; it closes once the running bands
// end, and the stopped run leaves no map loaded.
TEST_F(FormTest, ClosingDuringARunWaitsForTheRunningBands) {
  AddFiles({WriteSurvey("survey.ht")});
  form->btnInterpolateClick();
  ASSERT_TRUE(form->Interpolating());
  form->close();
  EXPECT_TRUE(form->isVisible());
  // Said at once, not only once the bands have ended.
  EXPECT_EQ(Find<TStatusBar>("sbMain")->PanelText(0), "Closing once the running interpolation bands have ended...");
  ASSERT_TRUE(form->Dispatcher().PumpUntil([this] { return !form->isVisible(); }));
  EXPECT_FALSE(form->Interpolating());
  EXPECT_FALSE(TWorkspaceProbe::InterpLoaded(Ws()));  // stopped, not completed
}

TEST_F(FormTest, DestroyingTheWindowDuringARunIsSafe) {
  AddFiles({WriteSurvey("survey.ht")});
  form->btnInterpolateClick();
  ASSERT_TRUE(form->Interpolating());
  // Destroying the form waits for the running bands and clears the global Form1 pointer.
  form.reset();  // waits for the running bands; the sanitizers check the rest
  EXPECT_EQ(Form1, nullptr);
}

TEST_F(FormTest, SaveImageWritesBmpAndJpeg) {
  AddFiles({WriteSurvey("survey.ht")});
  Interpolate();
  const TBitmap& picture = Find<TImage>("InterpolatedImage")->Picture();

  // No extension typed: ".bmp" is added; the dialog's caption, filter and default extension are
  // checked as recorded by the script.
  dialogs.saveAnswers = {Path("map")};  // no extension: ".bmp" is added
  form->btnInterpolSaveBMPClick();
  const auto save = dialogs.OfKind("save");
  ASSERT_EQ(save.size(), 1u);
  EXPECT_EQ(save[0].caption, "Save image");
  EXPECT_EQ(save[0].filter, "Bitmap Image|*.bmp|JPEG Image|*.jpg");
  EXPECT_EQ(save[0].defaultExt, "bmp");
  QImage bmp(QString::fromStdString(Path("map.bmp")));
  ASSERT_FALSE(bmp.isNull());
  ASSERT_EQ(bmp.width(), picture.Width());
  ASSERT_EQ(bmp.height(), picture.Height());
  // Every seventh row and column is compared with the picture, converted to TColor through RGB.
  for (int y = 0; y < picture.Height(); y += 7)
    for (int x = 0; x < picture.Width(); x += 7) {
      const QRgb c = bmp.pixel(x, y);
      ASSERT_EQ(RGB(qRed(c), qGreen(c), qBlue(c)), picture.Pixel(x, y)) << x << "," << y;
    }

  // An uppercase ".JPG" still writes a JPEG, checked by its first three bytes.
  dialogs.saveAnswers = {Path("map.JPG")};
  form->btnInterpolSaveBMPClick();
  std::ifstream jpeg(Path("map.JPG"), std::ios::binary);
  char magic[3] = {};
  jpeg.read(magic, 3);
  EXPECT_EQ(std::string(magic, 3), "\xFF\xD8\xFF");
  EXPECT_TRUE(dialogs.Errors().empty());

  // Over an existing file: No writes nothing.
  const auto before = std::filesystem::file_size(Path("map.bmp"));
  { std::ofstream(Path("map.bmp"), std::ios::trunc) << "keep"; }
  dialogs.saveAnswers = {Path("map.bmp")};
  dialogs.messageAnswers = {TModalResult::mrNo};
  form->btnInterpolSaveBMPClick();
  EXPECT_EQ(dialogs.OfKind("message").back().text, "Overwrite " + Path("map.bmp") + " ?");
  EXPECT_EQ(dialogs.OfKind("message").back().buttons, unsigned(mbYes | mbNo));
  EXPECT_EQ(std::filesystem::file_size(Path("map.bmp")), 4u);
  dialogs.saveAnswers = {Path("map.bmp")};
  dialogs.messageAnswers = {TModalResult::mrYes};
  form->btnInterpolSaveBMPClick();
  EXPECT_EQ(std::filesystem::file_size(Path("map.bmp")), before);

  // JPEG chosen and a name typed without extension: a JPEG named .jpg.
  dialogs.saveAnswers = {Path("chosen")};
  dialogs.saveFilterAnswers = {1};
  form->btnInterpolSaveBMPClick();
  std::ifstream chosen(Path("chosen.jpg"), std::ios::binary);
  char chosenMagic[3] = {};
  chosen.read(chosenMagic, 3);
  EXPECT_EQ(std::string(chosenMagic, 3), "\xFF\xD8\xFF");
  EXPECT_FALSE(std::filesystem::exists(Path("chosen.bmp")));

  // An extension neither filter offers is reported and nothing is written.
  dialogs.saveAnswers = {Path("map.png")};
  form->btnInterpolSaveBMPClick();
  ASSERT_EQ(dialogs.Errors().size(), 1u);
  EXPECT_EQ(dialogs.Errors()[0], "File extension not supported: " + Path("map.png"));
  EXPECT_FALSE(std::filesystem::exists(Path("map.png")));
}

// HT files of a synthetic lake in, the interpolated picture out.
TEST_F(FormTest, EndToEndSyntheticLake) {
  const TSyntheticLake lake(6000, 7);
  // Closes each outline by repeating its first position, at depth 0.
  auto ring = [](const std::vector<TLakePosition>& positions) {
    TSegmentPoints points;
    for (const TLakePosition& p : positions) points.push_back({p.Latitude, p.Longitude, 0});
    points.push_back(points.front());
    return points;
  };
  std::vector<TSegmentPoints> tracks;
  for (const auto& track : lake.Tracks()) {
    TSegmentPoints points;
    for (const TLakeSounding& s : track) points.push_back({s.Latitude, s.Longitude, s.DepthCm});
    tracks.push_back(points);
  }
  AddFiles({WriteHT("shore.ht", {ring(lake.Shore())}), WriteHT("island.ht", {ring(lake.Island())}),
            WriteHT("survey.ht", tracks)});
  ASSERT_TRUE(dialogs.Errors().empty());
  form->Timer1Timer();
  Interpolate();
  ASSERT_TRUE(TWorkspaceProbe::InterpLoaded(Ws()));

  const TViewProjection view = TWorkspaceProbe::GPXView(Ws()).Projection();
  const TBitmap& picture = Find<TImage>("InterpolatedImage")->Picture();
  int masked = 0, onLand = 0, close = 0;
  for (int x = 0; x < picture.Width(); ++x)
    for (int y = 0; y < picture.Height(); ++y) {
      const double lon = view.XToLo(x), lat = view.YToLa(y);
      // Only pixels inside the shadow mask count; masked pixels on land are counted apart and must
      // stay under 2% of all masked pixels.
      if (!TWorkspaceProbe::ShadowArray(Ws())[x][y]) continue;
      ++masked;
      if (!lake.InWater(lon, lat)) {
        ++onLand;
        continue;
      }
      // A depth colour: on the way from green to blue, never black.
      const TColor c = TWorkspaceProbe::InterpolArray(Ws())[x][y];
      EXPECT_EQ(GetRValue(c), 0);
      EXPECT_GT(GetGValue(c) + GetBValue(c), 200);
      // The grid holds depth as a fraction of the maximum depth, so multiplying gives centimetres
      // to compare with the lake's true depth.
      const double depth = TWorkspaceProbe::InterpolVArray(Ws())[x][y] * TWorkspaceProbe::MaxDepth(Ws());
      close += std::fabs(depth - lake.DepthAt(lon, lat)) < 0.15 * TWorkspaceProbe::MaxDepth(Ws());
    }
  EXPECT_GT(masked, 5000);
  EXPECT_LT(onLand, masked / 50);  // the mask keeps to the water
  // More than 80% of masked pixels must lie within 15% of the maximum depth of the true depth.
  EXPECT_GT(close, masked * 8 / 10);
}
