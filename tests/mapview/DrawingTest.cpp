/*
 * Checks how the map view paints tracks, markers, icons, shore-line polygons and the mouse
 * selection outline onto a test surface and its shadow map. Most tests build a DrawFixture, add
 * segments whose points are given as pixel x, pixel y and depth, call Redraw and read single
 * pixels back, so each expectation is a worked example of pen widths, caps and depth colours.
 * Stroke colours are checked against InterpolateColor between the shallow and deep colours at the
 * start depth over the maximum depth. The icon tests point the documents folder at a scratch
 * folder through an environment variable and restore it afterwards.
 */
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "model/ColorInterpolate.h"
#include "tests/mapview/ViewFixture.h"

namespace {

// Background of the drawing fixtures, so any pixel still equal to it was left untouched.
constexpr TColor kWhite = ViewFixture::kWhite;
// Colour that depth strokes leave on the shadow map when ShadowMapTrackColor is not changed, as
// the shadow checks below expect.
constexpr TColor kBlack = 0x000000;
// Colour at depth 0; it matches the view's default DepthColorShallow checked in the life-cycle
// test.
constexpr TColor kShallow = 0x0000FF;
// Colour at the maximum depth, and for any depth once MaxDepth is 0 or less.
constexpr TColor kDeep = 0xFF0000;
// Set as Options.SelectedColor: selected segments without depth take it, while selected ones with
// depth keep their depth colours.
constexpr TColor kSelected = 0x00FF00;

// A white view with the shadow map on, the way the main window sets it up.
struct DrawFixture : ViewFixture {
  DrawFixture() {
    view.Options.BackGroundColor = kWhite;
    view.Options.SelectedColor = kSelected;
    // Enabled before Resize, because a resize sizes the shadow map only while it is enabled; the
    // other order would leave it 0 pixels wide.
    view.ShadowMapEnabled = true;
    view.Resize(800, 600);
  }
};

}  // namespace

TEST(MapDrawing, StrokesTakeTheColourOfTheDepthTheyStartFrom) {
  DrawFixture f;
  // Four points on row 300, each stroke coloured by its first point: 100 to 200 starts at depth 0
  // (shallow), 200 to 300 at 500 of the default MaxDepth 1500, and 300 to 400 at 1500 (deep).
  f.AddSegment({{100, 300, 0}, {200, 300, 500}, {300, 300, 1500}, {400, 300, 0}});
  f.view.Redraw();
  const TBitmap& s = f.surface;
  EXPECT_EQ(s.Pixel(150, 300), kShallow);
  EXPECT_EQ(s.Pixel(250, 300), InterpolateColor(kShallow, kDeep, 500.0 / 1500));
  EXPECT_EQ(s.Pixel(350, 300), kDeep);
  // Track width 2: the rows y − 1 and y.
  EXPECT_EQ(s.Pixel(250, 299), s.Pixel(250, 300));
  EXPECT_EQ(s.Pixel(250, 298), kWhite);
  EXPECT_EQ(s.Pixel(250, 301), kWhite);

  // Only the strokes from a point with depth reach the shadow map, with the
  // width-30 pen: rows 285 to 314 between the ends, round caps at 200 and 400.
  const TBitmap& m = f.view.ShadowMap;
  EXPECT_EQ(m.Width(), 800);
  // The first stroke starts at depth 0, so x 150 stays white; the round cap of the second stroke,
  // radius 15 about x 200, begins between x 184 and 186.
  EXPECT_EQ(m.Pixel(150, 300), kWhite);
  EXPECT_EQ(m.Pixel(184, 300), kWhite);
  EXPECT_EQ(m.Pixel(186, 300), kBlack);
  EXPECT_EQ(m.Pixel(250, 285), kBlack);
  EXPECT_EQ(m.Pixel(250, 314), kBlack);
  EXPECT_EQ(m.Pixel(250, 284), kWhite);
  EXPECT_EQ(m.Pixel(250, 315), kWhite);
  // The last stroke starts at depth 1500, so it reaches the shadow map, and its cap about x 400
  // ends between x 413 and 416.
  EXPECT_EQ(m.Pixel(413, 300), kBlack);
  EXPECT_EQ(m.Pixel(416, 300), kWhite);
  // Apart from the background the shadow map holds only the one shadow colour: no depth colour
  // reaches it.
  EXPECT_EQ(ViewFixture::ColoursOf(m), (std::set<TColor>{kWhite, kBlack}));
  // The finished picture is in the buffers.
  EXPECT_EQ(f.view.Buffer.Pixel(250, 300), s.Pixel(250, 300));
  EXPECT_EQ(f.view.Buffer2.Pixel(350, 300), kDeep);
}

