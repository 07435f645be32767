// The quick read of plain track segments against the object model's read of
// the same bytes: for files of our own, of other programs and for every fault,
// both give the same document, log and findings.

#include <atomic>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "formats/GPXFile.h"
#include "formats/GPXFileScan.h"
#include "lib/verAziruzi/XpDOMObjModel.h"
#include "lib/verAziruzi/XpExcept.h"
#include "model/GPX.h"
#include "tests/support/GPXDump.h"
#include "tests/support/NotPlainPoints.h"
#include "tests/support/SmallStack.h"
#include "tests/support/TempFolder.h"

namespace {

// Everything a read gives, as one text.
std::string Outcome(TGPXFile& file, const TGPX& doc, const TReadResult& result) {
  std::string text = "loaded=" + std::to_string(result.Loaded) + " file.Loaded=" + std::to_string(file.Loaded) +
                     " foreign=" + result.Findings.ForeignDepth + "\n";
  for (const std::string& line : result.Lines) text += "log: " + line + "\n";
  return text + gpxdump::Dump(doc);
}

// One read, with the scan or through the object model alone.
template <class Import>
std::string Read(bool scan, Import&& import) {
  TGPX doc;
  TGPXFile file;
  file.GPXd = &doc;
  file.ScanPlainSegments = scan;
  const TReadResult result = import(file);
  return Outcome(file, doc, result);
}

std::string ReadString(const std::string& bytes, bool scan) {
  return Read(scan, [&](TGPXFile& file) { return file.ImportGPXString(bytes); });
}

std::string ReadFile(const std::string& path, bool scan) {
  return Read(scan, [&](TGPXFile& file) { return file.ImportGPXFile(path); });
}

// The runs the scan cuts when its whole outline is read.
std::size_t RunsScanned(const std::string& bytes) {
  const TMemoryBytes source(bytes);
  TGPXSegmentScan scan;
  if (!scan.Start(source)) return 0;
  const std::unique_ptr<TXpStream> outline = scan.Outline();
  char buffer[4096];
  while (outline->Read(buffer, sizeof buffer) > 0) {
  }
  return scan.RunCount();
}

const std::string kProlog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const std::string kRoot =
    "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
    "xmlns:h=\"urn:shoalwright:depth:1\" xmlns:g=\"http://www.topografix.com/GPX/1/1\" "
    "xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\">\n"
    "<metadata><link href=\"http://www.garmin.com\"><text>Garmin International</text></link>"
    "<time>2023-05-01T10:00:00Z</time></metadata>\n";

// A document whose first segment holds `segment`; a second, plain one
// follows, whose points have negative altitudes and no depth of ours.
std::string WithSegment(const std::string& segment) {
  return kProlog + kRoot + "<trk><name>Lake</name>\n<trkseg>" + segment +
         "</trkseg>\n<trkseg>\n<trkpt lat=\"1\" lon=\"2\"><ele>-3</ele></trkpt>\n</trkseg>\n</trk>\n</gpx>\n";
}

struct TCase {
  const char* name;
  std::string document;
  std::size_t scanned;  // runs of points the scan takes
};

std::vector<TCase> Cases() {
  std::string deep = "<trkpt lat=\"1\" lon=\"2\"><extensions>";
  for (int i = 0; i < 3000; ++i) deep += "<h:n>";
  for (int i = 0; i < 3000; ++i) deep += "</h:n>";
  deep += "</extensions></trkpt>";
  return {
      // Plain segments, read by the scan.
      {"OurDialect",
       WithSegment("\n\t\t<trkpt lat=\"53.3622316677059\" lon=\"12.7158843813359\">\n\t\t\t<ele>412.5</ele>\n"
                   "\t\t\t<time>2023-03-15T00:00:00Z</time>\n\t\t\t<extensions><h:depth>30.0</h:depth><h:id>1</h:id>"
                   "<h:visible>true</h:visible><h:share>false</h:share></extensions>\n\t\t</trkpt>\n"
                   "\t\t<trkpt lat=\"-53.5\" lon=\"-179.25\"><ele>0</ele><extensions><h:depth>1234.5</h:depth>"
                   "</extensions></trkpt>\n"),
       2},
      {"GarminDepth",
       WithSegment("<trkpt lat=\"47.1\" lon=\"8.2\"><ele>401.2</ele><time>2023-05-01T10:00:01.500Z</time>"
                   "<extensions><gpxtpx:TrackPointExtension><gpxtpx:wtemp>14.5</gpxtpx:wtemp>"
                   "<gpxtpx:depth>3.25</gpxtpx:depth></gpxtpx:TrackPointExtension></extensions></trkpt>"),
       2},
      {"BlanksEverywhere",
       WithSegment("<trkpt  lat = ' 1.5 '\tlon=\"-2.25\" >\r\n<ele> 12 </ele ><name>  two   words\there </name>"
                   "<desc></desc><cmt/><time>\n2020-02-29T23:59:59Z\n</time><extensions>\n  <h:depth>\n 7.5 "
                   "</h:depth>\n  <h:note> a  b </h:note><h:empty></h:empty><h:e2/>  tail  text </extensions>"
                   "</trkpt>\n<trkpt lat=\"3\" lon=\"4\"/><trkpt lat=\"5\" lon=\"6\"></trkpt>"),
       2},
      {"LetterCase",
       WithSegment("<TRKPT lat=\"1\" lon=\"2\"><ELE>5</ELE><Time>2020-01-01T00:00:00Z</Time><FIX>DGPS</FIX>"
                   "<Extensions><H:DEPTH>4</H:DEPTH></Extensions></TRKPT>"),
       2},
      {"RepeatsAndEveryField",
       WithSegment("<trkpt lat=\"1\" lon=\"2\"><ele>1</ele><ele>2</ele><extensions><h:depth>5</h:depth>"
                   "</extensions><extensions><h:other>x</h:other><foo:Depth>9</foo:Depth></extensions><sat>12</sat>"
                   "<sat>300</sat><dgpsid>99999999999</dgpsid><hdop>1.5</hdop><vdop>x</vdop><magvar>3</magvar>"
                   "<geoidheight>4</geoidheight><src>s</src><sym>Flag</sym><type>t</type><pdop>2</pdop>"
                   "<ageofdgpsdata>3</ageofdgpsdata><fix>3D</fix><name>n</name><cmt>c</cmt><desc>d</desc></trkpt>"),
       2},
      {"NegativeAltitudesOnly", WithSegment("<trkpt lat=\"1\" lon=\"2\"><ele>-1.5</ele></trkpt>"), 2},
      {"ForeignDepthAfterOurs",
       WithSegment("<trkpt lat=\"1\" lon=\"2\"><extensions><x:depth>2</x:depth></extensions></trkpt>"
                   "<trkpt lat=\"1\" lon=\"2\"><extensions><h:depth>3</h:depth></extensions></trkpt>"),
       2},
      {"FirstForeignDepthInDocumentOrder",
       WithSegment("<trkpt lat=\"1\" lon=\"2\"><extensions><x><a:depth>1</a:depth></x><b:DEPTH>2</b:DEPTH>"
                   "</extensions></trkpt><trkpt lat=\"1\" lon=\"2\"><extensions><c:depth/></extensions></trkpt>"),
       2},
      {"ExtensionAttributes",
       WithSegment("<trkpt lat=\"1\" lon=\"2\"><extensions><x:a k=\"v\" n='w' e=\"\">t</x:a><b/>"
                   "<c><d><depth u=\"m\">1</depth></d></c></extensions></trkpt>"),
       2},
      {"EmptySegment", WithSegment(""), 1},
      {"BlankSegment", WithSegment(" \n\t "), 1},
      {"TimeZonesAndFractions",
       WithSegment("<trkpt lat=\"1\" lon=\"2\"><time>2023-03-15T01:02:03.25+02:00</time></trkpt>"
                   "<trkpt lat=\"1\" lon=\"2\"><time>2023-074T01:02</time></trkpt><trkpt lat=\"1\" lon=\"2\">"
                   "<time>short</time></trkpt><trkpt lat=\"1e1\" lon=\"+2.\"><time></time></trkpt>"),
       2},
      {"SegmentOfAnotherNamespace",
       kProlog + kRoot + "<trk><trkseg xmlns=\"urn:other\"><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></gpx>", 0},
      {"TrackOfAnotherNamespace",
       kProlog + kRoot + "<trk xmlns=\"urn:other\"><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></gpx>", 1},
      {"Latin1Outline",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><gpx xmlns=\"http://www.topografix.com/GPX/1/1\">"
       "<trk><name>Z\xfcrich</name><trkseg><trkpt lat=\"1\" lon=\"2\"><name>plain</name></trkpt></trkseg></trk></gpx>",
       1},
      {"ByteOrderMarkNoDeclaration",
       "\xEF\xBB\xBF<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></gpx>", 1},
      {"SecondRootAfterScannedSegment",
       "<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></gpx><gpx/>", 1},
      {"UnclosedRootAfterScannedSegment", "<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk>", 1},

      // Segments left to the object model, which reads them or reports them.
      {"Entity", WithSegment("<trkpt lat=\"1\" lon=\"2\"><name>a &amp; b</name></trkpt>"), 1},
      {"CharacterReference", WithSegment("<trkpt lat=\"1\" lon=\"2\"><ele>&#49;</ele></trkpt>"), 1},
      {"UndefinedEntity", WithSegment("<trkpt lat=\"1\" lon=\"2\"><name>&nope;</name></trkpt>"), 1},
      {"Comment", WithSegment("<trkpt lat=\"1\" lon=\"2\"><!-- c --><ele>1</ele></trkpt>"), 1},
      {"ProcessingInstruction", WithSegment("<trkpt lat=\"1\" lon=\"2\"><?pi x?><ele>1</ele></trkpt>"), 1},
      {"CData", WithSegment("<trkpt lat=\"1\" lon=\"2\"><name><![CDATA[x<y]]></name></trkpt>"), 1},
      {"NonAscii", WithSegment("<trkpt lat=\"1\" lon=\"2\"><name>Z\xc3\xbcrich</name></trkpt>"), 1},
      {"BadUtf8", WithSegment("<trkpt lat=\"1\" lon=\"2\"><name>Z\xfcrich</name></trkpt>"), 1},
      {"Link", WithSegment("<trkpt lat=\"1\" lon=\"2\"><link href=\"h\"><text>t</text></link></trkpt>"), 1},
      {"UnknownChild", WithSegment("<trkpt lat=\"1\" lon=\"2\"><speed>3</speed><ele>1</ele></trkpt>"), 1},
      {"PrefixedGPXChild", WithSegment("<trkpt lat=\"1\" lon=\"2\"><g:ele>5</g:ele></trkpt>"), 1},
      {"NamespaceInExtensions",
       WithSegment("<trkpt lat=\"1\" lon=\"2\"><extensions><a xmlns=\"urn:x\"><depth>3</depth></a></extensions>"
                   "</trkpt>"),
       1},
      {"XmlSpaceInExtensions",
       WithSegment("<trkpt lat=\"1\" lon=\"2\"><extensions><a xml:space=\"preserve\"> x  y </a></extensions></trkpt>"),
       1},
      {"OtherPointAttribute", WithSegment("<trkpt lat=\"1\" lon=\"2\" id=\"7\"/>"), 1},
      {"RepeatedExtensionAttribute",
       WithSegment("<trkpt lat=\"1\" lon=\"2\"><extensions><a k=\"1\" K=\"2\"/></extensions></trkpt>"), 1},
      {"BadLatitude", WithSegment("<trkpt lat=\"x\" lon=\"2\"/>"), 1},
      {"LatitudeOutOfRange", WithSegment("<trkpt lat=\"90.5\" lon=\"2\"/>"), 1},
      {"MissingLongitude", WithSegment("<trkpt lat=\"1\"/>"), 1},
      {"RepeatedLatitude", WithSegment("<trkpt lat=\"1\" lat=\"1\" lon=\"2\"/>"), 1},
      {"AttributesNotApart", WithSegment("<trkpt lat=\"1\"lon=\"2\"/>"), 1},
      {"TabInValue", WithSegment("<trkpt lat=\"1\t\" lon=\"2\"/>"), 1},
      {"BadTime", WithSegment("<trkpt lat=\"1\" lon=\"2\"><time>2023-13-45T00:00:00Z</time></trkpt>"), 1},
      {"MismatchedEndTag", WithSegment("<trkpt lat=\"1\" lon=\"2\"><ele>1</ELE></trkpt>"), 0},
      {"GreaterThanInText", WithSegment("<trkpt lat=\"1\" lon=\"2\"><name>a > b</name></trkpt>"), 1},
      {"CDataEndInText", WithSegment("<trkpt lat=\"1\" lon=\"2\"><name>a ]]> b</name></trkpt>"), 1},
      {"QuoteInText", WithSegment("<trkpt lat=\"1\" lon=\"2\"><extensions><a>say \"hi\"</a></extensions></trkpt>"),
       1},
      {"TextBetweenPoints", WithSegment("hello<trkpt lat=\"1\" lon=\"2\"/>"), 2},
      // A byte the parser refuses ends the scan: the rest is the model's.
      {"ControlCharacter", WithSegment("<trkpt lat=\"1\" lon=\"2\"><name>a\x01" "b</name></trkpt>"), 0},
      {"UnclosedPoint", WithSegment("<trkpt lat=\"1\" lon=\"2\">"), 0},
      {"DeepExtensions", WithSegment(deep), 1},
      {"NamesOfTheXmlNamespaces",
       WithSegment("<trkpt lat=\"1\" lon=\"2\"><extensions><xmlns:a/><xml:b>1</xml:b><XMLc/></extensions></trkpt>"),
       1},
      {"NameWithTwoColons", WithSegment("<trkpt lat=\"1\" lon=\"2\"><extensions><a:b:c/></extensions></trkpt>"),
       1},

      {"XslTextInExtensions",
       WithSegment("<trkpt lat=\"1\" lon=\"2\"><extensions><xsl:text> a  b </xsl:text></extensions></trkpt>"), 1},
      {"OurDepthFurtherDown",
       WithSegment("<trkpt lat=\"1\" lon=\"2\"><extensions><x><h:depth>5</h:depth></x></extensions></trkpt>"), 2},
      {"OurDepthFurtherDownInCapitals",
       WithSegment("<trkpt lat=\"1\" lon=\"2\"><extensions><x><H:DEPTH>5</H:DEPTH></x></extensions></trkpt>"), 2},
      {"OurDepthInCapitals",
       WithSegment("<trkpt lat=\"1\" lon=\"2\"><extensions><H:DEPTH>5</H:DEPTH><y:Depth>3</y:Depth></extensions></trkpt>"), 2},
      {"ElementInOurDepth",
       WithSegment("<trkpt lat=\"1\" lon=\"2\"><extensions><h:depth>5<b/>6</h:depth></extensions></trkpt>"), 1},
      // A point that is not plain costs only itself: the points around it are scanned.
      {"OddPointBetweenPlainOnes",
       WithSegment("\n<trkpt lat=\"1\" lon=\"2\"/>\n<trkpt lat=\"3\" lon=\"4\"><!-- odd --></trkpt>\n"
                   "<trkpt lat=\"5\" lon=\"6\"><ele>7</ele></trkpt>\n"),
       3},
      {"OddPointWithoutAPositionBetweenPlainOnes",
       WithSegment("\n<trkpt lat=\"1\" lon=\"2\"/>\n<trkpt lat=\"x\" lon=\"4\"/>\n<trkpt lat=\"5\" lon=\"6\"/>\n"), 3},
      {"OddTimeBetweenPlainOnes",
       WithSegment("<trkpt lat=\"1\" lon=\"2\"/><trkpt lat=\"3\" lon=\"4\"><time>2023-02-30T00:00:00Z</time></trkpt>"
                   "<trkpt lat=\"5\" lon=\"6\"/>"),
       3},
      {"SegmentExtensionsAfterThePoints",
       WithSegment("<trkpt lat=\"1\" lon=\"2\"/><extensions><x:a>1</x:a></extensions>"), 2},
      {"SegmentOfCapitals",
       kProlog + kRoot + "<trk><TRKSEG>\n<trkpt lat=\"1\" lon=\"2\"/>\n</TRKSEG><trkseg><trkpt lat=\"1\" lon=\"2\"/>"
                         "</trkseg></trk></gpx>",
       2},
      // Faults after a run stand where they stand in the file: on its lines,
      // after its line ends of any kind, on the line where it ends, on one line.
      {"FaultAfterARun", WithSegment("\n<trkpt lat=\"1\" lon=\"2\">\n</trkpt>\n") + "<trk><trkseg></trksag></trk>", 2},
      {"FaultAfterLineEndsOfEveryKind",
       WithSegment("\r\n<trkpt lat=\"1\" lon=\"2\">\r</trkpt>\r\r\n\n<trkpt lat=\"1\" lon=\"2\"/>  ") + "  &bad;", 2},
      {"FaultOnTheLineARunEnds", WithSegment("\n<trkpt lat=\"1\" lon=\"2\"/>  <trkpt lat=\"1\" lon=\"2\"/>") + "<a b>", 2},
      {"FaultOnOneLine",
       "<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\"/><trkpt lat=\"3\" lon=\"4\"/></trkseg></trk><x></y></gpx>", 1},
      {"BadByteAfterARun", WithSegment("<trkpt lat=\"1\" lon=\"2\"/>") + std::string("\x01", 1), 2},
      {"BadUtf8AfterARun", WithSegment("<trkpt lat=\"1\" lon=\"2\"/>") + "<n>\xff</n>", 2},

      // Documents the scan does not take at all.
      {"DocumentType",
       kProlog + "<!DOCTYPE gpx [<!ENTITY e \"5\"><!ATTLIST trkseg xml:space CDATA \"preserve\">]>" + kRoot +
           "<trk><trkseg><trkpt lat=\"1\" lon=\"2\"><ele>&e;</ele><name> a  b </name></trkpt></trkseg></trk></gpx>",
       0},
      {"PreservedSpace",
       kProlog + kRoot + "<trk xml:space=\"preserve\"><trkseg><trkpt lat=\"1\" lon=\"2\"><name> a  b </name></trkpt>"
                         "</trkseg></trk></gpx>",
       0},
      {"SegmentBelowAName",
       kProlog + kRoot + "<trk><name>x<trkseg><trkpt lat=\"1\" lon=\"2\"><name>y</name></trkpt></trkseg></name>"
                         "</trk></gpx>",
       0},
      {"SegmentInsideACommentThatEndsLate",
       kProlog + kRoot + "<trk><!--><trkseg><trkpt lat=\"1\" lon=\"2\"><name>a--b</name></trkpt></trkseg>-->"
                         "<trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></gpx>",
       1},
      {"MarkerInTheFile",
       kProlog + kRoot + "<trk><trkseg><?scanned-run 0?><trkpt lat=\"1\" lon=\"2\"><!-- --></trkpt></trkseg>"
                         "<trkseg><trkpt lat=\"3\" lon=\"4\"/></trkseg></trk></gpx>",
       0},
      // The parser reads the declaration's values as quoted literals, past a
      // "?>" and the runs after it, and quotes them in its report.
      {"DeclarationValueOverARun",
       "<?xml version='1.0?>\n<gpx><trk><trkseg>\n<trkpt lat=\"1\" lon=\"2\"/>\n</trkseg></trk>'?>\n</gpx>\n", 0},
      {"BlanksAndADeclarationValueOverARun",
       " \n<?xml version=\"1.0\" encoding=\"UTF-8?>\n<gpx><trk><trkseg>\n<trkpt lat=\"1\" lon=\"2\"/>\n</trkseg>"
       "</trk>\"?>\n</gpx>\n",
       0},
      // A declaration longer than the scan's first read.
      {"LongDeclarationAndAValueOverARun",
       "<?xml version=\"1.0\"" + std::string(20000, ' ') + "encoding=\"UTF-8?>\n<gpx><trk><trkseg>\n"
       "<trkpt lat=\"1\" lon=\"2\"/>\n</trkseg></trk>\"?>\n</gpx>\n",
       0},
      {"LongDeclarationOfUtf16",
       "<?xml version=\"1.0\"" + std::string(20000, ' ') + "encoding=\"UTF-16\"?><gpx><trk><trkseg>"
       "<trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></gpx>",
       0},
      {"LongPlainDeclaration",
       "<?xml version=\"1.0\"" + std::string(20000, ' ') + "encoding=\"UTF-8\"?><gpx><trk><trkseg>"
       "<trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></gpx>",
       1},
      {"Utf16Declared",
       "<?xml version=\"1.0\" encoding=\"UTF-16\"?><gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></gpx>",
       0},
      {"PrefixedRoot",
       "<g:gpx xmlns:g=\"http://www.topografix.com/GPX/1/1\"><g:trk><g:trkseg><g:trkpt lat=\"1\" lon=\"2\"/>"
       "</g:trkseg></g:trk></g:gpx>",
       0},
      {"NotXml", "this is no file of points", 0},
      {"NulAfterTheSegmentStart", "<gpx><trk><trkseg>" + std::string(3, '\0') + "</trkseg></trk></gpx>", 0},
      {"KmlRoot", "<kml><trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></kml>", 0},
      {"Empty", "", 0},
  };
}

class GPXScan : public ::testing::TestWithParam<TCase> {
protected:
  TTempFolder folder{"gpxscan"};
};

TEST_P(GPXScan, ReadsAsTheObjectModelReads) {
  const TCase& c = GetParam();
  EXPECT_EQ(RunsScanned(c.document), c.scanned);
  const std::string path = folder.Path("t.gpx");
  std::ofstream(path, std::ios::binary) << c.document;
  RunOnSmallStack([&] {
    const std::string whole = ReadString(c.document, false);
    EXPECT_EQ(ReadString(c.document, true), whole);
    EXPECT_EQ(ReadFile(path, true), ReadFile(path, false));
  });
}

INSTANTIATE_TEST_SUITE_P(Files, GPXScan, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TCase>& info) { return std::string(info.param.name); });

