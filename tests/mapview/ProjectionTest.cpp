/*
 * Checks the map view's conversions between longitude, latitude and pixel columns and rows, and
 * the zooming and panning that change the visible area. A degree of longitude covers Rm × K
 * columns east of the west edge O and a degree of latitude Rm rows, with rows counted from the
 * top; rounding goes to the nearest integer, halves to even, and saturates at the ends of int64
 * and then int. Most tests use ViewFixture, whose default view is 800 × 600 pixels with its
 * south-west corner at longitude 10, latitude 50 and Rm 600, and some take TViewProjection
 * snapshots from it.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/mapview/ViewFixture.h"

namespace {

// Factor between the two scales: a degree of longitude covers Rm × K pixels where a degree of
// latitude covers Rm, and Rm = Rx / K when the width sets the scale.
constexpr long double K = 36.0L / 55.0L;

}  // namespace

TEST(MapProjection, TheEightHundredBySixHundredExample) {
  ViewFixture f;
  TGPXDraw& v = f.view;
  // The default box spans one degree each way, so Rx = 800 and Ry = 600, and Rm is the smaller of
  // Ry and Rx / K ≈ 1222, which is 600.
  EXPECT_EQ(v.BBox.Rx, 800);
  EXPECT_EQ(v.BBox.Ry, 600);
  EXPECT_EQ(v.BBox.Rm, 600);
  // Half a degree east is 0.5 × 600 × K ≈ 196.4 columns, rounded to 196; half a degree north of 50
  // is 300 rows up from row 600.
  EXPECT_EQ(v.LoToX(10.5), 196);
  EXPECT_EQ(v.LaToY(50.5), 300);
  EXPECT_EQ(v.XToLo(0), 10);
  EXPECT_EQ(v.YToLa(600), 50);
  // With true the scale keeps 1 % to spare: 600 / 1.01.
  v.CalcRm(true);
  EXPECT_DOUBLE_EQ(v.BBox.Rm, 600 / 1.01);

  // A wide flat area takes its scale from the width, over K.
  f.SetArea(10, 14, 50, 50.5);
  // Four degrees over 800 columns gives Rx = 200, and 200 / K ≈ 305.6 is below Ry = 600 / 0.5 =
  // 1200, so the width sets Rm.
  EXPECT_EQ(v.BBox.Rx, 200);
  EXPECT_EQ(v.BBox.Rm, static_cast<double>(200 / K));
}

TEST(MapProjection, TheScaleComesFromTheStoredHorizontalScale) {
  // 100 / 0.0959 is not a double: dividing its extended-precision value by K
  // gives a Rm one step away from dividing the stored Rx.
  ViewFixture f(100, 2000);
  TGPXDraw& v = f.view;
  // 0.0959 degrees across 100 columns and one degree across 2000 rows, so the width sets the
  // scale.
  f.SetArea(10, 10.0959, 50, 51);
  const long double exactRx = 100.0L / (static_cast<long double>(10.0959) - 10);
  // Without this difference the check below could not tell the two ways of computing Rm apart.
  ASSERT_NE(static_cast<double>(exactRx / K), static_cast<double>(v.BBox.Rx / K));
  EXPECT_EQ(v.BBox.Rx, static_cast<double>(exactRx));
  // Rm is derived from Rx as stored in a double, not from the extended-precision quotient.
  EXPECT_EQ(v.BBox.Rm, static_cast<double>(v.BBox.Rx / K));
}

TEST(MapProjection, EveryPixelRoundTripsAndRoundingGoesHalfToEven) {
  ViewFixture f;
  TGPXDraw& v = f.view;
  // At the example's round scale and at an uneven one with 1 % to spare.
  for (bool uneven : {false, true}) {
    if (uneven) {
      // An area with an uneven scale, with 1 % spare from CalcRm(true).
      f.SetArea(10.123, 10.9, 50.3, 50.71);
      v.CalcRm(true);
    }
    // Each column and row, including five past each edge, maps to a coordinate and back to itself.
    for (int x = -5; x <= 805; ++x) ASSERT_EQ(v.LoToX(v.XToLo(x)), x) << uneven;
    for (int y = -5; y <= 605; ++y) ASSERT_EQ(v.LaToY(v.YToLa(y)), y) << uneven;
  }
  // Latitude 50 + 0.5/600 sits exactly half a pixel above the bottom row.
  f.SetArea(10, 11, 50, 51);
  v.BBox.Rm = 2;  // 0.25° is exactly half a pixel
  EXPECT_EQ(v.LaToY(50.25), 600);  // 0.5 rounds to 0
  EXPECT_EQ(v.LaToY(50.75), 598);  // 1.5 rounds to 2
  // With no scale the inverse conversions give 0 rather than an infinite or NaN value.
  v.BBox.Rm = 0;
  EXPECT_EQ(v.XToLo(100), 0);
  EXPECT_EQ(v.YToLa(100), 0);
}

TEST(MapProjection, PixelsAreRoundedAsNearbyintRoundsThemAtEveryMagnitude) {
  // What the conversion must give: the nearest integer, halves to even, held to int64.
  auto expected = [](long double v) -> std::int64_t {
    const long double r = std::nearbyintl(v);
    // A NaN longitude must give pixel 0.
    if (std::isnan(r)) return 0;
    // 2^63 and beyond clamp to the int64 maximum, −2^63 and below to its minimum.
    if (r >= 9.2233720368547758e18L) return std::numeric_limits<std::int64_t>::max();
    if (r <= -9.2233720368547758e18L) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
  };
  // Fixed cases: halves on both sides of zero, the largest double below 0.5, a half just under
  // 2^52 where doubles stop holding halves, values round ±2^63, huge values, infinity and NaN.
  std::vector<double> longitudes = {0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 0.49999999999999994, 0x1p52 - 0.5,
                                   0x1p62, 0x1p63 - 1024, 0x1p63, -0x1p63, -0x1p64, 1e300, -1e300,
                                   std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  std::uint64_t seed = 3;
  for (int i = 0; i < 4000; ++i) {
    // A 64-bit linear congruential step: the top 53 bits give a mantissa in [−0.5, 0.5) and seed %
    // 70 an exponent from 0 to 69, so the random longitudes reach about 2^68 in size.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    const double mantissa = static_cast<double>(seed >> 11) * 0x1p-53 - 0.5;
    longitudes.push_back(std::ldexp(mantissa, static_cast<int>(seed % 70)));
  }
  // Scales from 1e-3 to about 1.2e5 also push many products past the ends of int64.
  for (const double rm : {1.0, 3.7, 1e-3, 123456.789}) {
    // The expected pixel has no offset subtracted, so this projection must start at longitude 0.
    const TViewProjection projection{0, 0, rm, 0};
    for (const double longitude : longitudes)
      ASSERT_EQ(projection.LoToX64(longitude), expected(static_cast<long double>(longitude) * rm * K))
          << longitude << " at scale " << rm;
  }
}

TEST(MapProjection, IsOnScreenIncludesBothEnds) {
  ViewFixture f;
  TGPXDraw& v = f.view;
  struct Case {
    int x, y;
    bool on;
  };
  // Columns 0 and 800 and rows 0 and 600 are all on screen; one pixel past any edge is not.
  const Case cases[] = {{0, 0, true},     {800, 600, true}, {801, 300, false},
                        {-1, 300, false}, {400, 601, false}, {400, -1, false}};
  for (const Case& c : cases) EXPECT_EQ(v.IsOnScreen(*f.AtPixel(c.x, c.y)), c.on) << c.x << "," << c.y;
}

TEST(MapProjection, FarOffPointsNeverWrapAfterDeepZooms) {
  ViewFixture f;
  TGPXDraw& v = f.view;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(v.ZoomTo({399, 301, 401, 299}));  // each 300 times deeper
  const auto far = MakePoint(50.5, 11.5);
  // Longitude 11.5 lies about half a degree east of the centre column; after four 300-fold zooms
  // that is past 2^40 columns, which the 64-bit column holds while the int column stops at INT_MAX
  // instead of wrapping negative.
  EXPECT_GT(v.LoToX64(far->Longitude), std::int64_t{1} << 40);
  EXPECT_EQ(v.LoToX(far->Longitude), std::numeric_limits<int>::max());
  EXPECT_FALSE(v.IsOnScreen(*far));
  const auto west = MakePoint(50.5, 10.5);
  // Longitude 10.5, about half a degree west of the centre, stops at INT_MIN.
  EXPECT_EQ(v.LoToX(west->Longitude), std::numeric_limits<int>::min());

  // A stroke from the centre toward the far point runs east on screen.
  v.TrackWidth = 1;
  v.Options.BackGroundColor = ViewFixture::kWhite;
  auto& seg = *f.AddSegment({{400, 300, 0}});
  seg.Add(MakePoint(v.YToLa(300), 11.5));
  v.Redraw();
  EXPECT_NE(f.surface.Pixel(799, 300), ViewFixture::kWhite);
  EXPECT_EQ(f.surface.Pixel(399, 300), ViewFixture::kWhite);
}

// Rows grow southward from the top edge: past the ends of int64 they saturate
// toward the side the point lies on rather than wrapping to the other.
TEST(MapProjection, RowsOfPointsFarNorthOrSouthOfADeepViewSaturateOnTheirOwnSide) {
  // A view 600 rows high with its south edge at latitude 50 and a scale of 1e18 rows per degree.
  TViewProjection p;
  p.S = 50;
  p.Rm = 1e18;
  p.Height = 600;
  // 50 degrees south of the edge is 5e19 rows down, past the int64 maximum, so the row stops
  // there.
  EXPECT_EQ(p.LaToY64(0), std::numeric_limits<std::int64_t>::max());    // far south: far down
  EXPECT_LT(p.LaToY64(89), -(std::int64_t{1} << 62));                  // far north: far up
  EXPECT_EQ(p.LaToY(0), std::numeric_limits<int>::max());
  EXPECT_EQ(p.LaToY(89), std::numeric_limits<int>::min());
  // The south edge itself falls on row 600, the height.
  EXPECT_EQ(p.LaToY64(50), 600);
}

TEST(MapProjection, SnapshotKeepsItsPositionsWhileTheViewMoves) {
  ViewFixture f;
  // Projection() gives a snapshot whose conversions do not follow later zooms of the view.
  const TViewProjection before = f.view.Projection();
  const double lon = f.view.XToLo(123);
  ASSERT_TRUE(f.view.ZoomIn());
  EXPECT_NE(f.view.XToLo(123), lon);
  EXPECT_EQ(before.XToLo(123), lon);
  EXPECT_EQ(before.Height, 600);
}

TEST(MapVisibleArea, ResetBBoxCentresTheDataWithOnePercentToSpare) {
  ViewFixture f;
  AddTrack(f.doc, {{50, 10}, {51, 11}});
  TGPXDraw& v = f.view;
  v.BBox.Clear();
  v.ResetBBox(true, true);
  EXPECT_TRUE(v.BBox.Complete);
  // A one-degree square: the height sets the scale, 600 rows with 1 % spare, so its degree of
  // longitude spans only about 389 of the 800 columns.
  EXPECT_DOUBLE_EQ(v.BBox.Rm, 600 / 1.01);
  const int west = v.LoToX(10), east = v.LoToX(11);
  // The data is centred: the margins left and right, and above and below, differ by at most one
  // pixel.
  EXPECT_LE(std::abs(west - (800 - east)), 1);
  const int north = v.LaToY(51), south = v.LaToY(50);
  EXPECT_LE(std::abs(north - (600 - south)), 1);
  EXPECT_GT(north, 0);
  // The box spans the view.
  EXPECT_NEAR(v.LoToX(v.BBox.E), 800, 1);
  EXPECT_NEAR(v.LaToY(v.BBox.N), 0, 1);
}

TEST(MapVisibleArea, ResetBBoxIgnoresDisabledPointsAndTooShortLists) {
  ViewFixture single;
  single.AddSegment({{100, 100, 0}});  // one point: no box of its own
  // Zooming works on the fixture's own area before the reset.
  EXPECT_TRUE(single.view.ZoomIn());
  single.view.ResetBBox(true, true);
  // After the reset there is no box, and zooming is refused.
  EXPECT_FALSE(single.view.BBox.Complete);
  EXPECT_FALSE(single.view.ZoomIn());

  ViewFixture f;
  TGPXtrkseg* seg = f.AddSegment({{100, 100, 0}, {200, 150, 0}, {700, 500, 0}});
  // Disabling the third point narrows the box to the first two, so its east edge is the second
  // point's longitude.
  seg->GetPoint(2)->enabled = false;
  const double east = seg->GetPoint(1)->Longitude;
  f.view.ResetBBox(false, false);
  EXPECT_TRUE(f.view.BBox.Complete);
  EXPECT_EQ(f.view.BBox.E, east);
}

TEST(MapVisibleArea, AViewWithoutWidthOrHeightIsNotCentred) {
  ViewFixture f(800, 600);
  f.AddSegment({{100, 100, 0}, {700, 500, 0}});
  const TBBox& b = f.view.BBox;
  // A zero width, zero height or both must still leave a finite box with west below east and south
  // below north.
  for (auto [w, h] : {std::pair{0, 600}, std::pair{800, 0}, std::pair{0, 0}}) {
    f.view.Resize(w, h);
    f.view.ResetBBox(true, true);
    EXPECT_TRUE(std::isfinite(b.N) && std::isfinite(b.S) && std::isfinite(b.E) && std::isfinite(b.O))
        << w << " x " << h;
    EXPECT_LT(b.O, b.E);
    EXPECT_LT(b.S, b.N);
    f.view.Resize(800, 600);
  }
}

TEST(MapVisibleArea, ZoomInAndOutTakeFifteenPercentAboutTheCentre) {
  ViewFixture f;
  TGPXDraw& v = f.view;
  const double rm = v.BBox.Rm;
  // Fifteen percent comes off, 7.5 % each side: 60 of 800 columns and 45 of 600 rows; the rows are
  // given from the top, as 600 − 45 and 600 − 555.
  const double o = v.XToLo(60), e = v.XToLo(740), s = v.YToLa(600 - 45), n = v.YToLa(600 - 555);
  ASSERT_TRUE(v.ZoomIn());
  EXPECT_EQ(v.BBox.O, o);
  EXPECT_EQ(v.BBox.E, e);
  EXPECT_EQ(v.BBox.S, s);
  EXPECT_EQ(v.BBox.N, n);
  // The scale grows by 1 / 0.85.
  EXPECT_NEAR(v.BBox.Rm, rm / 0.85, 1e-9);

  f.SetArea(10, 11, 50, 51);
  // Zooming out adds 7.5 % on each side instead: columns −60 to 860, rows −45 to 645.
  const double o2 = v.XToLo(-60), e2 = v.XToLo(860), s2 = v.YToLa(645), n2 = v.YToLa(-45);
  ASSERT_TRUE(v.ZoomOut());
  EXPECT_EQ(v.BBox.O, o2);
  EXPECT_EQ(v.BBox.E, e2);
  EXPECT_EQ(v.BBox.S, s2);
  EXPECT_EQ(v.BBox.N, n2);
}

TEST(MapVisibleArea, ZoomToRefusesACollapsedRectangleOrAnIncompleteArea) {
  ViewFixture f;
  TGPXDraw& v = f.view;
  const double o = v.BBox.O, rm = v.BBox.Rm;
  // A rectangle without width, then one without height, is refused and leaves the box and scale
  // untouched.
  EXPECT_FALSE(v.ZoomTo({100, 50, 100, 300}));
  EXPECT_FALSE(v.ZoomTo({100, 50, 400, 50}));
  EXPECT_EQ(v.BBox.O, o);
  EXPECT_EQ(v.BBox.Rm, rm);
  v.BBox.Complete = false;
  // An incomplete area refuses even a rectangle with area.
  EXPECT_FALSE(v.ZoomTo({0, 0, 400, 300}));
  EXPECT_EQ(v.BBox.O, o);
  // Rectangles count y from the bottom: its bottom row 0 is the view's south edge.
  v.BBox.Complete = true;
  ASSERT_TRUE(v.ZoomTo({400, 300, 0, 0}));
  EXPECT_EQ(v.BBox.S, 50);
  EXPECT_EQ(v.BBox.O, 10);

  // A complete area without a scale gets one before the rectangle is read.
  f.SetArea(10, 11, 50, 51);
  v.BBox.Rm = 0;
  // Rm comes back as 600 with no spare, so 400 columns reach 400 / (600 × K) degrees east of 10,
  // and rows 300 to 600 from the bottom reach half a degree south of 51.
  ASSERT_TRUE(v.ZoomTo({0, 600, 400, 300}));
  EXPECT_EQ(v.BBox.O, 10);
  EXPECT_EQ(v.BBox.N, 51);
  EXPECT_EQ(v.BBox.E, static_cast<double>(10 + 400 / 600.0L / K));
  EXPECT_EQ(v.BBox.S, 50.5);
}

TEST(MapVisibleArea, PanningMovesTheMapWithTheMouse) {
  ViewFixture f;
  TGPXDraw& v = f.view;
  const double lon = v.XToLo(100), lat = v.YToLa(200);
  v.MoveMouseTo(100, 200);  // nothing stored yet: only stores
  EXPECT_EQ(v.XToLo(100), lon);
  EXPECT_EQ(v.MouseX, 100);
  // The mouse moves 30 right and 20 up and the map moves with it: the coordinate that was under
  // (100, 200) is now under (130, 180).
  v.MoveMouseTo(130, 180);
  EXPECT_EQ(v.LoToX(lon), 130);
  EXPECT_EQ(v.LaToY(lat), 180);
  EXPECT_EQ(v.MouseY, 180);

  // A stored position of (0, 0) counts as none.
  v.MouseX = v.MouseY = 0;
  const double before = v.BBox.O;
  v.MoveMouseTo(50, 50);
  EXPECT_EQ(v.BBox.O, before);
}

TEST(MapVisibleArea, ZoomAtAPointKeepsThatPointInPlace) {
  ViewFixture f;
  TGPXDraw& v = f.view;
  const double lon = v.XToLo(200), lat = v.YToLa(150);
  // Zooming in and then out about (200, 150) keeps the coordinate under that pixel within a pixel
  // of it.
  ASSERT_TRUE(v.ZoomInAt({200, 150}));
  EXPECT_NEAR(v.LoToX(lon), 200, 1);
  EXPECT_NEAR(v.LaToY(lat), 150, 1);
  ASSERT_TRUE(v.ZoomOutAt({200, 150}));
  EXPECT_NEAR(v.LoToX(lon), 200, 1);
  EXPECT_NEAR(v.LaToY(lat), 150, 1);
}

TEST(MapVisibleArea, ZoomMouseToAndZoomToPointList) {
  ViewFixture f;
  TGPXDraw& v = f.view;
  const double o = v.XToLo(100), e = v.XToLo(300), n = v.YToLa(50), s = v.YToLa(250);
  // From the stored position (300, 50) to (100, 250), rows counted from the top here: the new box
  // takes the edges under those pixels, whichever corner came first.
  v.MouseX = 300;
  v.MouseY = 50;
  ASSERT_TRUE(v.ZoomMouseTo(100, 250));
  EXPECT_EQ(v.BBox.O, o);
  EXPECT_EQ(v.BBox.E, e);
  EXPECT_EQ(v.BBox.N, n);
  EXPECT_EQ(v.BBox.S, s);

  f.SetArea(10, 11, 50, 51);
  TGPXtrkseg* seg = f.AddSegment({{10, 10, 0}, {100, 100, 0}, {300, 200, 0}, {790, 590, 0}});
  seg->CalcBBox(true);
  const double listEast = seg->BBox.E;
  // Only points 1 and 2, not the outer end points, decide the zoom.
  ASSERT_TRUE(v.ZoomToPointListFromTo(*seg, 1, 2));
  EXPECT_EQ(seg->BBox.E, listEast);  // the list keeps its own box
  // Points 1 and 2 now fill the view, centred.
  const int x1 = v.Point4D2ToX(*seg->GetPoint(1)), x2 = v.Point4D2ToX(*seg->GetPoint(2));
  const int y1 = v.Point4D2ToY(*seg->GetPoint(1)), y2 = v.Point4D2ToY(*seg->GetPoint(2));
  EXPECT_LE(std::abs(x1 - (800 - x2)), 1);
  EXPECT_LE(std::abs(y2 - (600 - y1)), 1);
  // The list fills the view in one direction: point 1 is at the left edge or point 2 at the top.
  EXPECT_TRUE(x1 <= 1 || y2 <= 1);
}

TEST(MapViewLifeCycle, ClearResetsTheStateButKeepsScaleAndOptions) {
  ViewFixture f;
  TGPXDraw& v = f.view;
  TGPXtrkseg* seg = f.AddSegment({{10, 10, 0}, {100, 100, 0}});
  f.doc.Selection.Add(seg);
  // Mouse state and a non-default mode, each of which Clear must reset.
  v.MouseX = 5, v.LastY = 7, v.MouseMode = mmCutter;
  v.Options.BackGroundColor = 0x123456;
  v.ShadowMapEnabled = true;
  v.Resize(800, 600);
  // The surface is blackened so its refill in the background colour can be seen.
  f.surface.Fill(0);
  const double rm = v.BBox.Rm;
  v.Clear();
  EXPECT_EQ(v.Width(), 0);
  EXPECT_EQ(v.Buffer.Width(), 0);
  EXPECT_EQ(v.ShadowMap.Width(), 0);
  EXPECT_FALSE(v.BBox.Complete);
  // The scale is kept though the box is no longer complete.
  EXPECT_EQ(v.BBox.Rm, rm);
  EXPECT_EQ(v.MouseX, 0);
  EXPECT_EQ(v.LastY, 0);
  EXPECT_EQ(v.MouseMode, mmMove);
  EXPECT_EQ(f.doc.Selection.Count(), 0);
  EXPECT_EQ(f.doc.trk.Count(), 1);  // nothing freed
  EXPECT_EQ(f.surface.Pixel(799, 599), 0x123456u);
  EXPECT_EQ(v.Options.BackGroundColor, 0x123456u);
}

TEST(MapViewLifeCycle, TheShadowMapFollowsTheSizeOnlyWhileEnabled) {
  TGPXDraw v;
  // Defaults of a fresh view: no shore-line polygons, track width 2, shadow width 30, maximum
  // depth 1500.
  EXPECT_EQ(v.nPolygon, -1);
  EXPECT_EQ(v.TrackWidth, 2);
  EXPECT_EQ(v.ShadowMapTrackWidth, 30);
  EXPECT_EQ(v.MaxDepth, 1500);
  EXPECT_EQ(v.DepthColorShallow, 0x0000FFu);
  EXPECT_EQ(v.Options.BackGroundColor, 0xC0C0C0u);
  // While the shadow map is off, a resize sizes the buffers but leaves it 0 wide.
  v.Resize(30, 20);
  EXPECT_EQ(v.Buffer2.Width(), 30);
  EXPECT_EQ(v.ShadowMap.Width(), 0);
  v.ShadowMapEnabled = true;
  // Once it is on, ResizeToRect sizes it too; the sizes are the distances between the rectangle's
  // corners, 40 − 10 = 30 across and 50 − 10 = 40 down.
  v.ResizeToRect({40, 50, 10, 10});
  EXPECT_EQ(v.ShadowMap.Width(), 30);
  EXPECT_EQ(v.ShadowMap.Height(), 40);
  EXPECT_EQ(v.Height(), 40);
}

TEST(MapProjection, APixelRectangleCoversTheSameAreaWhicheverCornersItNames) {
  ViewFixture f;
  const TViewProjection view = f.view.Projection();
  // Rows from the bottom: 100 up from the bottom is row 500 from the top.
  const TViewProjection::TArea area = view.AreaOf({100, 100, 300, 400});
  EXPECT_EQ(area.O, view.XToLo(100));
  EXPECT_EQ(area.E, view.XToLo(300));
  EXPECT_EQ(area.S, view.YToLa(500));
  EXPECT_EQ(area.N, view.YToLa(200));
  // Naming the corners the other way round gives the same area.
  const TViewProjection::TArea swapped = view.AreaOf({300, 400, 100, 100});
  EXPECT_EQ(swapped.N, area.N);
  EXPECT_EQ(swapped.S, area.S);
  EXPECT_EQ(swapped.E, area.E);
  EXPECT_EQ(swapped.O, area.O);
  // A rectangle without width is empty.
  EXPECT_TRUE(view.AreaOf({5, 1, 5, 9}).Empty());
  // Corners far beyond int are held to its ends rather than wrapping round.
  const TViewProjection::TArea huge = view.AreaOf({0, 0, std::int64_t{1} << 40, 10});
  EXPECT_EQ(huge.E, view.XToLo(std::numeric_limits<int>::max()));
  EXPECT_EQ(SaturateToInt(-(std::int64_t{1} << 40)), std::numeric_limits<int>::min());
}

TEST(MapProjection, TheMouseRectangleRunsFromTheLastPositionCountedFromTheBottom) {
  ViewFixture f;
  f.view.MouseX = 300;
  f.view.MouseY = 100;
  // From the stored (300, 100) to (100, 400), rows become 600 − 100 = 500 and 600 − 400 = 200 from
  // the bottom; the corners are ordered so x rises and the bottom-counted row falls, whichever way
  // the mouse moved, as the second case also shows.
  EXPECT_EQ(f.view.MouseRectTo(100, 400), (TRect{100, 500, 300, 200}));
  EXPECT_EQ(f.view.MouseRectTo(500, 50), (TRect{300, 550, 500, 500}));
}