TEST(MapDrawing, PensFollowTheTrackAndShadowMapSettings) {
  DrawFixture f;
  constexpr TColor kGrey = 0x808080;
  // Both widths are set away from their defaults of 2 and 30, so each pen is seen to take its
  // width from its own setting.
  f.view.TrackWidth = 5;
  f.view.ShadowMapTrackWidth = 10;
  f.view.ShadowMapTrackColor = kGrey;
  f.AddSegment({{100, 300, 500}, {300, 300, 500}});
  f.view.Redraw();
  // Both points are at depth 500, so the single stroke is 500 of the default 1500 of the way to
  // deep.
  const TColor stroke = InterpolateColor(kShallow, kDeep, 500.0 / 1500);
  // Odd width 5 on the surface: rows 298 .. 302.
  EXPECT_EQ(f.surface.Pixel(200, 298), stroke);
  EXPECT_EQ(f.surface.Pixel(200, 302), stroke);
  EXPECT_EQ(f.surface.Pixel(200, 297), kWhite);
  EXPECT_EQ(f.surface.Pixel(200, 303), kWhite);
  // Even width 10 on the shadow map: rows 295 .. 304, in the shadow colour only.
  const TBitmap& m = f.view.ShadowMap;
  EXPECT_EQ(m.Pixel(200, 295), kGrey);
  EXPECT_EQ(m.Pixel(200, 304), kGrey);
  EXPECT_EQ(m.Pixel(200, 294), kWhite);
  EXPECT_EQ(m.Pixel(200, 305), kWhite);
  EXPECT_EQ(ViewFixture::ColoursOf(m), (std::set<TColor>{kWhite, kGrey}));
}

TEST(MapDrawing, ShoreLinesAndSelectionColours) {
  DrawFixture f;
  TGPXtrkseg* shore = f.AddSegment({{100, 100, 0}, {300, 100, 0}}, 0);
  TGPXtrkseg* chosenShore = f.AddSegment({{100, 200, 0}, {300, 200, 0}}, 0);
  TGPXtrkseg* chosenDeep = f.AddSegment({{100, 400, 750}, {300, 400, 750}});
  (void)shore;
  f.doc.Selection.Add(chosenShore);
  f.doc.Selection.Add(chosenDeep);
  f.view.Redraw();
  const TBitmap& s = f.surface;
  EXPECT_EQ(s.Pixel(200, 100), kShallow);
  // The selected shore line switches to the selected colour, while the unselected one on row 100
  // keeps the shallow colour.
  EXPECT_EQ(s.Pixel(200, 200), kSelected);
  // Selected with depth: depth colours, twice the track width (rows y − 2 .. y + 1).
  const TColor half = InterpolateColor(kShallow, kDeep, 0.5);
  EXPECT_EQ(s.Pixel(200, 398), half);
  EXPECT_EQ(s.Pixel(200, 401), half);
  EXPECT_EQ(s.Pixel(200, 402), kWhite);
  // Shore lines leave the shadow map white.
  EXPECT_EQ(f.view.ShadowMap.Pixel(200, 100), kWhite);
  EXPECT_EQ(f.view.ShadowMap.Pixel(200, 200), kWhite);
  // The selected segment with depth still reaches the shadow map.
  EXPECT_EQ(f.view.ShadowMap.Pixel(200, 400), kBlack);
}