TEST(GPXScanOutcome, PlainSegmentsGiveTheirPointsAndFindings) {
  // The comparison above holds only if the reads themselves are right: one
  // plain file, read through the scan, checked by hand.
  const std::string document = Cases()[1].document;  // GarminDepth
  TGPX doc;
  TGPXFile file;
  file.GPXd = &doc;
  const TReadResult result = file.ImportGPXString(document);
  ASSERT_TRUE(result.Loaded);
  EXPECT_EQ(result.Findings.ForeignDepth, "gpxtpx:depth");
  ASSERT_EQ(doc.trk.Count(), 1);
  const TGPXtrk& track = *doc.trk.GetTrack(0);
  EXPECT_EQ(track.name, "Lake");
  ASSERT_EQ(track.Count(), 2);
  const TGPXwpt& point = *track.GetTrkSeg(0)->GetTrkPoint(0);
  EXPECT_EQ(point.Latitude, 47.1);
  EXPECT_EQ(point.Longitude, 8.2);
  EXPECT_EQ(point.Altitude, 401.2);
  EXPECT_NEAR(point.DateTime, TGPXFile::ISO8601ToDateTime("2023-05-01T10:00:01.500Z"), 0);
  EXPECT_EQ(point.extensions,
            "<gpxtpx:TrackPointExtension><gpxtpx:wtemp>14.5</gpxtpx:wtemp><gpxtpx:depth>3.25</gpxtpx:depth>"
            "</gpxtpx:TrackPointExtension>");
  EXPECT_EQ(track.GetTrkSeg(1)->GetTrkPoint(0)->Altitude, -3);
  EXPECT_EQ(result.Lines.back(), "1 tracks (2 points in 2 track segments)");
}

