/*
 * Tests that TKMLFile::ImportKML turns KML text into the GPX model. Point placemarks become
 * waypoints and line strings become tracks named after a named parent, while other geometry is
 * only counted in the read result's findings. The fixture writes each byte string to a temporary
 * file, binds a fresh TKMLFile to the shared TGPX through GPXd, and then imports, so that binding
 * must come before ImportKML. Tests that read more than once clear the document between reads. A
 * bad file is expected to add nothing, leave Loaded false and end the log with a cause line
 * followed by "File not loaded".
 */
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "formats/KMLFile.h"
#include "model/GPX.h"
#include "tests/support/TempFolder.h"

using ::testing::HasSubstr;

namespace {

// Shared setup: one temporary folder, one target document and the importer and result of the most
// recent Read.
class KMLRead : public ::testing::Test {
protected:
  // Each call builds a new importer, so its log and Loaded flag describe only this read, while doc
  // keeps earlier content unless the test clears it; GPXd must be set before ImportKML because
  // that is the document the import fills.
  TKMLFile& Read(const std::string& bytes) {
    const std::string path = folder.Path("t.kml");
    // Binary mode keeps the newlines and tabs in the coordinate cases byte for byte, and the
    // temporary stream is closed at the end of this statement, so the file is complete before
    // ImportKML opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    file = std::make_unique<TKMLFile>();
    file->GPXd = &doc;
    // Kept so that tests can check the skip counts in Findings after the call.
    result = file->ImportKML(path);
    return *file;
  }
  // Wraps a body in an XML declaration and a kml root carrying the KML 2.2 default namespace, for
  // tests that don't test the root itself.
  static std::string Kml(const std::string& body) {
    return "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\">" + body + "</kml>";
  }