TEST(MapDrawing, SelectedSegmentsLieOnTopOfTheOthers) {
  DrawFixture f;
  // The selected vertical deep segment comes first in the list and the shallow horizontal one
  // after it, so list order alone would leave the shallow colour on the crossing at (300, 300);
  // the deep colour there shows selected segments are drawn after the rest.
  TGPXtrkseg* selected = f.AddSegment({{300, 100, 1500}, {300, 500, 1500}});
  f.AddSegment({{100, 300, 0}, {500, 300, 0}});  // drawn later in the list
  f.doc.Selection.Add(selected);
  f.view.Redraw();
  EXPECT_EQ(f.surface.Pixel(300, 300), kDeep);
}

TEST(MapDrawing, DisabledSegmentsAndPointOnlyEditingDrawNothing) {
  DrawFixture f;
  TGPXtrkseg* seg = f.AddSegment({{100, 300, 500}, {300, 300, 500}});
  // A disabled segment leaves both pictures plain white.
  seg->SetEnabled(false);
  f.view.Redraw();
  EXPECT_EQ(ViewFixture::ColoursOf(f.surface), std::set<TColor>{kWhite});
  EXPECT_EQ(ViewFixture::ColoursOf(f.view.ShadowMap), std::set<TColor>{kWhite});

  seg->SetEnabled(true);
  // With track-and-route editing and TREPointDraw 1 the same segment, enabled again, still leaves
  // both pictures white.
  f.view.TrackRouteEdition = true;
  f.view.Options.TREPointDraw = 1;
  f.view.Redraw();
  EXPECT_EQ(ViewFixture::ColoursOf(f.surface), std::set<TColor>{kWhite});
  EXPECT_EQ(ViewFixture::ColoursOf(f.view.ShadowMap), std::set<TColor>{kWhite});
}

TEST(MapDrawing, AMaximumDepthOfZeroOrLessGivesTheDeepColour) {
  // Depth 5 over a maximum of 0 or -100 gives no fraction between 0 and 1; both cases must still
  // give the deep colour.
  for (int maxDepth : {0, -100}) {
    DrawFixture f;
    f.view.MaxDepth = maxDepth;
    f.AddSegment({{100, 300, 5}, {300, 300, 0}});
    f.view.Redraw();
    EXPECT_EQ(f.surface.Pixel(200, 300), kDeep) << maxDepth;
  }
}

TEST(MapDrawing, StrokesWithinOnePixelAreSkippedButTheLast) {
  DrawFixture f;
  // Three points on one pixel: only the final, zero-length stroke is drawn, which
  // with the wide pen is a disc of 30 rows.
  f.AddSegment({{400, 300, 100}, {400, 300, 100}, {400, 300, 100}});
  f.view.Redraw();
  const TBitmap& m = f.view.ShadowMap;
  // The disc is centred on (400, 300) and spans rows 285 to 314 and columns 385 to 414, the same
  // 30 pixels the wide pen covers across a stroke.
  EXPECT_EQ(m.Pixel(400, 285), kBlack);
  EXPECT_EQ(m.Pixel(400, 314), kBlack);
  EXPECT_EQ(m.Pixel(400, 284), kWhite);
  EXPECT_EQ(m.Pixel(385, 300), kBlack);
  EXPECT_EQ(m.Pixel(384, 300), kWhite);
  EXPECT_EQ(m.Pixel(414, 300), kBlack);
  EXPECT_EQ(m.Pixel(415, 300), kWhite);
  // On the surface a width-2 disc: the 2 x 2 pixels up and left of the point.
  EXPECT_EQ(f.surface.Pixel(399, 299), InterpolateColor(kShallow, kDeep, 100.0 / 1500));
  EXPECT_EQ(f.surface.Pixel(400, 300), InterpolateColor(kShallow, kDeep, 100.0 / 1500));
  EXPECT_EQ(f.surface.Pixel(401, 300), kWhite);
}