TEST(GPXScanOutcome, NormalisesTextsAsTheParserDoes) {
  TGPX doc;
  TGPXFile file;
  file.GPXd = &doc;
  ASSERT_TRUE(file.ImportGPXString(Cases()[2].document).Loaded);  // BlanksEverywhere
  const TGPXwpt& point = *doc.trk.GetTrack(0)->GetTrkSeg(0)->GetTrkPoint(0);
  EXPECT_EQ(point.name, "two words here");
  EXPECT_EQ(point.HBdepth, 7.5);
  EXPECT_EQ(point.extensions, "<h:depth>7.5</h:depth><h:note>a b</h:note><h:empty/><h:e2/>tail text");
}

// A survey big enough for the runs to be read a piece at a time on several
// threads, each piece guessed to start at a point.
std::string BigSurvey(const std::string& oddPoint, const std::string& tail) {
  std::string segment;
  for (int i = 0; i < 3000; ++i)
    segment += "\t\t<trkpt lat=\"53.3622316677059\" lon=\"12.7158843813359\">\n\t\t\t<ele>412.5</ele>\n\t\t\t"
               "<time>2023-03-15T00:00:00Z</time>\n\t\t\t<extensions><h:depth>" +
               std::to_string(i % 997) + ".0</h:depth><h:id>1</h:id><h:visible>true</h:visible></extensions>\n"
               "\t\t</trkpt>\n";
  std::string text = kProlog + kRoot + "<trk><name>Big</name>\n";
  for (int s = 0; s < 20; ++s) {
    text += "\t<trkseg>\n";
    const std::size_t middle = segment.find("\t\t<trkpt", segment.size() / 2);
    if (s == 7) text += segment.substr(0, middle) + oddPoint + segment.substr(middle);
    else text += segment;
    text += "\t</trkseg>\n";
  }
  return text + "</trk>\n" + tail + "</gpx>\n";
}

