/*
 * Tests that importing GPX into a TGPX document reads the program's own files back unchanged. It
 * also checks that other programs' dialects, namespaces, encodings and signed numbers are
 * accepted, that unknown extensions keep their namespaces when saved again, and that bad input is
 * refused without touching the document. The GPXRead fixture writes the given bytes to a temporary
 * file, points a fresh TGPXFile at the shared doc and imports it. Successive Read calls within one
 * test therefore append to the same document unless the test clears it first. Each test checks the
 * document, the importer's log lines and the returned TReadResult, while the GPXTime tests call
 * the static ISO 8601 parser directly.
 */
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "formats/GPXFile.h"
#include "lib/verAziruzi/XpDOMObjModel.h"
#include "model/GPX.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TrackBuilder.h"
#include "tests/support/XmlOracle.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// 1 June 2012 as a day count.
constexpr double kJune1st2012 = 41061.0;
// One second as a fraction of the day unit that DateTime values use; the tolerances below are
// tenths or hundredths of it.
constexpr double kSecond = 1.0 / 86400.0;

// Within one test doc keeps everything imported across Read calls, while file and result are
// replaced by each Read.
class GPXRead : public ::testing::Test {
protected:
  // Reads the bytes as a file into doc, after what doc already holds.
  TGPXFile& Read(const std::string& bytes, const std::string& name = "t.gpx") { return Read(bytes, true, name); }
  TGPXFile& Read(const std::string& bytes, bool scan, const std::string& name = "t.gpx") {
    const std::string path = folder.Path(name);
    // Binary mode with truncation makes the file hold exactly the given bytes, so byte-order marks
    // and CR LF pairs reach the importer unchanged.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    // A new importer on each call starts with an empty log holding only this file's lines, and
    // GPXd must be set before the import because the imported items land in doc.
    file = std::make_unique<TGPXFile>();
    file->GPXd = &doc;
    // Tests that loop over both values of this flag expect identical documents and findings from
    // either.
    file->ScanPlainSegments = scan;
    result = file->ImportGPXFile(path);
    return *file;
  }
  // Gives an empty string rather than failing when nothing was logged, but a Read must already
  // have set file.
  std::string LastLog() const { return file->mLog.empty() ? "" : file->mLog.back(); }

  TTempFolder folder{"gpxread"};
  TGPX doc;
  std::unique_ptr<TGPXFile> file;
  TReadResult result;  // of the last Read
};