TEST(MapDrawing, StrokesLaidDownLastFirstGiveThePictureAndPensOfStrokesInOrder) {
  // A survey whose points lie far apart on a 320 x 240 map, some off it, some
  // without depth (gaps in the shadow), some on the pixel of the point before
  // (skipped, but the last), and a selected segment over it.
  std::uint32_t seed = 11;
  // A linear congruential step with a fixed seed, so every run draws the same survey; the shift
  // drops the low 8 bits, whose period is short in such a generator.
  auto next = [&seed](int range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
  };
  // The comparison runs for an odd and an even track pen, which place their pixels differently
  // about the centre (width 2 covers rows y − 1 and y).
  for (int trackWidth : {1, 2}) {
    ViewFixture f(320, 240);
    TGPXDraw& v = f.view;
    v.Options.BackGroundColor = kWhite;
    v.ShadowMapEnabled = true;
    v.Resize(320, 240);
    v.TrackWidth = trackWidth;
    v.MaxDepth = 3000;
    auto survey = [&](int points) {
      TTrackPoints track;
      for (int i = 0; i < points; ++i) {
        // Every 40th point and the last one repeat the point before and so land on its pixel;
        // those strokes are skipped except the final one, which both orders must still draw.
        if (i % 40 == 39 || i == points - 1) {
          track.push_back(track.back());
          continue;
        }
        // One point in five has no depth and leaves a gap in the shadow map; the rest lie between
        // 100 and 2999.
        const double depth = next(5) == 0 ? 0 : 100 + next(2900);
        track.push_back({v.YToLa(next(200) - 40), v.XToLo(next(260) - 40), depth});  // the lower right stays free
      }
      TGPXtrkseg& segment = AddTrack(f.doc, track);
      segment.maxdepth = 3000;
      segment.SetEnabled(true);
      return &segment;
    };
    // The 2000-point survey must qualify for last-first laying, as the assertion checks; the
    // 150-point survey is selected so it is drawn over it.
    TGPXtrkseg* far = survey(2000);
    f.doc.Selection.Add(survey(150));
    ASSERT_TRUE(v.LaysLastFirst(*far, 0, far->Count() - 1, false));

    struct Drawn {
      TBitmap tracks, shadow;
      TPoint trackPen, shadowPen;
      TColor trackColor;
    };
    // Sets the order, runs one way of drawing and records both pictures, the final pen position on
    // both canvases and the surface pen colour, so the two orders can be compared on more than
    // pixels.
    auto draw = [&](bool lastFirst, auto&& how) {
      v.StrokesLastFirst = lastFirst;
      how();
      return Drawn{f.surface, v.ShadowMap, v.Canvas->PenPos, v.ShadowMap.Canvas().PenPos, v.Canvas->Pen.Color};
    };
    const auto redraw = [&] { v.Redraw(); };
    // Draws only points 100 to 1500 of the long survey onto freshly whitened pictures, without a
    // Redraw.
    const auto range = [&] {
      f.surface.Fill(kWhite);
      v.ShadowMap.Fill(kWhite);
      v.DrawPointListFromTo(*far, 100, 1500, false);
    };
    // Each way is drawn last-first and then in order; the pictures must match pixel for pixel and
    // the pens must end at the same place and colour.
    for (const auto& how : {std::function<void()>(redraw), std::function<void()>(range)}) {
      const Drawn fast = draw(true, how);
      const Drawn plain = draw(false, how);
      // The last-first shadow map holds exactly two colours, background and shadow pen.
      EXPECT_EQ(ViewFixture::ColoursOf(fast.shadow).size(), 2u) << trackWidth;
      for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
          ASSERT_EQ(fast.tracks.Pixel(x, y), plain.tracks.Pixel(x, y)) << trackWidth << " tracks at " << x << "," << y;
          ASSERT_EQ(fast.shadow.Pixel(x, y), plain.shadow.Pixel(x, y)) << trackWidth << " shadow at " << x << "," << y;
        }
      EXPECT_EQ(fast.trackPen, plain.trackPen) << trackWidth;
      EXPECT_EQ(fast.shadowPen, plain.shadowPen) << trackWidth;
      EXPECT_EQ(fast.trackColor, plain.trackColor) << trackWidth;
    }
  }
}