struct TBig {
  const char* name;
  std::string oddPoint, tail;
  const char* counts;  // the last log line
};

const std::string kOddPoint = "<trkpt lat=\"1\" lon=\"2\"><!-- a note --></trkpt>\n";

bool LoadOutline(TGPXSegmentScan& scan);

// Each file a test of its own: under the sanitizers the object model's read of
// one takes long, and the files are read side by side.
class GPXScanBig : public ::testing::TestWithParam<TBig> {};

TEST_P(GPXScanBig, ReadsTheSameOnEveryThread) {
  const TBig& big = GetParam();
  const std::string document = BigSurvey(big.oddPoint, big.tail);
  ASSERT_GT(document.size(), 12u << 20);  // four threads
  TTempFolder folder{"gpxscan"};
  const std::string path = folder.Path("big.gpx");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << document;
  EXPECT_GT(RunsScanned(document), 19u);
  const std::string scanned = ReadFile(path, true);
  EXPECT_EQ(scanned, ReadFile(path, false));
  EXPECT_EQ(ReadString(document, true), ReadString(document, false));
  const std::string counts = std::string("log: ") + big.counts + "\n";
  EXPECT_NE(scanned.find(counts), std::string::npos) << scanned.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(
    Files, GPXScanBig,
    ::testing::Values(TBig{"Plain", "", "", "1 tracks (60000 points in 20 track segments)"},
                      TBig{"AnOddPoint", kOddPoint, "", "1 tracks (60001 points in 20 track segments)"},
                      TBig{"AnOddSegmentAtTheEnd", "", "<trk><trkseg>" + kOddPoint + "</trkseg></trk>\n",
                           "2 tracks (60001 points in 21 track segments)"},
                      TBig{"ABrokenSegmentAtTheEnd", "",
                           "<trk><trkseg><trkpt lat=\"1\" lon=\"2\"></trkpx></trkseg></trk>\n", "File not loaded"}),
    [](const ::testing::TestParamInfo<TBig>& info) { return std::string(info.param.name); });

// The threads' guesses find points in any letter case, as the reader takes
// them: in a survey written <TRKPT> every guess is kept, as in one written
// <trkpt>.
TEST(GPXScanOutcome, GuessesFindPointsInAnyLetterCase) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "no threads to guess";
  std::string capitals = BigSurvey("", "");
  for (std::size_t at = capitals.find("trkpt"); at != std::string::npos; at = capitals.find("trkpt", at))
    capitals.replace(at, 5, "TRKPT");
  for (const std::string& document : {BigSurvey("", ""), capitals}) {
    SCOPED_TRACE(document == capitals ? "<TRKPT>" : "<trkpt>");
    const TMemoryBytes source(document);
    TGPXSegmentScan scan;
    ASSERT_TRUE(scan.Start(source));
    EXPECT_TRUE(LoadOutline(scan));
    EXPECT_GE(scan.RunCount(), 20u);
    EXPECT_GT(scan.Guesses().kept, 4u);
    EXPECT_EQ(scan.Guesses().dropped, 0u);
  }
  EXPECT_EQ(ReadString(capitals, true), ReadString(capitals, false));
}