  // Every Read writes the same t.kml, overwriting the previous case's bytes.
  TTempFolder folder{"kmlread"};
  TGPX doc;
  std::unique_ptr<TKMLFile> file;
  TReadResult result;  // of the last Read
};

// Placemark C's coordinates hold only one number, so it is expected to yield nothing, without
// failing the load or writing to the log; B has blanks around its tuple and no altitude.
TEST_F(KMLRead, PointPlacemarksBecomeWaypoints) {
  Read(Kml("<!-- made by hand --><Document><name>Doc</name>"
           "<Placemark><name>A</name><Point><coordinates>9.25,47.5,420</coordinates></Point>"
           "<TimeStamp><when>2012-06-01T00:00:00Z</when></TimeStamp>"
           "<Snippet>first line&lt;BR/&gt;second line</Snippet></Placemark>"
           "<Placemark><name>B</name><Point><coordinates> 9.25,47.5 </coordinates></Point></Placemark>"
           "<Placemark><name>C</name><Point><coordinates>9.25</coordinates></Point></Placemark>"
           "</Document>"));
  ASSERT_TRUE(file->Loaded);
  // Three placemarks, but only A and B count.
  ASSERT_EQ(doc.wpt.Count(), 2);
  const TGPXwpt& a = *doc.wpt.GetWaypoint(0);
  EXPECT_EQ(a.name, "A");
  EXPECT_DOUBLE_EQ(a.Longitude, 9.25);
  EXPECT_DOUBLE_EQ(a.Latitude, 47.5);
  EXPECT_DOUBLE_EQ(a.Altitude, 420);
  EXPECT_DOUBLE_EQ(a.DateTime, 41061);
  // The escaped BR tag inside the Snippet is expected to become a CRLF line break in desc.
  EXPECT_EQ(a.desc, "first line\r\nsecond line");
  // B had no third number, so its altitude defaults to 0.
  EXPECT_DOUBLE_EQ(doc.wpt.GetWaypoint(1)->Altitude, 0);
  // Set here where waypoints come from Point placemarks; the next test expects it false when the
  // only waypoint comes from a one-point line.
  EXPECT_TRUE(doc.wpt.filled);
  EXPECT_TRUE(file->mLog.empty());
}

// A line takes the name of the nearest enclosing Document or Folder that has one (here the inner
// Folder), not the placemark's own name.
TEST_F(KMLRead, LineStringsBecomeTracksNamedAfterTheirParent) {
  Read(Kml("<Placemark><name>top</name><LineString><coordinates>1,2 3,4</coordinates></LineString></Placemark>"
           "<Document><name>Lake</name><Folder><name>Shore</name><Folder><name>Inner</name>"
           "<Placemark><name>own name</name><LineString><coordinates>\n"
           "   9.1,47.1,0\n\t9.2,47.2,0 9.3, 47.3,0\n  </coordinates></LineString></Placemark>"
           "<Placemark><LineString><coordinates>9.5,47.5</coordinates></LineString></Placemark>"
           "<Placemark><LineString><coordinates>junk</coordinates></LineString></Placemark>"
           "</Folder></Folder>"
           "<Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>1,2 3,4 5,6 1,2</coordinates>"
           "</LinearRing></outerBoundaryIs></Polygon></Placemark>"
           "</Document>"));
  ASSERT_TRUE(file->Loaded);
  // Only the top-level line and the three-point line become tracks; the one-point line, the junk
  // line and the polygon do not.
  ASSERT_EQ(doc.trk.Count(), 2);
  EXPECT_EQ(doc.trk.GetTrack(0)->name, "");  // the kml root has no name
  const TGPXtrk& inner = *doc.trk.GetTrack(1);
  EXPECT_EQ(inner.name, "Inner");
  ASSERT_EQ(inner.Count(), 1);
  // Newlines, tabs and plain blanks all separate tuples, but the blank after the comma in "9.3,
  // 47.3,0" stays inside the third tuple.
  ASSERT_EQ(inner.GetTrkSeg(0)->Count(), 3);
  EXPECT_DOUBLE_EQ(inner.GetTrkSeg(0)->GetTrkPoint(2)->Longitude, 9.3);
  EXPECT_DOUBLE_EQ(inner.GetTrkSeg(0)->GetTrkPoint(2)->Latitude, 47.3);
  ASSERT_EQ(doc.wpt.Count(), 1);  // the one-point line
  // A line with a single point is turned into a waypoint named like a track would be.
  EXPECT_EQ(doc.wpt.GetWaypoint(0)->name, "Inner");
  EXPECT_FALSE(doc.wpt.filled);
  // The load still succeeds; skipped geometry is counted rather than treated as an error.
  EXPECT_EQ(result.Findings.SkippedPlacemarks, 1);
  EXPECT_EQ(result.Findings.SkippedPolygons, 1);
  EXPECT_EQ(result.Findings.SkippedMultiGeometryLines, 0);
}

// Only a Point or a LineString right below the placemark is read; what the others
// hold is counted for the load's words.
TEST_F(KMLRead, SkippedPlacemarksAreCountedByWhatTheyHold) {
  // Every geometry here sits inside MultiGeometry, so all four placemarks are skipped, including
  // the one holding a plain Point.
  Read(Kml("<Document><name>Lake</name>"
           "<Placemark><MultiGeometry><LineString><coordinates>9.1,47.1 9.2,47.2</coordinates></LineString>"
           "<LineString><coordinates>9.3,47.3 9.4,47.4</coordinates></LineString></MultiGeometry></Placemark>"
           "<Placemark><MultiGeometry><MultiGeometry><LineString><coordinates>9.1,47.1 9.2,47.2</coordinates>"
           "</LineString></MultiGeometry></MultiGeometry></Placemark>"
           "<Placemark><MultiGeometry><Polygon><outerBoundaryIs><LinearRing><coordinates>1,2 3,4 5,6 1,2"
           "</coordinates></LinearRing></outerBoundaryIs></Polygon></MultiGeometry></Placemark>"
           "<Placemark><MultiGeometry><Point><coordinates>9,47</coordinates></Point></MultiGeometry></Placemark>"
           "</Document>"));
  ASSERT_TRUE(file->Loaded);
  EXPECT_EQ(doc.trk.Count(), 0);
  EXPECT_EQ(doc.wpt.Count(), 0);
  EXPECT_EQ(result.Findings.SkippedPlacemarks, 4);
  EXPECT_EQ(result.Findings.SkippedMultiGeometryLines, 2);
  EXPECT_EQ(result.Findings.SkippedPolygons, 1);
}

// Coordinates as globe viewers, GPS loggers and hand editors write them.
TEST_F(KMLRead, TuplesSplitAtWhiteSpaceAndAtCommentsWithBlanksAfterCommasInside) {
  // Expected result for one tuple; a missing altitude is expected as 0.
  struct Position {
    double lon, lat, alt;
  };
  struct Case {
    const char* coordinates;
    std::vector<Position> points;
  };
  // Traces: "9.1,47.1,0, 9.2" shows a comma followed by a blank ending a tuple, and "-121.99,
  // 37.44 -121.98, 37.45" gives two 2D points because a blank after a comma stays in the tuple;
  // the comment case splits at the comment, the CDATA case joins "47." and "1" into 47.1, and the
  // last case accepts plus signs, leading zeros and an exponent, with -1.5E+1 read as -15.
  const Case cases[] = {
      {"9.1,47.1,0 9.2,47.2,0 9.3,47.3,0", {{9.1, 47.1, 0}, {9.2, 47.2, 0}, {9.3, 47.3, 0}}},
      {"9.1,47.1,0, 9.2,47.2,0, 9.3,47.3,0", {{9.1, 47.1, 0}, {9.2, 47.2, 0}, {9.3, 47.3, 0}}},
      {"9.1,47.1,400, 9.2,47.2,410,", {{9.1, 47.1, 400}, {9.2, 47.2, 410}}},
      {"-121.99, 37.44 -121.98, 37.45", {{-121.99, 37.44, 0}, {-121.98, 37.45, 0}}},
      {"9.1, 47.1, 400 9.2, 47.2, 410", {{9.1, 47.1, 400}, {9.2, 47.2, 410}}},
      {"\n  9.1,47.1\n\t9.2,47.2\n", {{9.1, 47.1, 0}, {9.2, 47.2, 0}}},
      {"9.1,47.1,0 9.2,47.2,0<!-- gap -->9.3,47.3,0 9.4,47.4,0",
       {{9.1, 47.1, 0}, {9.2, 47.2, 0}, {9.3, 47.3, 0}, {9.4, 47.4, 0}}},
      // CDATA is text: its boundary parts nothing, not even a number.
      {"9.1,47.<![CDATA[1]]>,0 9.2,47.2,0", {{9.1, 47.1, 0}, {9.2, 47.2, 0}}},
      {"+008.5155383,+47.1234,+400 +008.6,+47.2,-1.5E+1", {{8.5155383, 47.1234, 400}, {8.6, 47.2, -15}}},
  };
  for (const Case& c : cases) {
    { const TGPXUnlinked unlinked = doc.Clear(); }
    Read(Kml(std::string("<Folder><name>Shore</name><Placemark><LineString><coordinates>") + c.coordinates +
             "</coordinates></LineString></Placemark></Folder>"));
    // The log is printed on failure so the reason for a rejected tuple list shows up next to the
    // case.
    ASSERT_TRUE(file->Loaded) << c.coordinates << "\n" << ::testing::PrintToString(file->mLog);
    ASSERT_EQ(doc.trk.Count(), 1) << c.coordinates;
    const TGPXtrkseg& segment = *doc.trk.GetTrack(0)->GetTrkSeg(0);
    // Count returns int, so the expected size is cast to match.
    ASSERT_EQ(segment.Count(), static_cast<int>(c.points.size())) << c.coordinates;
    for (int i = 0; i < segment.Count(); ++i) {
      const Position& expected = c.points[static_cast<std::size_t>(i)];
      EXPECT_DOUBLE_EQ(segment.GetTrkPoint(i)->Longitude, expected.lon) << c.coordinates << " #" << i;
      EXPECT_DOUBLE_EQ(segment.GetTrkPoint(i)->Latitude, expected.lat) << c.coordinates << " #" << i;
      EXPECT_DOUBLE_EQ(segment.GetTrkPoint(i)->Altitude, expected.alt) << c.coordinates << " #" << i;
    }
  }
  // A point's one tuple takes the same rules.
  for (const char* coordinates : {"+9.25,+47.5,+420", "9.25, 47.5, 420", "9.25,47.5,420,", "9.25,<!-- c -->47.5,420"}) {
    { const TGPXUnlinked unlinked = doc.Clear(); }
    Read(Kml(std::string("<Placemark><Point><coordinates>") + coordinates + "</coordinates></Point></Placemark>"));
    ASSERT_EQ(doc.wpt.Count(), 1) << coordinates << "\n" << ::testing::PrintToString(file->mLog);
    EXPECT_DOUBLE_EQ(doc.wpt.GetWaypoint(0)->Longitude, 9.25) << coordinates;
    EXPECT_DOUBLE_EQ(doc.wpt.GetWaypoint(0)->Latitude, 47.5) << coordinates;
    EXPECT_DOUBLE_EQ(doc.wpt.GetWaypoint(0)->Altitude, 420) << coordinates;
  }
}

// What the writer makes, the reader takes: waypoints with their names, times
// and altitudes, every segment a track named after its track, every route
// one named "Routes".
TEST_F(KMLRead, AFileTheProgramWroteReadsBack) {
  // The source has one named and timed waypoint, one route and one track with two segments; the
  // name holds an ampersand and non-ASCII UTF-8 bytes, so escaping and encoding must survive the
  // round trip.
  TGPX source;
  auto buoy = std::make_unique<TGPXwpt>();
  buoy->Longitude = 9.25;
  buoy->Latitude = 47.5;
  buoy->Altitude = 420;
  buoy->name = "Buoy & Z\xc3\xbcrich";
  // A fractional day value, so the time of day must survive the round trip as well as the day.
  buoy->DateTime = 45413.5;
  source.wpt.Add(std::move(buoy));
  auto route = std::make_unique<TGPXrte>();
  for (const auto& [lon, lat] : {std::pair{9.1, 47.1}, {9.2, 47.2}}) {
    auto point = std::make_unique<TGPXwpt>();
    point->Longitude = lon;
    point->Latitude = lat;
    route->Add(std::move(point));
  }
  source.rte.Add(std::move(route));
  auto track = std::make_unique<TGPXtrk>();
  track->name = "Shore";
  for (int s = 0; s < 2; ++s) {
    auto segment = std::make_unique<TGPXtrkseg>();
    for (int i = 0; i < 3; ++i) {
      auto point = std::make_unique<TGPXwpt>();
      // Segment 0 gets longitudes -121.5, -121.375 and -121.25, and segment 1 the same plus 1;
      // latitudes step by 1e-5 and the middle point sits at -2.5 m, so the written numbers need
      // enough digits to match exactly.
      point->Longitude = -121.5 + s + i * 0.125;
      point->Latitude = 37.25 + i * 1e-5;
      point->Altitude = i == 1 ? -2.5 : 0;
      segment->Add(std::move(point));
    }
    track->Add(std::move(segment));
  }
  source.trk.Add(std::move(track));
  // For each setting of GPXOptions.Compress, the written file must read back to the same content.
  for (const bool compress : {false, true}) {
    TKMLFile writer;
    writer.GPXd = &source;
    writer.GPXOptions.Compress = compress;
    const std::string path = folder.Path("written.kml");
    writer.ExportKML(path);
    { const TGPXUnlinked unlinked = doc.Clear(); }
    file = std::make_unique<TKMLFile>();
    file->GPXd = &doc;
    file->ImportKML(path);
    ASSERT_TRUE(file->Loaded) << ::testing::PrintToString(file->mLog);
    ASSERT_EQ(doc.wpt.Count(), 1);
    const TGPXwpt& w = *doc.wpt.GetWaypoint(0);
    EXPECT_EQ(w.name, "Buoy & Z\xc3\xbcrich");
    EXPECT_DOUBLE_EQ(w.Longitude, 9.25);
    EXPECT_DOUBLE_EQ(w.Latitude, 47.5);
    EXPECT_DOUBLE_EQ(w.Altitude, 420);
    EXPECT_DOUBLE_EQ(w.DateTime, 45413.5);
    ASSERT_EQ(doc.trk.Count(), 3);  // the route, then the track's two segments
    // The route's two points come back as a one-segment track under this fixed name.
    EXPECT_EQ(doc.trk.GetTrack(0)->name, "Routes");
    EXPECT_EQ(doc.trk.GetTrack(0)->GetTrkSeg(0)->Count(), 2);
    for (int s = 0; s < 2; ++s) {
      const TGPXtrk& read = *doc.trk.GetTrack(1 + s);
      EXPECT_EQ(read.name, "Shore");
      ASSERT_EQ(read.Count(), 1);
      const TGPXtrkseg& original = *source.trk.GetTrack(0)->GetTrkSeg(s);
      ASSERT_EQ(read.GetTrkSeg(0)->Count(), original.Count());
      for (int i = 0; i < original.Count(); ++i) {
        // Exact equality, not DOUBLE_EQ: writing and reading back must keep every coordinate bit
        // for bit.
        EXPECT_EQ(read.GetTrkSeg(0)->GetTrkPoint(i)->Longitude, original.GetTrkPoint(i)->Longitude);
        EXPECT_EQ(read.GetTrkSeg(0)->GetTrkPoint(i)->Latitude, original.GetTrkPoint(i)->Latitude);
        EXPECT_EQ(read.GetTrkSeg(0)->GetTrkPoint(i)->Altitude, original.GetTrkPoint(i)->Altitude);
      }
    }
  }
}

// A placemark's children are KML's without a prefix, as the format matches
// names (in any default namespace, or none), or with their parent's prefix or
// one bound to its namespace, so that a prefixed kml root reads like a plain
// one.
TEST_F(KMLRead, ChildrenMatchTheirNamespaceNotTheirPrefix) {
  // Quoted namespace value, pasted into the xmlns attributes of the cases below.
  const std::string K = "\"http://www.opengis.net/kml/2.2\"";
  // p prefixes the Document, its name and the Placemarks; q prefixes everything inside the
  // placemarks, so the two can be varied separately.
  const auto body = [](const std::string& p, const std::string& q) {
    return "<" + p + "Document><" + p + "name>Lake</" + p + "name><" + p + "Placemark><" + q + "name>A</" + q +
           "name><" + q + "Point><" + q + "coordinates>9.25,47.5</" + q + "coordinates></" + q + "Point></" + p +
           "Placemark><" + p + "Placemark><" + q + "LineString><" + q + "coordinates>9.1,47.1 9.2,47.2</" + q +
           "coordinates></" + q + "LineString></" + p + "Placemark></" + p + "Document>";
  };
  struct Case {
    std::string bytes;
    // False only where the children use a prefix bound to another namespace; then nothing is read
    // and both placemarks are counted as skipped.
    bool read;  // the named waypoint and the track named after the document
  };
  // The fourth case uses a prefix that is declared nowhere but is the same as the root's; the last
  // two redeclare the default namespace on Point and LineString, to another URI or to none, and
  // still read.
  const Case cases[] = {
      {"<k:kml xmlns:k=" + K + ">" + body("k:", "k:") + "</k:kml>", true},
      {"<kml xmlns=" + K + " xmlns:kml=" + K + ">" + body("kml:", "") + "</kml>", true},
      {"<kml xmlns=" + K + " xmlns:kml=" + K + ">" + body("", "kml:") + "</kml>", true},
      {"<k:kml>" + body("k:", "k:") + "</k:kml>", true},  // the same undeclared prefix
      {"<kml xmlns=" + K + " xmlns:x=\"urn:other\">" + body("", "x:") + "</kml>", false},
      {"<k:kml xmlns:k=" + K + ">" + body("k:", "") + "</k:kml>", true},
      {"<kml xmlns=" + K + "><Document><name>Lake</name><Placemark><name>A</name><Point xmlns=\"urn:o\"><coordinates>"
       "9.25,47.5</coordinates></Point></Placemark><Placemark><LineString xmlns=\"urn:other\"><coordinates>9.1,47.1 "
       "9.2,47.2</coordinates></LineString></Placemark></Document></kml>", true},
      {"<kml xmlns=" + K + "><Document><name>Lake</name><Placemark><name>A</name><Point xmlns=\"\"><coordinates>"
       "9.25,47.5</coordinates></Point></Placemark><Placemark><LineString xmlns=\"\"><coordinates>9.1,47.1 "
       "9.2,47.2</coordinates></LineString></Placemark></Document></kml>", true},
  };
  for (const Case& c : cases) {
    { const TGPXUnlinked unlinked = doc.Clear(); }
    Read(c.bytes);
    ASSERT_TRUE(file->Loaded) << c.bytes;
    if (!c.read) {
      EXPECT_EQ(doc.wpt.Count() + doc.trk.Count(), 0) << c.bytes;
      EXPECT_EQ(result.Findings.SkippedPlacemarks, 2) << c.bytes;
      continue;
    }
    ASSERT_EQ(doc.wpt.Count(), 1) << c.bytes;
    EXPECT_EQ(doc.wpt.GetWaypoint(0)->name, "A") << c.bytes;
    EXPECT_DOUBLE_EQ(doc.wpt.GetWaypoint(0)->Longitude, 9.25) << c.bytes;
    ASSERT_EQ(doc.trk.Count(), 1) << c.bytes;
    EXPECT_EQ(doc.trk.GetTrack(0)->name, "Lake") << c.bytes;
    EXPECT_EQ(doc.trk.GetTrack(0)->GetTrkSeg(0)->Count(), 2) << c.bytes;
  }
}

// Each case gives the cause line expected just before "File not loaded"; an empty expectation
// accepts any cause.
TEST_F(KMLRead, BadFilesAddNothing) {
  struct Case {
    std::string bytes;
    const char* line;
  };
  const Case cases[] = {
      {"<kml><Placemark>", "File: "},
      {"<gpx/>", ""},
      {Kml("<Placemark><Point><coordinates>9,47</coordinates></Point></Placemark>"
           "<Placemark><LineString><coordinates>1,2 1,x</coordinates></LineString></Placemark>"),
       "Placemark 2, coordinate 3: latitude \"x\" is not a number"},
      {Kml("<Placemark><Point><coordinates>200,47</coordinates></Point></Placemark>"),
       "Placemark 1, coordinate 1: longitude 200 is out of range"},
      {Kml("<Placemark><LineString><coordinates>1,2 3,</coordinates></LineString></Placemark>"),
       "latitude is missing"},
  };
  // doc is not cleared between these cases, so the empty check also shows that nothing was left
  // over from an earlier case.
  for (const Case& c : cases) {
    Read(c.bytes);
    EXPECT_FALSE(file->Loaded) << c.bytes;
    // At least the cause line and the closing "File not loaded" line.
    ASSERT_GE(file->mLog.size(), 2u) << c.bytes;
    EXPECT_EQ(file->mLog.back(), "File not loaded");
    EXPECT_THAT(file->mLog[file->mLog.size() - 2], HasSubstr(c.line)) << c.bytes;
    EXPECT_EQ(doc.wpt.Count() + doc.trk.Count(), 0) << c.bytes;
  }
}

// An uppercase root with no namespace still loads, and a month of 13 only costs the waypoint its
// time: DateTime stays 0 and a single log line names the placemark and the rejected value.
TEST_F(KMLRead, ACapitalRootAndABadTimeStillLoad) {
  Read("<KML><Placemark><Point><coordinates>1,2</coordinates></Point><TimeStamp><when>2012-13-01</when>"
       "</TimeStamp></Placemark></KML>");
  ASSERT_TRUE(file->Loaded);
  ASSERT_EQ(doc.wpt.Count(), 1);
  EXPECT_EQ(doc.wpt.GetWaypoint(0)->DateTime, 0);
  ASSERT_EQ(file->mLog.size(), 1u);
  EXPECT_THAT(file->mLog[0], HasSubstr("Placemark 1: when \"2012-13-01\" read as no time"));
}

}  // namespace
