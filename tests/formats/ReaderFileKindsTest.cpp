// Every reader entry takes regular files only: a named pipe, a device, a
// folder or a file of /proc is refused at once, in the words of the object
// model where the reader has one, and never waited on.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "formats/GPXFile.h"
#include "formats/HTConvert.h"
#include "formats/KMLFile.h"
#include "model/GPX.h"
#include "platform/SafeFile.h"
#include "tests/support/TempFolder.h"

namespace {

// What a read of the path gave: its log lines, or the message it threw.
using TRead = std::function<std::string(const std::string& path)>;

std::string Lines(const TReadResult& result) {
  std::string text = result.Loaded ? "loaded\n" : "";
  for (const std::string& line : result.Lines) text += line + "\n";
  return text;
}

std::string ReadGPX(const std::string& path, bool scan) {
  TGPX doc;
  TGPXFile file;
  file.GPXd = &doc;
  file.ScanPlainSegments = scan;
  return Lines(file.ImportGPXFile(path));
}

std::string ReadKML(const std::string& path) {
  TGPX doc;
  TKMLFile file;
  file.GPXd = &doc;
  return Lines(file.ImportKML(path));
}

std::string ReadHT(const std::string& path) {
  TGPX doc;
  THTConvert reader(&doc, "", path);
  try {
    return Lines(reader.ReadHT());
  } catch (const EFileError& error) {
    return error.what();
  }
}

// Runs the read with a bound in time: should it wait on a pipe, a writer
// comes and goes, so that the test ends all the same.
std::string Bounded(const TRead& read, const std::string& path, bool pipe) {
  std::future<std::string> done = std::async(std::launch::async, read, path);
  if (done.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
    if (pipe) {
      const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    }
    done.wait();
    return "waited on the file";
  }
  return done.get();
}

class ReaderFileKinds : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(::mkfifo(fPipe.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(fFolder.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(fPipe.c_str(), fLinkToPipe.c_str()), 0);
  }

  TTempFolder fTemp{"filekinds"};
  const std::string fPipe = fTemp.Path("pipe.gpx");
  const std::string fFolder = fTemp.Path("folder.gpx");
  const std::string fLinkToPipe = fTemp.Path("link.gpx");
};

TEST_F(ReaderFileKinds, EveryEntryRefusesAllButRegularFiles) {
  struct TEntry {
    const char* name;
    TRead read;
    bool objectModel;  // refuses as the object model does
  };
  const TEntry entries[] = {
      {"GPX, scanned", [](const std::string& p) { return ReadGPX(p, true); }, true},
      {"GPX, object model", [](const std::string& p) { return ReadGPX(p, false); }, true},
      {"KML", ReadKML, true},
      {"HT", ReadHT, false},
  };
  struct TKind {
    std::string path;
    bool pipe;
    const char* reason;  // of the HT reader, after the path
  };
  const TKind kinds[] = {
      {fPipe, true, "Not a regular file"},
      {fLinkToPipe, true, "Not a regular file"},
      {"/dev/null", false, "Not a regular file"},
      {"/proc/self/status", false, "Not a regular file"},
      {fFolder, false, "Is a directory"},
  };
  for (const TEntry& entry : entries) {
    for (const TKind& kind : kinds) {
      SCOPED_TRACE(std::string(entry.name) + ": " + kind.path);
      const std::string outcome = Bounded(entry.read, kind.path, kind.pipe);
      if (entry.objectModel)
        EXPECT_EQ(outcome, "File " + kind.path + " could not be found\nFile not loaded\n");
      else
        EXPECT_EQ(outcome, kind.path + ": " + kind.reason);
    }
  }
}

}  // namespace
