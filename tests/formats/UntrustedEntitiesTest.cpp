// Files added by the user may come from anyone: an external entity they
// declare is read only from the file's own folder and below, so that a GPX or
// KML file cannot copy another file of the user's (a password list, a key)
// into the project, which may be saved or sent on.

#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "formats/GPXFile.h"
#include "formats/KMLFile.h"
#include "model/GPX.h"
#include "tests/support/TempFolder.h"

using ::testing::HasSubstr;

namespace {

std::string Joined(const TReadResult& result) {
  std::string text;
  for (const std::string& line : result.Lines) text += line + "\n";
  return text;
}

std::string GpxNaming(const std::string& entity) {
  return "<?xml version=\"1.0\"?><!DOCTYPE gpx [<!ENTITY x SYSTEM \"" + entity +
         "\">]><gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
         "<trk><name>&x;</name><trkseg><trkpt lat=\"47.5\" lon=\"9.25\"/></trkseg></trk></gpx>";
}

std::string KmlNaming(const std::string& entity) {
  return "<?xml version=\"1.0\"?><!DOCTYPE kml [<!ENTITY x SYSTEM \"" + entity +
         "\">]><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Placemark><name>&x;</name>"
         "<LineString><coordinates>9.25,47.5 9.26,47.51</coordinates></LineString></Placemark></kml>";
}

class UntrustedEntities : public ::testing::Test {
protected:
  std::string Put(const std::string& name, const std::string& bytes) {
    const std::string path = folder.Path(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  TReadResult ReadGpx(const std::string& path) {
    TGPXFile file;
    file.GPXd = &doc;
    return file.ImportGPXFile(path);
  }
  TReadResult ReadKml(const std::string& path) {
    TKMLFile file;
    file.GPXd = &doc;
    return file.ImportKML(path);
  }

  TTempFolder folder{"untrusted"};
  TGPX doc;
};

TEST_F(UntrustedEntities, AGpxNamingASystemFileIsRefusedAndAddsNothing) {
  ASSERT_TRUE(std::filesystem::is_regular_file("/etc/passwd"));
  const TReadResult result = ReadGpx(Put("lake/track.gpx", GpxNaming("/etc/passwd")));
  EXPECT_FALSE(result.Loaded);
  EXPECT_THAT(Joined(result), HasSubstr("Reading outside the document's folder is off: /etc/passwd"));
  EXPECT_THAT(Joined(result), HasSubstr("File not loaded"));
  EXPECT_EQ(doc.trk.Count(), 0);
}

TEST_F(UntrustedEntities, AKmlClimbingOutOfItsFolderIsRefused) {
  Put("private.txt", "not for the project");
  const TReadResult result = ReadKml(Put("lake/shore.kml", KmlNaming("../private.txt")));
  EXPECT_FALSE(result.Loaded);
  EXPECT_THAT(Joined(result), HasSubstr("Reading outside the document's folder is off: "));
  EXPECT_THAT(Joined(result), HasSubstr("private.txt"));
  EXPECT_EQ(doc.trk.Count(), 0);
}

// What lies in the file's folder or below it is the file's own and is read.
TEST_F(UntrustedEntities, EntitiesInTheFilesFolderAreRead) {
  Put("lake/names/track.txt", "North shore");
  const TReadResult gpx = ReadGpx(Put("lake/track.gpx", GpxNaming("names/track.txt")));
  ASSERT_TRUE(gpx.Loaded) << Joined(gpx);
  ASSERT_EQ(doc.trk.Count(), 1);
  EXPECT_EQ(doc.trk.GetTrack(0)->name, "North shore");
  const TReadResult kml = ReadKml(Put("lake/shore.kml", KmlNaming("names/track.txt")));
  ASSERT_TRUE(kml.Loaded) << Joined(kml);
  EXPECT_EQ(doc.trk.Count(), 2);
}

// A parameter entity is no general one of the same name, and no file's text
// may stand in an attribute: the track is named by the general entity, and a
// latitude taken from a file refuses the file with the reason.
TEST_F(UntrustedEntities, EntitiesKeepTheirKindAndNoFileFillsAnAttribute) {
  Put("lake/names/track.txt", "47.5");
  const std::string twoKinds =
      "<?xml version=\"1.0\"?><!DOCTYPE gpx [<!ENTITY % x SYSTEM \"names/track.txt\"><!ENTITY x \"Lake\">]>"
      "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
      "<trk><name>&x;</name><trkseg><trkpt lat=\"47.5\" lon=\"9.25\"/></trkseg></trk></gpx>";
  const TReadResult named = ReadGpx(Put("lake/named.gpx", twoKinds));
  ASSERT_TRUE(named.Loaded) << Joined(named);
  ASSERT_EQ(doc.trk.Count(), 1);
  EXPECT_EQ(doc.trk.GetTrack(0)->name, "Lake");

  const std::string latitudeFromAFile =
      "<?xml version=\"1.0\"?><!DOCTYPE gpx [<!ENTITY x SYSTEM \"names/track.txt\">]>"
      "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
      "<trk><trkseg><trkpt lat=\"&x;\" lon=\"9.25\"/></trkseg></trk></gpx>";
  const TReadResult refused = ReadGpx(Put("lake/latitude.gpx", latitudeFromAFile));
  EXPECT_FALSE(refused.Loaded);
  EXPECT_THAT(Joined(refused), HasSubstr("Reference to external entity in attribute value: 'x'"));
  EXPECT_EQ(doc.trk.Count(), 1);
}

}  // namespace