// Exports a document with reserved characters, a colour and opacity, two segments, a waypoint and
// a route, then imports it into the fixture's empty doc and checks that each field survives.
TEST_F(GPXRead, OurOwnFilesReadBackWhole) {
  TGPX source;
  // The third argument is the point's depth, as the HBdepth check below shows.
  auto& point = AddTrackPoint(source, 47.5, 9.25, 123.4);
  point.DateTime = kJune1st2012 + 0.5;
  point.Altitude = 395.5;
  AddTrackPoint(source, 47.6, 9.3, 0);
  // Reserved XML characters in the name check escaping on write and unescaping on read.
  source.trk.GetTrack(0)->name = "Survey <1> & more";
  source.trk.GetTrack(0)->LineStyle.SetColorStr("00FF00");
  source.trk.GetTrack(0)->LineStyle.SetOpacity(0.5);
  // Each triple is latitude, longitude and depth, so this second segment's first point carries
  // depth 1234.5.
  source.trk.GetTrack(0)->Add(MakeSegment({{47.7, 9.4, 1234.5}, {47.8, 9.5, 12.5}}));
  auto waypoint = std::make_unique<TGPXwpt>();
  waypoint->Latitude = -33.5;
  waypoint->Longitude = -70.25;
  // The UTF-8 bytes of a non-ASCII letter, compared byte for byte after the round trip.
  waypoint->name = "Z\xc3\xbcrich";
  waypoint->sat = 7;
  source.wpt.Add(std::move(waypoint));
  auto route = std::make_unique<TGPXrte>();
  route->desc = "along the shore";
  route->Add(MakePoint<TGPXwpt>(47.1, 9.1));
  source.rte.Add(std::move(route));

  TGPXFile writer;
  writer.GPXd = &source;
  // The later byte check for h:depth and h:id elements is made on files written with this option
  // set.
  writer.GPXOptions.GPX_Style = true;
  const std::string path = folder.Path("ours.gpx");
  writer.ExportGPX(path);

  file = std::make_unique<TGPXFile>();
  file->GPXd = &doc;
  file->ImportGPXFile(path);
  // The log is printed on failure because it is where the importer says why a file was refused.
  ASSERT_TRUE(file->Loaded) << ::testing::PrintToString(file->mLog);
  // One summary line per kind in the order waypoints, routes, tracks; the track line counts points
  // over all segments, here two plus two.
  EXPECT_THAT(file->mLog, ElementsAre("1 waypoints", "1 routes (1 points))", "1 tracks (4 points in 2 track segments)"));
  ASSERT_EQ(doc.trk.Count(), 1);
  const TGPXtrk& track = *doc.trk.GetTrack(0);
  EXPECT_EQ(track.name, "Survey <1> & more");
  EXPECT_EQ(track.LineStyle.ColorStr(), "00FF00");
  EXPECT_DOUBLE_EQ(track.LineStyle.Opacity(), 0.5);
  // Colour and opacity are taken into LineStyle, so nothing of the line style is left over as raw
  // extension text.
  EXPECT_EQ(track.extensions, "");
  ASSERT_EQ(track.Count(), 2);
  const TGPXwpt& first = *track.GetTrkSeg(0)->GetTrkPoint(0);
  EXPECT_DOUBLE_EQ(first.Latitude, 47.5);
  EXPECT_DOUBLE_EQ(first.HBdepth, 123.4);
  EXPECT_DOUBLE_EQ(first.Altitude, 395.5);
  // Time passes through text form, so it is compared within a tenth of a second.
  EXPECT_NEAR(first.DateTime, kJune1st2012 + 0.5, kSecond / 10);
  EXPECT_DOUBLE_EQ(track.GetTrkSeg(1)->GetTrkPoint(0)->HBdepth, 1234.5);
  EXPECT_EQ(doc.wpt.GetWaypoint(0)->name, "Z\xc3\xbcrich");
  EXPECT_EQ(doc.wpt.GetWaypoint(0)->sat, 7);
  EXPECT_EQ(doc.rte.GetRoute(0)->name, "along the shore");  // named by its description
  // The filled flag is set on each list that received items.
  EXPECT_TRUE(doc.trk.filled && doc.rte.filled && doc.wpt.filled);

  // Saved again, read and saved once more, the file keeps its exact form: the
  // h: dialect that stored files and the device rely on gains nothing.
  const auto contents = [](const std::string& name) {
    // Reads the whole file as raw bytes so the saved forms can be compared exactly.
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  TGPXFile again;
  again.GPXd = &doc;
  again.GPXOptions.GPX_Style = true;
  const std::string second = folder.Path("second.gpx");
  again.ExportGPX(second);
  { const TGPXUnlinked unlinked = doc.Clear(); }
  file = std::make_unique<TGPXFile>();
  file->GPXd = &doc;
  file->ImportGPXFile(second);
  ASSERT_TRUE(file->Loaded) << ::testing::PrintToString(file->mLog);
  const std::string third = folder.Path("third.gpx");
  // again still points at doc, which now holds only what second.gpx gave, so third.gpx is the
  // export of a re-import.
  again.ExportGPX(third);
  // Byte equality shows that one export and import cycle already reaches a form that further
  // cycles reproduce.
  EXPECT_EQ(contents(third), contents(second));
  // The first point's depth of 123.4, set at the start, sits with its id inside the point's
  // extensions.
  EXPECT_THAT(contents(third), HasSubstr("<extensions><h:depth>123.4</h:depth><h:id>1</h:id>"));
}

// A capitalised root, repeated ele children, a sat above a byte, an upper-case fix, a non-numeric
// dgpsid, an impossible month, two spellings of the line element and another program's track-point
// depth.
const char kDialect[] =
    "<?xml version=\"1.0\"?>\n"
    "<GPX version=\"1.1\">\n"
    " <metadata><name>Lake</name><author>Ann Angler</author>"
    "  <copyright author=\"Ann\"><year>2012</year><license>free</license></copyright>"
    "  <link>http://example.invalid/</link><bounds minlat=\"47\" maxlon=\"9.5\"/>"
    "  <time>2012-06-01T10:20:30Z</time></metadata>\n"
    " <wpt lat=\" 47.5 \" lon=\"9.25\"><ele>1</ele><ele>2</ele><sat>300</sat><fix>DGPS</fix>"
    "  <hdop>1.5</hdop><dgpsid>x</dgpsid><time>2012-13-01T00:00:00Z</time></wpt>\n"
    " <trk><desc>from the boat</desc><extensions><line><color>00ff00</color><opacity>0.25</opacity></line>"
    "  <Line><color>FF0000</color></Line><other a=\"1\">x</other></extensions>\n"
    "  <trkseg><trkpt lat=\"47.1\" lon=\"9.1\"><extensions><h:depth>1.23E3</h:depth></extensions></trkpt>"
    "   <trkpt lat=\"47.2\" lon=\"9.2\"><extensions><gpxtpx:TrackPointExtension><gpxtpx:depth>5.5</gpxtpx:depth>"
    "</gpxtpx:TrackPointExtension></extensions></trkpt></trkseg>\n"
    " </trk>\n"
    " <extensions><extensions/></extensions>\n"
    "</GPX>\n";

// With repeated children the last one counts, so the two ele elements give altitude 2.
TEST_F(GPXRead, TheDialectOfOtherProgramsAndTheLastChildWins) {
  Read(kDialect);
  ASSERT_TRUE(file->Loaded) << ::testing::PrintToString(file->mLog);
  // A bad time is not fatal: it becomes the first log line and the waypoint keeps DateTime 0.
  EXPECT_THAT(file->mLog.front(), HasSubstr("wpt 1: time \"2012-13-01T00:00:00Z\" read as no time"));
  const TGPXwpt& w = *doc.wpt.GetWaypoint(0);
  // Blanks around an attribute number are tolerated, so " 47.5 " reads as 47.5.
  EXPECT_DOUBLE_EQ(w.Latitude, 47.5);
  EXPECT_DOUBLE_EQ(w.Altitude, 2);
  // sat keeps only its low byte, so 300 becomes 300 & 0xFF, which is 44.
  EXPECT_EQ(w.sat, 300 & 0xFF);
  // fix values are stored in lower case.
  EXPECT_EQ(w.fix, "dgps");
  EXPECT_DOUBLE_EQ(w.hdop, 1.5);
  // vdop was absent and dgpsid was not a number, and both read as -1.
  EXPECT_DOUBLE_EQ(w.vdop, -1);
  EXPECT_EQ(w.dgpsid, -1);
  EXPECT_EQ(w.DateTime, 0);
  const TGPXtrk& t = *doc.trk.GetTrack(0);
  EXPECT_EQ(t.name, "from the boat");
  EXPECT_EQ(t.LineStyle.ColorStr(), "00FF00");  // "Line" is not the style
  EXPECT_DOUBLE_EQ(t.LineStyle.Opacity(), 0.25);
  // Extension children that are not taken into the style stay as text in source order, joined by
  // CR LF.
  EXPECT_EQ(t.extensions, "<Line><color>FF0000</color></Line>\r\n<other a=\"1\">x</other>");
  // The exponent form 1.23E3 gives 1230.
  EXPECT_DOUBLE_EQ(t.GetTrkSeg(0)->GetTrkPoint(0)->HBdepth, 1230);
  const TGPXwpt& other = *t.GetTrkSeg(0)->GetTrkPoint(1);
  EXPECT_DOUBLE_EQ(other.HBdepth, 0);  // another program's depth is not ours
  // The other program's depth element remains in the point's extension text.
  EXPECT_THAT(other.extensions, HasSubstr("<gpxtpx:depth>5.5</gpxtpx:depth>"));
  EXPECT_EQ(doc.metadata.name, "Lake");
  EXPECT_EQ(doc.metadata.author.name, "Ann Angler");
  EXPECT_EQ(doc.metadata.copyright.author, "Ann");
  EXPECT_EQ(doc.metadata.copyright.year, 2012);
  EXPECT_EQ(doc.metadata.link.href, "http://example.invalid/");
  // bounds giving only minlat and maxlon still mark bounds as filled.
  EXPECT_TRUE(doc.metadata.bounds.filled);
  EXPECT_DOUBLE_EQ(doc.metadata.bounds.minlat, 47);
  EXPECT_DOUBLE_EQ(doc.metadata.bounds.maxlon, 9.5);
  // 10:20:30 UTC on the day of the constant, within a hundredth of a second.
  EXPECT_NEAR(doc.metadata.mtime, kJune1st2012 + (10 * 3600 + 20 * 60 + 30) * kSecond, kSecond / 100);
  // A root extensions element holding only an empty extensions element leaves no text.
  EXPECT_EQ(doc.extension.Text, "");
}

// Three files appended in turn to the same doc: GPX 1.0, a prefixed root, and foreign default
// namespaces on child elements.
TEST_F(GPXRead, Gpx10DefaultNamespacesAndPrefixes) {
  // In GPX 1.0 time and bounds stand directly under the root, and reading them leaves metadata
  // unfilled.
  Read("<gpx version=\"1.0\" xmlns=\"http://www.topografix.com/GPX/1/0\"><time>2012-06-01T00:00:00Z</time>"
       "<bounds minlat=\"1\"/><trk><name>old</name><trkseg><trkpt lat=\"1\" lon=\"2\"><course>3</course>"
       "<speed>4</speed><ele>5</ele><url>u</url></trkpt></trkseg></trk></gpx>");
  ASSERT_TRUE(file->Loaded);
  ASSERT_EQ(doc.trk.Count(), 1);
  EXPECT_EQ(doc.trk.GetTrack(0)->name, "old");
  EXPECT_DOUBLE_EQ(doc.trk.GetTrack(0)->GetTrkSeg(0)->GetTrkPoint(0)->Altitude, 5);
  EXPECT_FALSE(doc.metadata.filled);

  // Under the g-prefixed root the unprefixed trk is not taken, so this file adds only the track
  // named pre.
  Read("<g:gpx xmlns:g=\"http://www.topografix.com/GPX/1/1\" xmlns:h=\"urn:x\"><g:trk><g:name>pre</g:name>"
       "<g:trkseg><g:trkpt lat=\"1\" lon=\"2\"><g:ele>7</g:ele><g:extensions><h:depth>250</h:depth></g:extensions>"
       "</g:trkpt></g:trkseg></g:trk><trk><name>not ours</name></trk></g:gpx>");
  ASSERT_TRUE(file->Loaded);
  ASSERT_EQ(doc.trk.Count(), 2);  // after the first file's track
  const TGPXtrk& t = *doc.trk.GetTrack(1);
  EXPECT_EQ(t.name, "pre");
  EXPECT_DOUBLE_EQ(t.GetTrkSeg(0)->GetTrkPoint(0)->Altitude, 7);
  EXPECT_DOUBLE_EQ(t.GetTrkSeg(0)->GetTrkPoint(0)->HBdepth, 250);

  // A wpt in its own default namespace is still read, and an extensions element that redeclares
  // the default namespace still yields h:depth.
  Read("<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt xmlns=\"urn:o\" lat=\"3\" lon=\"4\"><name>W</name></wpt>"
       "<trk><trkseg><trkpt lat=\"1\" lon=\"2\"><extensions xmlns=\"urn:x\"><h:depth>5</h:depth></extensions>"
       "</trkpt></trkseg></trk></gpx>");
  ASSERT_TRUE(file->Loaded);
  ASSERT_EQ(doc.wpt.Count(), 1);  // a waypoint of another namespace
  EXPECT_EQ(doc.wpt.GetWaypoint(0)->name, "W");
  // The third file's track is at index 2 in the accumulated doc.
  EXPECT_DOUBLE_EQ(doc.trk.GetTrack(2)->GetTrkSeg(0)->GetTrkPoint(0)->HBdepth, 5);
}

// A flight logger's file: every number with its sign, as its number syntax allows.
TEST_F(GPXRead, NumbersWithAPlusSignAreRead) {
  // The +02:00 offset is subtracted, so 12:20:30 local time gives 10:20:30 UTC; leading zeros and
  // signed exponents are read as well.
  Read("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<gpx version=\"1.1\" creator=\"FlightLog\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
       "<metadata><bounds minlat=\"+47.5\" minlon=\"+008.5\" maxlat=\"+47.6\" maxlon=\"+008.6\"/></metadata>\n"
       "<wpt lat=\"+47.5\" lon=\"-008.25\"><ele>+395.5</ele><sat>+7</sat><dgpsid>+12</dgpsid></wpt>\n"
       "<trk><number>+3</number><trkseg><trkpt lat=\"+47.5203\" lon=\"+008.5155383\"><ele>+1.2E+2</ele>"
       "<hdop>+1.5</hdop><time>2012-06-01T12:20:30+02:00</time><extensions><h:depth>+250</h:depth></extensions>"
       "</trkpt></trkseg></trk>\n</gpx>\n");
  ASSERT_TRUE(file->Loaded) << ::testing::PrintToString(file->mLog);
  const TGPXwpt& w = *doc.wpt.GetWaypoint(0);
  EXPECT_DOUBLE_EQ(w.Latitude, 47.5);
  EXPECT_DOUBLE_EQ(w.Longitude, -8.25);
  EXPECT_DOUBLE_EQ(w.Altitude, 395.5);
  EXPECT_EQ(w.sat, 7);
  EXPECT_EQ(w.dgpsid, 12);
  const TGPXtrk& t = *doc.trk.GetTrack(0);
  // The track's number element is read as an integer from "+3".
  EXPECT_EQ(t.number, 3);
  const TGPXwpt& p = *t.GetTrkSeg(0)->GetTrkPoint(0);
  EXPECT_DOUBLE_EQ(p.Latitude, 47.5203);
  EXPECT_DOUBLE_EQ(p.Longitude, 8.5155383);
  // "+1.2E+2" gives 120.
  EXPECT_DOUBLE_EQ(p.Altitude, 120);
  EXPECT_DOUBLE_EQ(p.hdop, 1.5);
  EXPECT_DOUBLE_EQ(p.HBdepth, 250);
  EXPECT_NEAR(p.DateTime, kJune1st2012 + (10 * 3600 + 20 * 60 + 30) * kSecond, kSecond / 100);
  EXPECT_DOUBLE_EQ(doc.metadata.bounds.minlat, 47.5);
  EXPECT_DOUBLE_EQ(doc.metadata.bounds.maxlon, 8.6);
}

// Which elements are GPX's: under an unprefixed root every unprefixed name,
// whatever default namespace it stands in (GPX 1.1 or 1.0, another program's,
// none, or undeclared by xmlns=""), as the format matches names; beside the
// root's own prefix, a prefix bound to the root's namespace, and under a
// prefixed root no prefix in the root's default namespace. The table holds
// what the reader read before its namespace rules, and reads so still; the
// cases marked "added" were not read then.
TEST_F(GPXRead, TheNamespaceTableReadsAsBefore) {
  // Quoted namespace URIs for GPX 1.1 and 1.0, pasted directly after xmlns= in the cases.
  const std::string G = "\"http://www.topografix.com/GPX/1/1\"", G10 = "\"http://www.topografix.com/GPX/1/0\"";
  // Builds a track named T with one segment holding one point at altitude 7: p prefixes the trk
  // element, q every element inside it, and trk, seg and pt insert attributes such as namespace
  // declarations into those start tags.
  const auto track = [](const std::string& p, const std::string& q, const std::string& trk = "",
                        const std::string& seg = "", const std::string& pt = "") {
    return "<" + p + "trk" + trk + "><" + q + "name>T</" + q + "name><" + q + "trkseg" + seg + "><" + q +
           "trkpt lat=\"1\" lon=\"2\"" + pt + "><" + q + "ele>7</" + q + "ele></" + q + "trkpt></" + q + "trkseg></" +
           p + "trk>";
  };
  struct Case {
    std::string bytes;
    int segments;  // of the track named T, each of one point at altitude 7; -1: no track
  };
  // A case with -1 expects the file to load but to yield no track, because its track elements are
  // not taken as GPX's.
  const Case cases[] = {
      {"<gpx>" + track("", "") + "</gpx>", 1},
      {"<gpx xmlns=" + G10 + ">" + track("", "") + "</gpx>", 1},
      {"<GPX xmlns=" + G + "><TRK><NAME>T</NAME><TRKSEG><TRKPT lat=\"1\" lon=\"2\"><ELE>7</ELE></TRKPT></TRKSEG>"
       "</TRK></GPX>", 1},
      {"<gpx xmlns=" + G + ">" + track("", "", " xmlns=" + G10) + "</gpx>", 1},
      {"<gpx xmlns=" + G + ">" + track("", "", " xmlns=\"urn:other\"") + "</gpx>", 1},
      {"<gpx xmlns=" + G + ">" + track("", "", " xmlns=\"\"") + "</gpx>", 1},
      {"<gpx xmlns=" + G + ">" + track("", "", "", " xmlns=\"urn:other\"") + "</gpx>", 1},
      {"<gpx xmlns=" + G + ">" + track("", "", "", "", " xmlns=\"\"") + "</gpx>", 1},
      {"<g:gpx xmlns:g=" + G + ">" + track("g:", "g:") + "</g:gpx>", 1},
      {"<g:gpx>" + track("g:", "g:") + "</g:gpx>", 1},                                // the same undeclared prefix
      {"<g:gpx xmlns:g=" + G + ">" + track("g:", "g:", " xmlns:g=\"urn:other\"") + "</g:gpx>", 1},  // the root's prefix
      {"<g:gpx xmlns:g=" + G + " xmlns=" + G + ">" + track("", "") + "</g:gpx>", 1},   // added
      {"<gpx:gpx xmlns:gpx=" + G + " xmlns=" + G + ">" + track("gpx:", "") + "</gpx:gpx>", 1},  // added
      {"<gpx xmlns=" + G + " xmlns:g=" + G + ">" + track("g:", "") + "</gpx>", 1},     // added
      {"<gpx xmlns=" + G + "><g:trk xmlns:g=" + G + "><name>T</name><trkseg><g:trkpt lat=\"1\" lon=\"2\">"
       "<ele>7</ele></g:trkpt></trkseg></g:trk></gpx>", 1},                           // added
      {"<gpx xmlns=" + G + ">" + track("g:", "g:") + "</gpx>", -1},                   // g is no namespace
      {"<gpx xmlns=" + G + ">" + track("g:", "g:", " xmlns:g=\"urn:other\"") + "</gpx>", -1},
      {"<g:gpx xmlns:g=" + G + ">" + track("", "") + "</g:gpx>", -1},
      {"<g:gpx xmlns:g=" + G + " xmlns=\"urn:other\">" + track("", "") + "</g:gpx>", -1},
      {"<g:gpx>" + track("", "") + "</g:gpx>", -1},
      // Segments of other namespaces beside the track's own, either side.
      {"<gpx xmlns=" + G + "><trk><name>T</name><trkseg><trkpt lat=\"1\" lon=\"2\"><ele>7</ele></trkpt></trkseg>"
       "<trkseg xmlns=\"urn:other\"><trkpt lat=\"1\" lon=\"2\"><ele>7</ele></trkpt></trkseg></trk></gpx>", 2},
      {"<gpx xmlns=" + G + "><trk><name>T</name><trkseg xmlns=" + G10 + "><trkpt lat=\"1\" lon=\"2\"><ele>7</ele>"
       "</trkpt></trkseg><trkseg><trkpt lat=\"1\" lon=\"2\"><ele>7</ele></trkpt></trkseg></trk></gpx>", 2},
      // The last field of a name wins, whatever its namespace.
      {"<gpx xmlns=" + G + "><trk><name>T</name><trkseg><trkpt lat=\"1\" lon=\"2\"><ele xmlns=\"urn:other\">8</ele>"
       "<ele>7</ele></trkpt></trkseg></trk></gpx>", 1},
      {"<gpx xmlns=" + G + "><trk><name>T</name><trkseg><trkpt lat=\"1\" lon=\"2\"><ele>8</ele>"
       "<ele xmlns=\"\">7</ele></trkpt></trkseg></trk></gpx>", 1},
  };
  // Every case is read both with and without ScanPlainSegments, and both readings must match the
  // table.
  for (const bool scan : {true, false}) {
    for (const Case& c : cases) {
      { const TGPXUnlinked unlinked = doc.Clear(); }
      Read(c.bytes, scan);
      ASSERT_TRUE(file->Loaded) << c.bytes;
      if (c.segments < 0) {
        EXPECT_EQ(doc.trk.Count(), 0) << c.bytes;
        continue;
      }
      ASSERT_EQ(doc.trk.Count(), 1) << c.bytes;
      const TGPXtrk& t = *doc.trk.GetTrack(0);
      EXPECT_EQ(t.name, "T") << c.bytes;
      ASSERT_EQ(t.Count(), c.segments) << c.bytes;
      // Iterating a track yields its segments.
      for (const TGPXtrkseg& segment : t) {
        ASSERT_EQ(segment.Count(), 1) << c.bytes;
        EXPECT_DOUBLE_EQ(segment.GetTrkPoint(0)->Altitude, 7) << c.bytes;
      }
    }
  }
}

// A handheld's file with its extensions, declared on the root and on the
// element, one prefix declared nowhere and one name no namespace reader takes.
const char kForeignExtensions[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\""
    " xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\" creator=\"eTrex 30\" version=\"1.1\">\n"
    " <metadata><time>2012-06-01T10:20:30Z</time><extensions><gpxx:Meta>m</gpxx:Meta></extensions></metadata>\n"
    " <rte><name>R</name><extensions><gpxx:RouteExtension><gpxx:IsAutoNamed>false</gpxx:IsAutoNamed>"
    "</gpxx:RouteExtension></extensions><rtept lat=\"47.1\" lon=\"9.1\"/></rte>\n"
    " <trk><name>T</name><extensions><gpxx:TrackExtension><gpxx:DisplayColor>Cyan</gpxx:DisplayColor>"
    "</gpxx:TrackExtension><foreign:note xmlns:foreign=\"urn:example:foreign\" foreign:by=\"me\">hi</foreign:note>"
    "<stray:tag stray:a=\"1\">kept</stray:tag><odd:name:x>v</odd:name:x></extensions>\n"
    "  <trkseg><trkpt lat=\"47.2\" lon=\"9.2\"><extensions><gpxtpx:TrackPointExtension><gpxtpx:depth>5"
    "</gpxtpx:depth></gpxtpx:TrackPointExtension></extensions></trkpt>"
    "<extensions><gpxtpx:Seg xmlns:other=\"urn:other\"><other:x gpxx:a=\"2\"/></gpxtpx:Seg></extensions></trkseg></trk>\n"
    " <extensions><gpxx:Top>t</gpxx:Top></extensions>\n"
    "</gpx>\n";

// Imports the file, exports it with default options, and checks the saved XML through an external
// oracle: namespaced extension elements and attributes must resolve to the URIs they had, and an
// undeclared prefix gets a URN ending in its own name.
TEST_F(GPXRead, KeptExtensionsCarryTheirNamespacesIntoTheSavedFile) {
  Read(kForeignExtensions);
  ASSERT_TRUE(file->Loaded) << ::testing::PrintToString(file->mLog);
  TGPXFile writer;
  writer.GPXd = &doc;
  const std::string saved = folder.Path("saved.gpx");
  writer.ExportGPX(saved);

  const TXmlOracleResult check = TXmlOracle::WellFormed(saved);
  EXPECT_TRUE(check.Ok()) << check.errors;
  const auto xpath = [&](const std::string& expression) {
    std::string value = TXmlOracle::Run({"--xpath", expression}, saved).output;
    // The oracle's output ends with a newline, which is dropped before comparison.
    if (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  };
  const std::string garmin = "http://www.garmin.com/xmlschemas/GpxExtensions/v3";
  // Meta, RouteExtension, IsAutoNamed, TrackExtension, DisplayColor, Top; and gpxx:a.
  EXPECT_EQ(xpath("count(//*[namespace-uri()='" + garmin + "'])"), "6");
  // gpxx:a sits on an element under another namespace's declaration and still resolves through the
  // root's gpxx declaration.
  EXPECT_EQ(xpath("count(//@*[namespace-uri()='" + garmin + "'])"), "1");
  EXPECT_EQ(xpath("namespace-uri(//*[local-name()='Seg'])"), "http://www.garmin.com/xmlschemas/TrackPointExtension/v1");
  EXPECT_EQ(xpath("namespace-uri(//*[local-name()='x'])"), "urn:other");
  // The attribute keeps its value once its prefix is declared in the saved file.
  EXPECT_EQ(xpath("string(//*[local-name()='note']/@*[local-name()='by'])"), "me");
  EXPECT_EQ(xpath("namespace-uri(//*[local-name()='tag'])"), "urn:shoalwright:undeclared-prefix:stray");
  EXPECT_EQ(xpath("string(//*[local-name()='tag'])"), "kept");
  // The name no declaration can mend stays as text.
  EXPECT_THAT(xpath("string(//*[local-name()='trk']/*[local-name()='extensions'])"), HasSubstr("<odd:name:x>v</odd:name:x>"));

  // Read again and saved again, the file stays as it is: declarations do not pile up.
  const TGPXUnlinked unlinked = doc.Clear();
  file = std::make_unique<TGPXFile>();
  file->GPXd = &doc;
  file->ImportGPXFile(saved);
  ASSERT_TRUE(file->Loaded) << ::testing::PrintToString(file->mLog);
  const std::string again = folder.Path("again.gpx");
  // writer still writes doc, which now holds the re-import of saved.
  writer.ExportGPX(again);
  const auto contents = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Equal bytes show that namespace declarations are not added again on each save.
  EXPECT_EQ(contents(again), contents(saved));
}

// An unprefixed element keeps the default namespace it had at its source when
// that was another program's; under GPX's own, or none, it is written as it came.
TEST_F(GPXRead, KeptExtensionsKeepAForeignDefaultNamespace) {
  // Each case reads a track whose extensions hold a note element, saves it, and checks both the
  // namespace the note resolves to and the text kept in the doc.
  const std::string G = "\"http://www.topografix.com/GPX/1/1\"";
  struct Case {
    std::string root;        // the start tag of the root, up to the track
    std::string extensions;  // inside the track's extensions
    const char* namespaceOfNote;
    const char* written;     // as the saved file holds it
  };
  const Case cases[] = {
      {"<g:gpx xmlns:g=" + G + " xmlns=\"urn:example:foreign\">", "<note>hi</note>", "urn:example:foreign",
       "<note xmlns=\"urn:example:foreign\">hi</note>"},
      {"<gpx xmlns=" + G + ">", "<note>hi</note>", "http://www.topografix.com/GPX/1/1", "<note>hi</note>"},
      {"<gpx>", "<note>hi</note>", "http://www.topografix.com/GPX/1/1", "<note>hi</note>"},
      {"<gpx xmlns=" + G + ">", "<f:a xmlns:f=\"urn:f\" xmlns=\"urn:d\"><note>hi</note></f:a>", "urn:d",
       "<f:a xmlns:f=\"urn:f\" xmlns=\"urn:d\"><note>hi</note></f:a>"},
  };
  for (const Case& c : cases) {
    // A root whose start tag begins with "<g:" makes every GPX element built below use the g
    // prefix.
    const bool prefixed = c.root.rfind("<g:", 0) == 0;
    const std::string p = prefixed ? "g:" : "";
    { const TGPXUnlinked unlinked = doc.Clear(); }
    // Builds a file of the root, one track and its extensions around the case's text.
    Read(c.root + "<" + p + "trk><" + p + "extensions>" + c.extensions + "</" + p + "extensions></" + p + "trk></" +
         p + "gpx>");
    ASSERT_TRUE(file->Loaded) << c.root;
    ASSERT_EQ(doc.trk.Count(), 1) << c.root;
    TGPXFile writer;
    writer.GPXd = &doc;
    const std::string saved = folder.Path("saved.gpx");
    writer.ExportGPX(saved);
    const TXmlOracleResult check = TXmlOracle::WellFormed(saved);
    EXPECT_TRUE(check.Ok()) << c.root << "\n" << check.errors;
    EXPECT_EQ(TXmlOracle::Run({"--xpath", "namespace-uri(//*[local-name()='note'])"}, saved).output,
              std::string(c.namespaceOfNote) + "\n")
        << c.root;
    // The stored extension text equals the written form, so a foreign default namespace appears on
    // the element itself as an xmlns attribute.
    EXPECT_EQ(doc.trk.GetTrack(0)->extensions, c.written) << c.root;
  }
}

// A byte-order mark with CR LF line ends, then a file declared ISO-8859-1; the XML library brings
// both to UTF-8 text.
TEST_F(GPXRead, EncodingsComeThroughTheLibrary) {
  Read("\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<gpx>\r\n<wpt lat=\"1\" lon=\"2\"><name>a\r\nb</name>"
       "</wpt>\r\n</gpx>\r\n");
  ASSERT_TRUE(file->Loaded);
  // The CR LF inside the name becomes a single space.
  EXPECT_EQ(doc.wpt.GetWaypoint(0)->name, "a b");
  Read("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><gpx><wpt lat=\"1\" lon=\"2\"><name>Z\xfcrich</name></wpt></gpx>");
  ASSERT_TRUE(file->Loaded);
  // The second file appends, so its waypoint is at index 1, and the single Latin-1 byte is now two
  // UTF-8 bytes.
  EXPECT_EQ(doc.wpt.GetWaypoint(1)->name, "Z\xc3\xbcrich");
}

// doc starts with one track, so each case can show that a refused file leaves existing content
// alone and adds nothing.
TEST_F(GPXRead, BadInputAddsNothingAndSaysWhy) {
  AddTrackPoint(doc, 1, 2, 3);
  struct Case {
    const char* bytes;
    const char* line;  // in the log before "File not loaded"
  };
  // An empty expected line matches any text, so the kml case only requires some line before the
  // refusal.
  const Case cases[] = {
      {"not xml at all", "File: "},
      {"<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\">", "File: "},
      // a segment read while loading goes with the rest of a broken file
      {"<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk><trk>", "File: "},
      {"<kml><Document/></kml>", ""},
      {"<gpx><trk><trkseg><trkpt lon=\"2\"/></trkseg></trk></gpx>", "trkpt 1: lat is missing"},
      {"<gpx><wpt lat=\"1\" lon=\"2\"/><wpt lat=\"1\" lon=\"abc\"/></gpx>", "wpt 2: lon \"abc\" is not a number"},
      {"<gpx><rte><rtept lat=\"91\" lon=\"2\"/></rte></gpx>", "rtept 1: lat 91 is out of range"},
      {"<gpx><wpt lat=\"1\" lon=\"-180.5\"/></gpx>", "wpt 1: lon -180.5 is out of range"},
      {"<gpx><wpt lat=\"NaN\" lon=\"1\"/></gpx>", "wpt 1: lat \"NaN\" is not a number"},
      {"<gpx><wpt lat=\"+-1\" lon=\"1\"/></gpx>", "wpt 1: lat \"+-1\" is not a number"},
      {"<gpx><wpt lat=\"1\" lon=\"++1\"/></gpx>", "wpt 1: lon \"++1\" is not a number"},
  };
  for (const Case& c : cases) {
    Read(c.bytes);
    EXPECT_FALSE(file->Loaded) << c.bytes;
    EXPECT_FALSE(result.Loaded) << c.bytes;
    // The result's lines and the importer's log are the same list.
    EXPECT_EQ(result.Lines, file->mLog) << c.bytes;
    ASSERT_GE(file->mLog.size(), 2u) << c.bytes;
    EXPECT_EQ(LastLog(), "File not loaded");
    // The line before the last gives the reason, and parse errors start with "File: ".
    EXPECT_THAT(file->mLog[file->mLog.size() - 2], HasSubstr(c.line)) << c.bytes;
    EXPECT_EQ(doc.trk.Count(), 1) << c.bytes;
    EXPECT_EQ(doc.wpt.Count(), 0) << c.bytes;
    EXPECT_EQ(doc.rte.Count(), 0) << c.bytes;
  }
  // A file that does not exist also ends the log with the refusal line.
  file->ImportGPXFile(folder.Path("missing.gpx"));
  EXPECT_EQ(LastLog(), "File not loaded");
}

// The reader names the first depth of another program in a segment without
// ours; a waypoint's is none of its business.
TEST_F(GPXRead, AForeignDepthIsAFindingOfTheRead) {
  // Every file also has a waypoint with a foreign depth, and only track points may produce the
  // finding.
  const auto point = [](const std::string& inside) { return "<trkpt lat=\"47\" lon=\"8\">" + inside + "</trkpt>"; };
  const std::string tpx = "<extensions><gpxtpx:TrackPointExtension><gpxtpx:depth>4.5</gpxtpx:depth>"
                          "</gpxtpx:TrackPointExtension></extensions>";
  const std::string ours = "<extensions><h:depth>120</h:depth></extensions>";
  const std::string other = "<extensions><x:Depth>3</x:Depth></extensions>";
  struct Case {
    std::string segments;
    std::string found;
  };
  // The first foreign depth in document order is named, but a segment that holds our depth is
  // passed over; negative ele on both points counts as a depth, while one ele of 0 or our depth
  // alongside it cancels that.
  const Case cases[] = {
      {"<trkseg>" + point("") + point(tpx) + "</trkseg>", "gpxtpx:depth"},
      {"<trkseg>" + point(tpx) + point(ours) + "</trkseg><trkseg>" + point(other) + "</trkseg>", "x:Depth"},
      {"<trkseg>" + point("<ele>-3.5</ele>") + point("<ele>-4</ele>") + "</trkseg>", "ele"},
      {"<trkseg>" + point("<ele>-3.5</ele>") + point("<ele>0</ele>") + "</trkseg>", ""},
      {"<trkseg>" + point("<ele>-3.5</ele>" + ours) + "</trkseg>", ""},
      {"<trkseg></trkseg><trkseg>" + point(ours) + "</trkseg>", ""},
      {"<trkseg>" + point(other) + "</trkseg><trkseg>" + point(tpx) + "</trkseg>", "x:Depth"},
      // Ours stands right below the extensions, in any letter case; an
      // h:depth further down is another program's as any other depth is.
      {"<trkseg>" + point("<extensions><x><h:depth>5</h:depth></x></extensions>") + "</trkseg>", "h:depth"},
      {"<trkseg>" + point("<extensions><x><H:DEPTH>5</H:DEPTH></x></extensions>") + "</trkseg>", "H:DEPTH"},
      {"<trkseg>" + point("<extensions><H:DEPTH>5</H:DEPTH><x:depth>1</x:depth></extensions>") + "</trkseg>", ""},
  };
  for (const bool scan : {true, false}) {
    for (const Case& c : cases) {
      const std::string bytes = "<gpx><wpt lat=\"1\" lon=\"1\">" + other + "</wpt><trk>" + c.segments + "</trk></gpx>";
      Read(bytes, scan);
      ASSERT_TRUE(result.Loaded) << bytes;
      // The finding is the element's name as written, with its prefix and letter case.
      EXPECT_EQ(result.Findings.ForeignDepth, c.found) << bytes;
      EXPECT_EQ(result.Lines, file->mLog);
    }
  }
  // Importing from a string gives the same finding as importing the first case from a file.
  TGPXFile fromText;
  EXPECT_EQ(fromText.ImportGPXString("<gpx><trk>" + cases[0].segments + "</trk></gpx>").Findings.ForeignDepth,
            "gpxtpx:depth");
}

// Track segments are read while the file loads; errors and log lines still
// come in document order, and a load that fails says only why.
TEST_F(GPXRead, SegmentsReadWhileLoadingKeepTheDocumentOrder) {
  const std::string badTime = "<time>2012-13-01T00:00:00Z</time>";
  const auto point = [](const char* lat, const std::string& inside = "") {
    return std::string("<trkpt lat=\"") + lat + "\" lon=\"2\">" + inside + "</trkpt>";
  };
  struct Case {
    std::string bytes;
    std::vector<std::string> log;  // the start of each line
    int points;                   // -1: not loaded
  };
  // Each case lists the start of every log line: warnings before an error stay, the first error in
  // document order stops the read, and a malformed file logs neither its warnings nor the
  // summaries.
  const Case cases[] = {
      {"<gpx><metadata>" + badTime + "</metadata><trk><trkseg>" + point("1", badTime) + "</trkseg></trk></gpx>",
       {"metadata: time", "trkpt 1: time", "0 waypoints", "0 routes", "1 tracks (1 points in 1"}, 1},
      {"<gpx><trk><trkseg>" + point("1", badTime) + "</trkseg><trkseg>" + point("1") + point("x") +
           "</trkseg></trk></gpx>",
       {"trkpt 1: time", "trkpt 3: lat \"x\" is not a number", "File not loaded"}, -1},
      {"<gpx><trk><trkseg>" + point("1") + point("1") + "</trkseg></trk><trk><trkseg>" + point("") +
           "</trkseg></trk><wpt lat=\"y\" lon=\"1\"/></gpx>",
       {"trkpt 3: lat is missing", "File not loaded"}, -1},
      {"<gpx><wpt lat=\"y\" lon=\"1\"/><trk><trkseg>" + point("1", badTime) + "</trkseg></trk></gpx>",
       {"wpt 1: lat \"y\" is not a number", "File not loaded"}, -1},
      {"<gpx><trk><trkseg>" + point("1", badTime) + "</trkseg><trkseg>", {"File: ", "File not loaded"}, -1},
      {"<gpx><trk><name>late</name><trkseg>" + point("1") + "</trkseg><trkseg/><trkseg>" + point("2") +
           point("3") + "</trkseg><name>later</name></trk></gpx>",
       {"0 waypoints", "0 routes", "1 tracks (3 points in 3"}, 3},
  };
  for (const Case& c : cases) {
    { const TGPXUnlinked unlinked = doc.Clear(); }
    Read(c.bytes);
    ASSERT_EQ(file->mLog.size(), c.log.size()) << c.bytes << "\n" << ::testing::PrintToString(file->mLog);
    for (std::size_t i = 0; i < c.log.size(); ++i) EXPECT_THAT(file->mLog[i], ::testing::StartsWith(c.log[i])) << c.bytes;
    // Loaded must agree with whether the case expects points.
    EXPECT_EQ(file->Loaded, c.points >= 0) << c.bytes;
    if (c.points < 0) {
      EXPECT_EQ(doc.trk.Count(), 0) << c.bytes;
      continue;
    }
    ASSERT_EQ(doc.trk.Count(), 1) << c.bytes;
    int points = 0;
    // Points are summed over every segment, the empty one in the last case included.
    for (const TGPXtrkseg& segment : *doc.trk.Items(0)) points += segment.Count();
    EXPECT_EQ(points, c.points) << c.bytes;
  }
  // The last name wins, whether before or after the segments.
  EXPECT_EQ(doc.trk.Items(0)->name, "later");
  // After the loop doc holds the last case, whose third segment's second point has latitude 3.
  EXPECT_EQ(doc.trk.Items(0)->Items(2)->GetWaypoint(1)->Latitude, 3);
}

// The one pass over a point's children gives what one query per field gives.
TEST_F(GPXRead, OnePassPointsEqualPointsReadByQueries) {
  // Two inputs: the dialect file, and a waypoint carrying every text and number field plus a
  // repeated name in another letter case and repeated extensions.
  for (const std::string& text : {std::string(kDialect), std::string("<gpx><wpt lat=\"3\" lon=\"4\"><name>a</name>"
                                                                      "<NAME>b</NAME><cmt>c</cmt><sym>s</sym><type>t</type>"
                                                                      "<src>q</src><desc>d</desc><magvar>1</magvar>"
                                                                      "<geoidheight>2</geoidheight><pdop>3</pdop>"
                                                                      "<vdop>4</vdop><ageofdgpsdata>5</ageofdgpsdata>"
                                                                      "<dgpsid>6</dgpsid><link href=\"h\"><text>x</text>"
                                                                      "</link><extensions><h:depth>1</h:depth>"
                                                                      "</extensions><extensions><h:depth>2</h:depth>"
                                                                      "</extensions></wpt></gpx>")}) {
    TGPX read;
    TGPXFile reader;
    reader.GPXd = &read;
    reader.ImportGPXString(text);
    ASSERT_TRUE(reader.Loaded);
    // The reference model ignores case like the importer, so NAME and name are the same field for
    // both.
    TXpObjModel model;
    model.SetIgnoreCase(true);
    ASSERT_TRUE(model.LoadMemory(text.data(), static_cast<int>(text.size())));
    std::vector<const TGPXwpt*> points;
    // Points are gathered as waypoints first and then each track's segments, which lines up with
    // the XPath union's document order because both inputs place waypoints before tracks.
    for (const TGPXwpt& p : read.wpt.Waypoints()) points.push_back(&p);
    for (const TGPXtrk& t : read.trk)
      for (const TGPXtrkseg& s : t)
        for (const TGPXwpt& p : s.Waypoints()) points.push_back(&p);
    const std::unique_ptr<TXpNodeList> nodes = model.Document()->SelectNodes(u"//wpt | //trkpt");
    ASSERT_EQ(nodes->Length(), static_cast<int>(points.size()));
    for (int i = 0; i < nodes->Length(); ++i) {
      const TXpNode* node = nodes->Item(i);
      const TGPXwpt& p = *points[static_cast<std::size_t>(i)];
      const auto q = [&](const char16_t* path) { return TGPXFile::GetLastNodeText(node, path); };
      EXPECT_EQ(p.name, q(u"name"));
      EXPECT_EQ(p.cmt, q(u"cmt"));
      EXPECT_EQ(p.desc, q(u"desc"));
      EXPECT_EQ(p.src, q(u"src"));
      EXPECT_EQ(p.sym, q(u"sym"));
      EXPECT_EQ(p.wtype, q(u"type"));
      EXPECT_EQ(p.link.text, q(u"link/text"));
      for (auto [value, path] : {std::pair{p.Altitude, u"ele"}, {p.magvar, u"magvar"}, {p.geoidheight, u"geoidheight"},
                                 {p.HBdepth, u"extensions/h:depth"}}) {
        const std::string text = q(path);
        // A missing field reads as 0 for these.
        EXPECT_DOUBLE_EQ(value, text.empty() ? 0 : std::stod(text)) << XpWideToUtf8(path);
      }
      for (auto [value, path] : {std::pair{p.hdop, u"hdop"}, {p.vdop, u"vdop"}, {p.pdop, u"pdop"},
                                 {p.ageofdgpsdata, u"ageofdgpsdata"}}) {
        const std::string text = q(path);
        // A missing field reads as -1 for these.
        EXPECT_DOUBLE_EQ(value, text.empty() ? -1 : std::stod(text)) << XpWideToUtf8(path);
      }
      // The kept extension text must equal what the static helper extracts from the extensions
      // child.
      EXPECT_EQ(p.extensions, TGPXFile::GetExtensionNodeContent(node, u"extensions"));
    }
  }
}

// Extended and basic forms, ordinal day 153 and week 22 day 5 of 2012, decimal hours and minutes
// with a dot or comma, offsets and surrounding blanks; each form of 10:20:30 UTC gives the same
// value within 1e-9 days.
TEST(GPXTime, ISO8601Forms) {
  const double t102030 = kJune1st2012 + (10 * 3600 + 20 * 60 + 30) * kSecond;
  struct Case {
    const char* text;
    double expected;
  };
  const Case cases[] = {
      {"2012-06-01T10:20:30Z", t102030},
      {"20120601T102030Z", t102030},
      {"2012-06-01 10:20:30", t102030},
      {"2012-06-01T12:20:30+02:00", t102030},
      {"2012-06-01T08:20:30-0200", t102030},
      {"2012-153T10:20:30Z", t102030},
      {"2012-W22-5T10:20:30Z", t102030},
      {"2012-06-01T10.5Z", kJune1st2012 + 10.5 / 24},
      {"2012-06-01T10:20,5Z", t102030},
      {"2012-06-01T10:20:30.25Z", t102030 + 0.25 * kSecond},
      {"2012-06-01", kJune1st2012},
      {"2012-06-01T10:20Z", t102030 - 30 * kSecond},
      {"2012-06", 0},  // fewer than 8 characters
      {"  2012-06-01  ", kJune1st2012},
  };
  for (const Case& c : cases) EXPECT_NEAR(TGPXFile::ISO8601ToDateTime(c.text), c.expected, 1e-9) << c.text;
  // Each of these must throw: month 13, 31 June, hour 24, minute 60, day 366 of a common year,
  // week 54 and an offset of 24 hours.
  for (const char* bad : {"2012-13-01T00:00:00Z", "2012-06-31", "2012-06-01T24:00:00Z", "2012-06-01T10:60Z",
                          "2011-366T00:00Z", "2012-W54-1", "2012-06-01T10:00+24:00"})
    EXPECT_THROW(TGPXFile::ISO8601ToDateTime(bad), EConvertError) << bad;
  try {
    TGPXFile::ISO8601ToDateTime("2011-366");
  } catch (const EConvertError& e) {
    // The message names the year and ordinal day that failed.
    EXPECT_EQ(XpWideToUtf8(e.Message()), "(2011, 366) is not a valid DateDay pair");
  }
}

// A point's usual time is read by a shortcut; a blank around it takes the
// general rules, which must give the same number and the same errors.
TEST(GPXTime, TheUsualFormsReadAsTheGeneralRulesReadThem) {
  // A leading blank sends the text down the general path, and the plain text must give the same
  // result or throw as well, including a lower-case t and bad fraction digits.
  for (const char* text : {"2023-03-15T00:00:00Z", "2024-02-29T23:59:59Z", "0001-01-01T00:00:00Z",
                           "2023-03-15T12:34:56.789Z", "2023-03-15T12:34:56.001Z", "9999-12-31T23:59:59.999Z",
                           "2023-03-15T12:34:56.0x0Z", "2023-03-15T12:34:5xZ", "2023-03-15t12:34:56Z"}) {
    const std::string general = std::string(" ") + text;
    double expected = 0;
    try {
      expected = TGPXFile::ISO8601ToDateTime(general);
    } catch (const EConvertError&) {
      EXPECT_THROW(TGPXFile::ISO8601ToDateTime(text), EConvertError) << text;
      continue;
    }
    EXPECT_EQ(TGPXFile::ISO8601ToDateTime(text), expected) << text;
  }
  // For invalid dates and times, such as year 0 or 29 February of a common year, both paths must
  // throw with identical messages.
  for (const char* bad : {"2023-02-29T00:00:00Z", "2023-13-01T00:00:00Z", "2023-03-15T24:00:00Z",
                          "2023-03-15T23:60:00.000Z", "0000-01-01T00:00:00Z"}) {
    std::string fast, general;
    try {
      TGPXFile::ISO8601ToDateTime(bad);
    } catch (const EConvertError& e) {
      fast = XpWideToUtf8(e.Message());
    }
    try {
      TGPXFile::ISO8601ToDateTime(std::string(" ") + bad);
    } catch (const EConvertError& e) {
      general = XpWideToUtf8(e.Message());
    }
    // fast stays empty only if no exception arrived, so this also checks that the plain form
    // throws.
    EXPECT_FALSE(fast.empty()) << bad;
    EXPECT_EQ(fast, general) << bad;
  }
}

}  // namespace