// A survey of segments of every length, of points of every shape and size,
// among them now and then one the scan leaves to the object model, big enough
// for four threads: the guesses ahead start in every part of a point, and
// runs end under the threads' hands. Every point's position is its own.
struct TStressSurvey {
  std::string document;
  std::vector<std::vector<std::pair<double, double>>> segments;  // latitude, longitude
};

TStressSurvey StressSurvey(std::uint32_t seed) {
  std::mt19937 random(seed);
  TStressSurvey survey;
  std::string& text = survey.document;
  text = kProlog + kRoot + "<trk><name>Stress</name>\n";
  std::uint64_t index = 0;
  const auto degrees = [](std::uint64_t micro) {
    const std::string digits = std::to_string(1000000 + micro % 1000000);
    return std::to_string(micro / 1000000) + "." + digits.substr(1);
  };
  const auto value = [](const std::string& number) {
    double v = 0;
    std::from_chars(number.data(), number.data() + number.size(), v);
    return v;
  };
  while (text.size() < (13u << 20)) {
    text += "<trkseg>";
    auto& points = survey.segments.emplace_back();
    const std::uint32_t count = random() % 3 == 0 ? 1 + random() % 20 : 1 + random() % 8000;
    for (std::uint32_t p = 0; p < count; ++p, ++index) {
      const std::string lat = degrees(index * 7 % 80000000), lon = "-" + degrees(index * 13 % 170000000);
      points.emplace_back(value(lat), value(lon));
      const std::string start = "<trkpt lat=\"" + lat + "\" lon=\"" + lon + "\"";
      if (random() % 3000 == 0) {
        text += start + "><!-- not plain --></trkpt>\n";
        continue;
      }
      switch (random() % 3) {
        case 0:
          text += start + "/>";
          break;
        case 1:
          text += "\n\t" + start + ">\n\t\t<ele>" + std::to_string(random() % 500) + "</ele>\n\t\t<extensions><h:depth>" +
                  std::to_string(random() % 9000) + ".5</h:depth></extensions>\n\t</trkpt>";
          break;
        default:
          text += start + "><time>2023-03-15T00:00:00Z</time><name>" + std::string(random() % 300, 'n') +
                  "</name></trkpt>\n";
      }
    }
    text += "</trkseg>\n";
  }
  text += "</trk>\n</gpx>\n";
  return survey;
}