TEST(MapDrawing, OnlyManyLongStrokesThatCoverThePictureOverAreLaidLastFirst) {
  ViewFixture f(320, 240);
  TGPXDraw& v = f.view;
  v.ShadowMapEnabled = true;  // the widest pen: 30
  // Points far apart: from corner to corner of the map, or a pixel along.
  auto list = [&](int points, int step) {
    TTrackPoints track;
    for (int i = 0; i < points; ++i) {
      // With step 0 the points jump between x 0 and 300 and rows 0, 100 and 200, so each stroke
      // crosses most of the map; otherwise point i lies i × step pixels along rows 320 wide, so
      // step 40 gives strokes of 40 pixels and 8 points a row.
      const int x = step == 0 ? (i % 2) * 300 : (i * step) % 320, y = step == 0 ? (i % 3) * 100 : (i * step) / 320;
      track.push_back({v.YToLa(y), v.XToLo(x), 500});
    }
    return &AddTrack(f.doc, track);
  };
  struct TCase {
    const char* name;
    TGPXtrkseg* list;
    bool shadow;
    bool lastFirst;
  };
  // Each case gives a list, whether the 30-pixel shadow pen is on, and the answer LaysLastFirst
  // must give: true only for many strokes long enough, for the pen in use, to cover the 320 × 240
  // picture many times over.
  const TCase cases[] = {
      {"2000 long strokes", list(2000, 0), true, true},
      {"200 long strokes: too few", list(200, 0), true, false},
      {"2000 strokes of a pixel", list(2000, 1), true, false},
      {"400 strokes of 40 pixels, the thin pen covering the map once", list(400, 40), false, false},
      {"the same with the shadow pen, many times", list(400, 40), true, true},
  };
  for (const TCase& c : cases) {
    v.ShadowMapEnabled = c.shadow;
    EXPECT_EQ(v.LaysLastFirst(*c.list, 0, c.list->Count() - 1, false), c.lastFirst) << c.name;
  }
  // With StrokesLastFirst off the answer is false even for the list that qualified above.
  v.StrokesLastFirst = false;
  EXPECT_FALSE(v.LaysLastFirst(*cases[0].list, 0, cases[0].list->Count() - 1, false));
}

TEST(MapDrawing, DrawListFromToDrawsOnlyItsRangeAndRefusesWithoutArea) {
  DrawFixture f;
  TGPXtrkseg* seg = f.AddSegment({{100, 300, 0}, {200, 300, 0}, {300, 300, 0}, {400, 300, 0}});
  f.view.Canvas->Pen.Width = 1;
  // Range 1 to 2 draws only the stroke from x 200 to 300, which starts at depth 0; the strokes on
  // either side stay white.
  EXPECT_TRUE(f.view.DrawPointListFromTo(*seg, 1, 2, false));
  EXPECT_EQ(f.surface.Pixel(150, 300), kWhite);
  EXPECT_EQ(f.surface.Pixel(250, 300), kShallow);
  EXPECT_EQ(f.surface.Pixel(350, 300), kWhite);
  // A range of a single point still returns true.
  EXPECT_TRUE(f.view.DrawPointListFromTo(*seg, 2, 2, false));
  TGPXtrkseg empty;
  // A list without points returns false.
  EXPECT_FALSE(f.view.DrawPointList(empty, false));
  // An incomplete visible area makes drawing return false even for a list with points.
  f.view.BBox.Complete = false;
  EXPECT_FALSE(f.view.DrawPointList(*seg, false));
}