// Reads of such surveys, from a file and from memory: every point comes out
// where it was written, whatever the threads did meanwhile.
class GPXScanStress : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(GPXScanStress, EveryPointComesOutWhereItWasWritten) {
  const TStressSurvey survey = StressSurvey(GetParam());
  TTempFolder folder{"gpxscan"};
  const std::string path = folder.Path("stress.gpx");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << survey.document;
  for (const bool fromFile : {true, false}) {
    SCOPED_TRACE(fromFile ? "from a file" : "from memory");
    TGPX doc;
    TGPXFile file;
    file.GPXd = &doc;
    const TReadResult result = fromFile ? file.ImportGPXFile(path) : file.ImportGPXString(survey.document);
    ASSERT_TRUE(result.Loaded);
    ASSERT_EQ(doc.trk.Count(), 1);
    const TGPXtrk& track = *doc.trk.GetTrack(0);
    ASSERT_EQ(track.Count(), static_cast<int>(survey.segments.size()));
    for (int s = 0; s < track.Count(); ++s) {
      const TGPXtrkseg& segment = *track.GetTrkSeg(s);
      const auto& expected = survey.segments[static_cast<std::size_t>(s)];
      ASSERT_EQ(segment.Count(), static_cast<int>(expected.size())) << "segment " << s;
      for (int p = 0; p < segment.Count(); ++p) {
        const TGPXwpt& point = *segment.GetTrkPoint(p);
        const auto& [lat, lon] = expected[static_cast<std::size_t>(p)];
        ASSERT_TRUE(point.Latitude == lat && point.Longitude == lon) << "segment " << s << ", point " << p;
      }
    }
  }
  std::size_t longSegments = 0;
  for (const auto& segment : survey.segments) longSegments += segment.size() > 100;
  EXPECT_GE(RunsScanned(survey.document), longSegments);  // the scan read them, not the object model
}

INSTANTIATE_TEST_SUITE_P(Seeds, GPXScanStress, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

// Bytes that count what the scan reads of them; the jobs read on several
// threads at once.
class TCountedBytes : public TByteSource {
public:
  // The document, followed by `zeros` zero bytes, as a sparse file reads.
  explicit TCountedBytes(std::string document, std::uint64_t zeros = 0)
      : fDocument(std::move(document)), fSize(fDocument.size() + zeros) {}
  std::uint64_t Size() const override { return fSize; }
  std::size_t Read(std::uint64_t offset, char* to, std::size_t size) const override {
    if (offset >= fSize) return 0;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, fSize - offset));
    for (std::size_t i = 0; i < n; ++i)
      to[i] = offset + i < fDocument.size() ? fDocument[static_cast<std::size_t>(offset + i)] : '\0';
    fRead += n;
    return n;
  }
  std::uint64_t BytesRead() const { return fRead; }

private:
  const std::string fDocument;
  const std::uint64_t fSize;
  mutable std::atomic<std::uint64_t> fRead{0};
};

// Whether the object model loads the outline.
bool LoadOutline(TGPXSegmentScan& scan);

// Bytes that count the reads of them that end between the CR and the LF of
// a line end.
class TSplitLineEnds : public TByteSource {
public:
  explicit TSplitLineEnds(std::string document) : fDocument(std::move(document)) {}
  std::uint64_t Size() const override { return fDocument.size(); }
  std::size_t Read(std::uint64_t offset, char* to, std::size_t size) const override {
    const TMemoryBytes bytes(fDocument);
    const std::size_t got = bytes.Read(offset, to, size);
    const std::uint64_t end = offset + got;
    if (end > 0 && end < fDocument.size() && fDocument[end - 1] == '\r' && fDocument[end] == '\n') ++fSplits;
    return got;
  }
  int Splits() const { return fSplits; }

private:
  const std::string fDocument;
  mutable std::atomic<int> fSplits{0};
};

// A CR LF split between two of the scan's reads is one line end: a fault
// after the run stands where the object model puts it. Between the points
// stand blank lines, enough for a read to end among them, and the points'
// lengths move the ends of the reads over every byte of them.
TEST(GPXScanOutcome, ACRLFSplitBetweenReadsIsOneLineEnd) {
  int splits = 0;
  std::string blankLines;
  for (int i = 0; i < 40; ++i) blankLines += "\r\n";
  for (std::size_t nameLength = 0; nameLength < 60; ++nameLength) {
    const std::string point = "<trkpt lat=\"1\" lon=\"2\"><name>" + std::string(nameLength, 'n') + "</name></trkpt>";
    std::string points;
    std::size_t lines = 0;
    for (; points.size() < (100u << 10); lines += blankLines.size() / 2) points += point + blankLines;
    const std::string document =
        kProlog + kRoot + "<trk><trkseg>\r\n" + points + "</trkseg></trk>\r\n<x></y></gpx>\r\n";
    const TSplitLineEnds source(document);
    TGPXSegmentScan scan;
    ASSERT_TRUE(scan.Start(source));
    EXPECT_FALSE(LoadOutline(scan));
    if (source.Splits() == 0) continue;
    splits += source.Splits();
    SCOPED_TRACE("points of " + std::to_string(point.size()) + " bytes");
    const std::string scanned = ReadString(document, true);
    EXPECT_EQ(scanned, ReadString(document, false));
    EXPECT_NE(scanned.find("Line: " + std::to_string(6 + lines) + " Col: 7"), std::string::npos) << scanned;
  }
  EXPECT_GE(splits, 20);  // the test reached the fault
}

// Whether the object model loads the outline.
bool LoadOutline(TGPXSegmentScan& scan) {
  TXpObjModel model;
  model.SetIgnoreCase(true);
  const std::unique_ptr<TXpStream> outline = scan.Outline();
  return model.LoadStream(*outline);
}

// The scan reads only as far as the object model reads the outline: a fault
// before the first run, which only the parser knows for one, costs no more
// than the lexer's first window, on several lines or on one, for the model
// reads ahead no further than a run's start; and a file that turns to zeros
// after its start costs a few KiB whatever its size. A read then costs what
// the model's own costs.
TEST(GPXScanOutcome, TheScanStopsWhereTheModelStops) {
  const std::string plain = BigSurvey("", "");
  const std::string name = "<name>Big</name>";
  const std::size_t at = plain.find(name);
  struct TEarly {
    const char* fault;
    std::string document;
  };
  const auto withName = [&](const std::string& other) {
    return plain.substr(0, at) + other + plain.substr(at + name.size());
  };
  const TEarly early[] = {
      {"an undefined entity", withName("<name>a &nope; b</name>")},
      {"an attribute without a value", withName("<name lang>Big</name>")},
      {"a repeated attribute", withName("<name a=\"1\" a=\"2\">Big</name>")},
      {"a byte that does not decode", withName("<name>\xff</name>")},
  };
  constexpr std::uint64_t kFewBytes = 64 << 10;  // the lexer's first window and the first job
  const auto oneLine = [](std::string text) {
    std::erase_if(text, [](char c) { return c == '\n' || c == '\t'; });
    return text;
  };
  for (const TEarly& e : early) {
    for (const std::string& document : {e.document, oneLine(e.document)}) {
      SCOPED_TRACE(std::string(e.fault) + (document.size() < e.document.size() ? ", on one line" : ""));
      const TCountedBytes source(document);
      TGPXSegmentScan scan;
      ASSERT_TRUE(scan.Start(source));
      EXPECT_FALSE(LoadOutline(scan));
      EXPECT_LT(source.BytesRead(), kFewBytes);
      EXPECT_EQ(ReadString(document, true), ReadString(document, false));
    }
  }
  // A gigabyte of zeros after the segment's start tag.
  const TCountedBytes sparse("<gpx><trk><trkseg>", std::uint64_t{1} << 30);
  TGPXSegmentScan scan;
  ASSERT_TRUE(scan.Start(sparse));
  EXPECT_FALSE(LoadOutline(scan));
  EXPECT_LT(sparse.BytesRead(), kFewBytes);
  // The counts hold: the same survey without the fault is read whole.
  const TCountedBytes whole(plain);
  ASSERT_TRUE(scan.Start(whole));
  EXPECT_TRUE(LoadOutline(scan));
  EXPECT_GE(scan.RunCount(), 20u);
  EXPECT_GE(whole.BytesRead(), plain.size());
}

// A survey on one line, broken after its runs: their texts moved the columns
// after them, by as much as the scan knows, so it places the fault where the
// object model reads it in the document, from a file and from memory.
TEST(GPXScanOutcome, AFaultAfterRunsOnOneLineStandsWhereItStands) {
  std::string document = BigSurvey("", "<trk><trkseg><trkpt lat=\"1\" lon=\"2\"></trkpx></trkseg></trk>\n");
  std::erase_if(document, [](char c) { return c == '\n' || c == '\t'; });
  const TMemoryBytes source(document);
  TGPXSegmentScan scan;
  ASSERT_TRUE(scan.Start(source));
  TXpObjModel model;
  model.SetIgnoreCase(true);
  model.RaiseErrors = true;
  const std::unique_ptr<TXpStream> outline = scan.Outline();
  int line = 0, column = 0;
  try {
    model.LoadStream(*outline);
  } catch (const EXpParserError& error) {
    line = error.Line();
    column = error.LinePos();
  }
  EXPECT_EQ(line, 1);
  EXPECT_GE(scan.RunCount(), 20u);
  EXPECT_FALSE(scan.PositionsKept());
  EXPECT_TRUE(scan.PlaceInDocument(line, column));
  EXPECT_GT(column, static_cast<int>(document.size()) - 100);  // near the end
  const std::string scanned = ReadString(document, true);
  EXPECT_EQ(scanned, ReadString(document, false));
  EXPECT_NE(scanned.find("Line: 1 Col: " + std::to_string(column) + " "), std::string::npos) << scanned.substr(0, 300);
  TTempFolder folder{"gpxscan"};
  const std::string path = folder.Path("one-line.gpx");
  std::ofstream(path, std::ios::binary) << document;
  EXPECT_EQ(ReadFile(path, true), ReadFile(path, false));
}

// Where the object model meets a fault in a document read whole: its line and
// column, and whether the character filter raised it (a byte that does not
// decode, a character XML does not allow) rather than the parser.
struct TFaultAt {
  int line = 0, column = 0;
  bool decoding = false;
};
TFaultAt FaultIn(TXpObjModel& model, TXpStream& stream) {
  model.SetIgnoreCase(true);
  model.RaiseErrors = true;
  TFaultAt at;
  try {
    model.LoadStream(stream);
  } catch (const EXpFilterError& error) {
    at = {error.Line(), error.LinePos(), dynamic_cast<const EXpParserError*>(&error) == nullptr};
  }
  return at;
}

// A byte that does not decode after runs, or a character XML does not allow,
// is raised by the character filter where reading reaches it, whatever the
// bytes before it: the scan places it where the model reads it in the
// document, so the model's one read of the outline is the read.
TEST(GPXScanOutcome, AByteThatDoesNotDecodeAfterRunsStandsWhereItStands) {
  std::string points;
  for (int i = 0; i < 200; ++i) points += "<trkpt lat=\"1." + std::to_string(i) + "\" lon=\"2\"><ele>3</ele></trkpt>\n";
  const std::string faults[] = {"\xff", "\x80", "\xc3<", "\x01", "\xef\xbf\xbe"};
  for (const std::string& fault : faults) {
    const std::string multiLine = "<gpx><trk><trkseg>\n" + points + "</trkseg><trkseg>\n" + points +
                                  "</trkseg></trk><trk><trkseg>\n<trkpt lat=\"1\" lon=\"2\"><name>a" + fault +
                                  "</name></trkpt></trkseg></trk></gpx>\n";
    std::string oneLine = multiLine;
    std::erase_if(oneLine, [](char c) { return c == '\n' || c == '\t'; });
    for (const std::string* document : std::vector<const std::string*>{&multiLine, &oneLine}) {
      SCOPED_TRACE(testing::PrintToString(fault) + (document == &oneLine ? ", on one line" : ""));
      TXpMemoryStream bytes;
      bytes.Write(document->data(), static_cast<std::int64_t>(document->size()));
      bytes.SetPosition(0);
      TXpObjModel whole;
      const TFaultAt expected = FaultIn(whole, bytes);
      ASSERT_TRUE(expected.decoding);

      const TMemoryBytes source(*document);
      TGPXSegmentScan scan;
      ASSERT_TRUE(scan.Start(source));
      TXpObjModel model;
      const std::unique_ptr<TXpStream> outline = scan.Outline();
      TFaultAt got = FaultIn(model, *outline);
      EXPECT_GE(scan.RunCount(), 2u);
      EXPECT_TRUE(got.decoding);
      EXPECT_EQ(scan.PositionsKept(), document == &multiLine);
      ASSERT_TRUE(scan.PlaceInDocument(got.line, got.column));
      EXPECT_EQ(got.line, expected.line);
      EXPECT_EQ(got.column, expected.column);
      EXPECT_EQ(ReadString(*document, true), ReadString(*document, false));
    }
  }
}