TEST(MapMarkers, ShapesAndThePenWidthAfterwards) {
  DrawFixture f;
  TCanvas& c = f.surface.Canvas();
  // A pen width of 7 that each marker must leave in place after drawing.
  c.Pen.Width = 7;
  const auto p = f.AtPixel(100, 100);

  // Shape 9 sets only the pixel at the point.
  ASSERT_TRUE(f.view.DrawPoint4D(p.get(), kBlack, 9, ""));
  EXPECT_EQ(f.surface.Pixel(100, 100), kBlack);
  EXPECT_EQ(f.surface.Pixel(101, 100), kWhite);
  EXPECT_EQ(c.Pen.Width, 7);

  const auto q = f.AtPixel(200, 200);
  // Shape 5 draws on both diagonals through the point, as (196, 196) and (204, 196) show, while
  // (200, 196) straight above stays white.
  ASSERT_TRUE(f.view.DrawPoint4D(q.get(), kSelected, 5, ""));
  EXPECT_EQ(c.Pen.Width, 7);
  EXPECT_EQ(f.surface.Pixel(200, 200), kSelected);
  EXPECT_EQ(f.surface.Pixel(196, 196), kSelected);
  EXPECT_EQ(f.surface.Pixel(204, 196), kSelected);
  EXPECT_EQ(f.surface.Pixel(195, 196), kSelected);  // two pixels wide
  EXPECT_EQ(f.surface.Pixel(200, 196), kWhite);

  const auto r = f.AtPixel(300, 300);
  // Shape 0 outlines the square from 294 to 306 each way and leaves its centre empty.
  ASSERT_TRUE(f.view.DrawPoint4D(r.get(), kBlack, 0, ""));
  for (auto [x, y] : {std::pair{294, 294}, {294, 306}, {306, 306}, {306, 294}, {300, 294}})
    EXPECT_EQ(f.surface.Pixel(x, y), kBlack) << x << "," << y;
  EXPECT_EQ(f.surface.Pixel(300, 300), kWhite);

  const auto filled = f.AtPixel(400, 400);
  ASSERT_TRUE(f.view.DrawPoint4D(filled.get(), kBlack, 4, ""));
  EXPECT_EQ(f.surface.Pixel(400, 400), kBlack);  // brush of the marker's colour

  // A null point, and a point at x 801, one past the inclusive right edge 800, both return false.
  EXPECT_FALSE(f.view.DrawPoint4D(nullptr, kBlack, 9, ""));
  const auto off = f.AtPixel(801, 100);
  EXPECT_FALSE(f.view.DrawPoint4D(off.get(), kBlack, 9, ""));
}

namespace {

// The user's documents folder pointed at a scratch folder for one test.
class MapSymbolFolder : public ::testing::Test {
protected:
  // Saves the current documents folder setting and points it at a folder under the temporary
  // directory holding the custom symbol subfolder, so icon lookups see only files the test writes;
  // the process id in the name keeps concurrent test processes apart.
  void SetUp() override {
    const char* old = std::getenv("XDG_DOCUMENTS_DIR");
    saved_ = old ? std::optional<std::string>(old) : std::nullopt;
    root_ = std::filesystem::temp_directory_path() / ("shoalwright_symbols_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_ / "My Garmin" / "Custom Waypoint Symbols");
    ::setenv("XDG_DOCUMENTS_DIR", root_.c_str(), 1);
  }
  // Restores the saved value, or unsets the variable if there was none, then deletes the scratch
  // folder with every file the test saved.
  void TearDown() override {
    if (saved_) {
      ::setenv("XDG_DOCUMENTS_DIR", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DOCUMENTS_DIR");
    }
    std::filesystem::remove_all(root_);
  }
  // Absolute symbol folder with a trailing slash, the prefix IconFileName must put before each
  // file name.
  std::string Folder() const { return (root_ / "My Garmin" / "Custom Waypoint Symbols").string() + "/"; }

  // Scratch folder root, removed in TearDown.
  std::filesystem::path root_;
  // Value of XDG_DOCUMENTS_DIR before SetUp; empty when it was unset.
  std::optional<std::string> saved_;
};

}  // namespace

TEST_F(MapSymbolFolder, SymbolNamesGiveTheirFiles) {
  TGPXDraw v;
  struct Case {
    const char* symbol;
    std::string file;  // relative to the folder; empty for none
  };
  // Numbered symbols get the number padded to three digits (7 gives 007, -5 gives -005, 1234
  // stays); a non-number or -1 gives no file; other names get spaces turned into underscores and
  // slashes into dashes; an empty symbol gives no file.
  const Case cases[] = {
      {"Custom 7", "007.bmp"},         {"Custom 1234", "1234.bmp"}, {"Custom -5", "-005.bmp"},
      {"Custom x", ""},                {"Custom -1", ""},           {"Custom ", "Custom_.bmp"},
      {"Fishing Hot Spot", "Fishing_Hot_Spot.bmp"},                 {"../up/out", "..-up-out.bmp"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(v.IconFileName(c.symbol), c.file.empty() ? "" : Folder() + c.file) << c.symbol;
  }
}

TEST_F(MapSymbolFolder, IconsAreDrawnOpaqueOrTransparentAndMissingOnesFallBack) {
  // A 4 × 2 icon in green with one blue pixel at (1, 0); green is the colour of the bottom-left
  // pixel, so it is the transparent one.
  TBitmap icon(4, 2);
  icon.Fill(0x00FF00);             // the transparent colour: bottom-left pixel
  icon.SetPixel(1, 0, 0x0000FF);
  ASSERT_TRUE(icon.SaveToFile(Folder() + "007.bmp"));

  DrawFixture f;
  const auto p = f.AtPixel(100, 100);
  ASSERT_TRUE(f.view.DrawIcon(p.get(), "Custom 7"));
  // Opaque: copied into (x − 2, y − 1, x + 2, y + 1).
  EXPECT_EQ(f.surface.Pixel(98, 99), 0x00FF00u);
  EXPECT_EQ(f.surface.Pixel(99, 99), 0x0000FFu);
  EXPECT_EQ(f.surface.Pixel(101, 100), 0x00FF00u);
  EXPECT_EQ(f.surface.Pixel(102, 100), kWhite);

  f.view.Options.IconsAreTransparent = true;
  const auto q = f.AtPixel(200, 200);
  ASSERT_TRUE(f.view.DrawIcon(q.get(), "Custom 7"));
  // Transparent: the green pixels are skipped, leaving white, and only the blue one lands at (199,
  // 199).
  EXPECT_EQ(f.surface.Pixel(198, 199), kWhite);
  EXPECT_EQ(f.surface.Pixel(199, 199), 0x0000FFu);

  // Custom 8 has no file and Custom x no file name; both return false.
  EXPECT_FALSE(f.view.DrawIcon(q.get(), "Custom 8"));
  EXPECT_FALSE(f.view.DrawIcon(q.get(), "Custom x"));
  // Shape 6 without its file: the square of shape 0.
  const auto r = f.AtPixel(300, 300);
  ASSERT_TRUE(f.view.DrawPoint4D(r.get(), kBlack, 6, "Custom 8"));
  EXPECT_EQ(f.surface.Pixel(294, 294), kBlack);
  EXPECT_EQ(f.surface.Pixel(306, 306), kBlack);
}

TEST(MapShorelines, DropConsecutiveDuplicatesAndKeepTheLastPoint) {
  ViewFixture f;
  TGPXtrkseg* lake = f.AddSegment({{10, 10, 0}, {10, 10, 0}, {50, 10, 0}, {50, 50, 0}, {50, 50, 0}}, 0);
  TGPXtrkseg* dot = f.AddSegment({{70, 70, 0}, {70, 70, 0}, {70, 70, 0}}, 0);
  f.AddSegment({{1, 1, 300}, {5, 5, 300}});  // depth: not a shore line
  dot->SetEnabled(false);                    // shore lines count enabled or not
  (void)lake;
  f.view.GenerateAllShorelinePolygons();
  // Two polygons are kept, and nPolygon is 1, one less than their count.
  ASSERT_EQ(f.view.nPolygon, 1);
  ASSERT_EQ(f.view.ShorelinePolygons.size(), 2u);
  // The repeated first point is dropped, but the repeated last point stays.
  EXPECT_EQ(f.view.ShorelinePolygons[0],
            (std::vector<TPoint>{{10, 10}, {50, 10}, {50, 50}, {50, 50}}));
  // Three equal points become two: the middle duplicate goes and the last stays.
  EXPECT_EQ(f.view.ShorelinePolygons[1], (std::vector<TPoint>{{70, 70}, {70, 70}}));

  // A rebuild starts afresh; without a complete area nothing is added.
  f.view.GenerateAllShorelinePolygons();
  EXPECT_EQ(f.view.ShorelinePolygons.size(), 2u);
  f.view.BBox.Complete = false;
  f.view.GenerateAllShorelinePolygons();
  EXPECT_EQ(f.view.nPolygon, -1);
  EXPECT_TRUE(f.view.ShorelinePolygons.empty());
}

TEST(MapSelectionRect, EachOutlineWipesThePreviousOne) {
  DrawFixture f;
  // Redraw first so the view has a finished picture before any outline is drawn.
  f.view.Redraw();
  f.view.MouseX = 100;
  f.view.MouseY = 100;
  // From the stored mouse position (100, 100) to (200, 150): both corners and the edge on row 150
  // are outlined, the inside at (150, 125) is not.
  f.view.DrawMouseSelectionRectTo(200, 150, kSelected);
  EXPECT_EQ(f.surface.Pixel(100, 100), kSelected);
  EXPECT_EQ(f.surface.Pixel(200, 150), kSelected);
  EXPECT_EQ(f.surface.Pixel(150, 150), kSelected);
  EXPECT_EQ(f.surface.Pixel(150, 125), kWhite);
  f.view.DrawMouseSelectionRectTo(120, 120, kSelected);
  // The second outline, to (120, 120), removes the far corner of the first and draws its own right
  // edge at x 120.
  EXPECT_EQ(f.surface.Pixel(200, 150), kWhite);
  EXPECT_EQ(f.surface.Pixel(120, 110), kSelected);
  // The pen is left at width 1.
  EXPECT_EQ(f.surface.Canvas().Pen.Width, 1);
}

TEST(MapDrawOptions, CopyFromTakesEverythingButTheTrackColour) {
  TDrawOptions from;
  from.AskBeforeDelete = false;
  from.BackGroundColor = 1;
  from.WayPointColor = 2;
  from.TrackColor = 3;
  from.RouteColor = 4;
  from.SelectedColor = 5;
  from.CutPointColor = 6;
  from.RightClicSelects = false;
  from.ShowComputedSpeed = false;
  from.ShowGPXData = true;
  from.DrawPLStart = true;
  from.TREZoomReset = true;
  from.TREPointDraw = 7;
  from.ExtensionLineColor = true;
  from.UseGarminIcons = true;
  from.IconsAreTransparent = true;
  // A default-constructed target whose TrackColor the check expects to stay 0 while each other
  // field listed takes the source's value.
  TDrawOptions to;
  to.CopyFrom(from);
  EXPECT_EQ(to.TrackColor, 0u);
  EXPECT_FALSE(to.AskBeforeDelete);
  EXPECT_EQ(to.BackGroundColor, 1u);
  EXPECT_EQ(to.WayPointColor, 2u);
  EXPECT_EQ(to.RouteColor, 4u);
  EXPECT_EQ(to.SelectedColor, 5u);
  EXPECT_EQ(to.CutPointColor, 6u);
  EXPECT_FALSE(to.RightClicSelects);
  EXPECT_FALSE(to.ShowComputedSpeed);
  EXPECT_TRUE(to.ShowGPXData && to.DrawPLStart && to.TREZoomReset && to.ExtensionLineColor && to.UseGarminIcons &&
              to.IconsAreTransparent);
  EXPECT_EQ(to.TREPointDraw, 7);
}