// Track segments that are not plain for a MiB tell that the file was written
// so: the scan leaves the rest of it to the object model unlexed, and costs
// no more than its first MiB. After longer runs, it follows them as far.
TEST(GPXScanOutcome, SegmentsThatAreNotPlainEndTheScanSoon) {
  const std::string plainTrack = "<trk><trkseg>\n<trkpt lat=\"1\" lon=\"2\"><ele>3</ele></trkpt>\n</trkseg></trk>\n";
  std::string late = gpxtext::WithEveryPointNotPlain(BigSurvey("", ""));
  late.insert(late.rfind("</gpx>"), plainTrack);
  const TCountedBytes source(late);
  TGPXSegmentScan scan;
  ASSERT_TRUE(scan.Start(source));
  EXPECT_TRUE(LoadOutline(scan));
  EXPECT_EQ(scan.RunCount(), 0u);
  EXPECT_LT(source.BytesRead(), late.size() + (2 << 20));  // the outline, and the lexer's first MiB
  EXPECT_EQ(ReadString(late, true), ReadString(late, false));
  // Less than a MiB of them before it, a plain segment is still scanned.
  std::string points;
  while (points.size() < 900000) points += "<trkpt lat=\"1\" lon=\"2\"><speed>1</speed><ele>3</ele></trkpt>\n";
  const std::string soon = kProlog + kRoot + "<trk><trkseg>\n" + points + "</trkseg></trk>\n" + plainTrack + "</gpx>\n";
  EXPECT_EQ(RunsScanned(soon), 1u);
  const std::string survey = BigSurvey("", "");
  const std::string afterRuns = survey.substr(0, survey.rfind("</gpx>")) + "<trk><trkseg>\n" + points + points +
                                "</trkseg></trk>\n" + plainTrack + "</gpx>\n";
  EXPECT_EQ(RunsScanned(afterRuns), RunsScanned(survey) + 1);
  // Waypoints are no segments: however many stand before it, it is scanned.
  std::string waypoints;
  while (waypoints.size() < (2 << 20)) waypoints += "<wpt lat=\"1\" lon=\"2\"><name>w</name></wpt>\n";
  EXPECT_EQ(RunsScanned(kProlog + kRoot + waypoints + plainTrack + "</gpx>\n"), 1u);
}

// A file that starts like a survey and holds nothing but zeros after it, as
// a file the system cut short or never wrote, is refused at once, where the
// object model refuses it.
TEST(GPXScanOutcome, ASparseFileIsRefusedWhereTheModelRefusesIt) {
  TTempFolder folder{"gpxscan"};
  const std::string path = folder.Path("sparse.gpx");
  std::ofstream(path, std::ios::binary) << "<gpx><trk><trkseg>";
  std::filesystem::resize_file(path, std::uintmax_t{1} << 30);  // no disk is used
  const std::string scanned = ReadFile(path, true);
  EXPECT_EQ(scanned, ReadFile(path, false));
  EXPECT_NE(scanned.find("Line: 1 Col: 19"), std::string::npos) << scanned;
  EXPECT_NE(scanned.find("log: File not loaded"), std::string::npos) << scanned;
}

// Every small fault in a plain file: the scan must leave each one to the
// object model, or read it as the model does.
TEST(GPXScanMutations, EveryMutantReadsAsTheObjectModelReads) {
  const std::string original = Cases()[2].document + "";  // BlanksEverywhere: many kinds of markup
  const std::string pieces[] = {"<", ">", "/", "=", "\"", "'", "&", ":", "!", "-", "]", "?", " ", "\t", "\n", "\r",
                                "x", "0", "\x80", "\x01", "<!--", "-->", "<![CDATA[", "&amp;", "</trkpt>",
                                "<trkpt lat=\"1\" lon=\"2\">", "xmlns=\"u\"", "<h:depth>", "<extensions>"};
  std::mt19937 random(20261211);
  int scanned = 0;
  for (int i = 0; i < 1500; ++i) {
    std::string mutant = original;
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = random() % mutant.size();
      switch (random() % 3) {
        case 0:
          mutant.erase(at, 1 + random() % 4);
          break;
        case 1:
          mutant.insert(at, pieces[random() % std::size(pieces)]);
          break;
        default:
          mutant[at] = pieces[random() % std::size(pieces)][0];
      }
    }
    if (RunsScanned(mutant) > 0) ++scanned;
    ASSERT_EQ(ReadString(mutant, true), ReadString(mutant, false)) << "mutant " << i << ":\n" << mutant;
  }
  // The mutants must also reach the scan, or the comparison proves nothing.
  EXPECT_GT(scanned, 300);
}

// Small faults after runs on one line, too long to be padded: the scan places
// each where the object model reads it in the document, or leaves it to the
// model.
TEST(GPXScanMutations, FaultsAfterLongRunsOnOneLineReadAsTheObjectModelReads) {
  std::string points;
  for (int i = 0; i < 100; ++i)
    points += "<trkpt lat=\"1." + std::to_string(i) + "\" lon=\"2\"><ele>3</ele><name>n</name></trkpt>";
  const std::string original = "<gpx><trk><name>a\tb</name><trkseg>" + points + "</trkseg><trkseg> " + points +
                               "</trkseg></trk><trk><name>tail</name><trkseg>" + points + "</trkseg></trk></gpx>";
  {
    const TMemoryBytes source(original);
    TGPXSegmentScan scan;
    ASSERT_TRUE(scan.Start(source));
    EXPECT_TRUE(LoadOutline(scan));
    EXPECT_FALSE(scan.PositionsKept());  // the runs moved the columns after them
  }
  const std::string pieces[] = {"<", ">", "/", "&", "\r", "\n", "\t", "\xc3\xa9", "\xff", "<x>", "</x>", "</trkseg>"};
  std::mt19937 random(20261212);
  int scanned = 0;
  for (int i = 0; i < 400; ++i) {
    std::string mutant = original;
    const std::size_t at = original.size() / 3 + random() % (original.size() * 2 / 3);
    if (random() % 2)
      mutant.insert(at, pieces[random() % std::size(pieces)]);
    else
      mutant.erase(at, 1 + random() % 3);
    if (RunsScanned(mutant) > 0) ++scanned;
    ASSERT_EQ(ReadString(mutant, true), ReadString(mutant, false)) << "mutant " << i << ":\n" << mutant;
  }
  EXPECT_GT(scanned, 300);
}

}  // namespace
