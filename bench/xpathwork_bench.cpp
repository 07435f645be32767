// bench/run.sh xpathwork [points]
//
// XPath queries that walk a track many times, against the work budget. Writes a
// pretty-printed GPX track of `points` points (by default 20 000) and one of
// 3000, then times in our engine and, as the baseline, in xmllint (a separate
// process, so its figure includes reading the file; the time it takes to read
// the file alone is printed beside it):
//   - the rise of elevation to each point from the one before it, a walk back
//     one sibling per point;
//   - the same compared with all earlier points, quadratic, on 3000 points;
//   - a hostile query at the default budget, which must be refused in about a
//     second;
//   - the string functions on two long texts, one nearly a prefix of the other
//     many times over (100 000 and 50 000 characters, then twice as long),
//     which must be answered in time linear in their lengths;
//   - texts grown beyond the budget: the whole track's text for every point,
//     and 3000 copies of a text of 1 MB joined, which must be refused as soon.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "lib/verAziruzi/XpDOMObjModel.h"
#include "lib/verAziruzi/XpXPath.h"
#include "platform/NumberText.h"
#include "tests/support/TempFolder.h"

extern char** environ;

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A root holding a text of aLength 'a's, one of bLength - 1 'a's and a 'b', and
// one of bLength 'a's: a search of the first for the second backs up at every
// near match when it is not linear.
std::string LongTexts(std::size_t aLength, std::size_t bLength) {
  return "<r><a>" + std::string(aLength, 'a') + "</a><b>" + std::string(bLength - 1, 'a') + "b</b><c>" +
         std::string(bLength, 'a') + "</c></r>\n";
}

std::string Track(std::int64_t points) {
  std::string text = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" xmlns:h=\"urn:h\">\n <trk>\n  <trkseg>\n";
  for (std::int64_t i = 0; i < points; ++i)
    text += "   <trkpt lat=\"47." + numtext::FormatInt(100000 + i) + "\" lon=\"8.25\">\n    <ele>" +
            numtext::FormatInt(i % 100) + "</ele>\n    <extensions><h:depth>" + numtext::FormatInt(i % 7) +
            "</h:depth></extensions>\n   </trkpt>\n";
  return text + "  </trkseg>\n </trk>\n</gpx>\n";
}

// Seconds xmllint takes for the arguments, its output discarded; negative when
// it cannot be run.
double XmllintSeconds(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::vector<std::string> all{"xmllint", "--nonet"};
  all.insert(all.end(), args.begin(), args.end());
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "xmllint", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? SecondsSince(start) : -1;
}

// `levels` nested elements, each holding `leaves` bytes of leaf elements
// besides the next level: a deep file of some megabytes.
std::string DeepTree(int levels, int leaves) {
  std::string leaf;
  while (static_cast<int>(leaf.size()) < leaves) leaf += "<v/>";
  std::string text = "<r xmlns='urn:r'>";
  for (int i = 0; i < levels; ++i) text += "<e>" + leaf;
  for (int i = 0; i < levels; ++i) text += "</e>";
  return text + "</r>\n";
}

struct TTrack {
  std::string path;
  TXpObjModel model;
};

void Time(const char* what, TTrack& track, const std::u16string& query, bool withBaseline = true) {
  TXpElement* root = track.model.Document()->DocumentElement();
  const auto start = std::chrono::steady_clock::now();
  std::string answer;
  try {
    answer = numtext::FormatInt(root->SelectInteger(query));
  } catch (const TXpXPathLimitExceeded& refusal) {
    answer = "refused (" + XpWideToUtf8(refusal.Message()) + ")";
  }
  const double ours = SecondsSince(start);
  const std::string expr = XpWideToUtf8(query);
  const std::string shown = expr.size() > 100 ? expr.substr(0, 100) + "..." : expr;
  std::cout << what << "\n  " << shown << " = " << answer << "\n  ours " << numtext::FormatFixed(ours, 4) << " s";
  if (withBaseline) {
    const double oracle = XmllintSeconds({"--xpath", expr, track.path});
    const double parse = XmllintSeconds({"--noout", track.path});
    std::cout << ", xmllint " << numtext::FormatFixed(oracle, 4) << " s (reading the file alone "
              << numtext::FormatFixed(parse, 4) << " s)";
  }
  std::cout << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::int64_t points = 20000;
  if (argc > 1) {
    auto count = numtext::ParseDouble(argv[1]);
    if (!count || *count < 2) {
      std::cerr << "usage: bench/run.sh xpathwork [points]\n";
      return 2;
    }
    points = static_cast<std::int64_t>(*count);
  }
  // The documents are written into a folder of this run, removed with them at the end.
  const TTempFolder folder("xpathwork-bench");
  TTrack large;
  TTrack small;
  TTrack texts;
  TTrack longerTexts;
  TTrack megabyte;
  TTrack twoThousand;
  TTrack deep;
  const std::pair<TTrack*, std::string> documents[] = {
      {&large, Track(points)},
      {&small, Track(3000)},
      {&twoThousand, Track(2000)},
      {&deep, DeepTree(2000, 3000)},
      {&texts, LongTexts(100000, 50000)},
      {&longerTexts, LongTexts(200000, 100000)},
      {&megabyte, "<r><a>" + std::string(1 << 20, 'x') + "</a></r>\n"},
  };
  int n = 0;
  for (const auto& [track, text] : documents) {
    track->path = folder.Path("document-" + numtext::FormatInt(n++) + ".xml");
    if (FILE* file = std::fopen(track->path.c_str(), "wb")) {
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
    }
    if (!track->model.LoadMemory(text.data(), static_cast<int>(text.size()))) {
      std::cerr << "load failed\n";
      return 1;
    }
  }
  std::cout << "budget " << numtext::FormatInt(static_cast<std::int64_t>(TXpXPathParser::kDefaultWorkBudget))
            << " units; tracks of " << numtext::FormatInt(points) << " and 3000 points\n";
  Time("each point against the one before it", large, u"count(//trkpt[ele > preceding-sibling::trkpt[1]/ele])");
  Time("each point against all before it (quadratic)", small,
       u"count(//trkpt[ele > preceding-sibling::trkpt/ele])");
  // xmllint would answer after many seconds, or run out of memory: no baseline.
  Time("hostile: the whole track for every point", large, u"count(//trkpt[count(//*) > 1])", false);
  Time("hostile: paths over repeated nodes", large, u"count(//ele/ancestor::*//ele/ancestor::*//ele/ancestor::*)",
       false);
  for (TTrack* document : {&texts, &longerTexts}) {
    const char* size = document == &texts ? " (100 000 / 50 000)" : " (200 000 / 100 000)";
    Time((std::string("contains, a near match at every place") + size).c_str(), *document,
         u"number(contains(/r/a, /r/b))");
    Time((std::string("substring-after of a long text") + size).c_str(), *document,
         u"string-length(substring-after(concat(/r/a, /r/b, 'tail'), /r/b))");
    Time((std::string("translate with a long list of characters") + size).c_str(), *document,
         u"string-length(translate(/r/a, concat('b', /r/b), 'b'))");
  }
  // Work the budget charges per operation, not per node: arithmetic, the
  // namespace of every element of a deep tree, and a position test on the
  // sibling and following axes.
  std::u16string sum = u"count(//trkpt[1";
  for (int i = 1; i < 10000; ++i) sum += u"+1";
  Time("hostile: 10 000 additions for each of 2000 points", twoThousand, sum + u" > 0])", false);
  Time("the namespace of every element of a tree 2000 levels deep (6 MB)", deep, u"count(//*[namespace-uri()='x'])");
  Time("the name of every element of a tree 2000 levels deep (6 MB)", deep, u"count(//*[name()='x'])");
  Time("hostile: the last following sibling of every point", large,
       u"count(//trkpt/following-sibling::trkpt[last()])", false);
  Time("hostile: the last following node of every point", large, u"count(//trkpt/following::trkpt[last()])",
       false);
  Time("hostile: the last preceding sibling of every point", large,
       u"count(//trkpt/preceding-sibling::trkpt[last()])", false);
  // xmllint would take minutes, or grow to gigabytes: no baseline.
  Time("hostile: the whole track's text for every point", large,
       u"count(//trkpt[string-length(string(/)) > 0])", false);
  std::u16string copies = u"string-length(concat(/r/a";
  for (int i = 0; i < 3000; ++i) copies += u", /r/a";
  Time("hostile: 3000 copies of a text of 1 MB joined", megabyte, copies + u"))", false);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::cout << "peak memory " << numtext::FormatInt(usage.ru_maxrss / 1024) << " MB\n";
  return 0;
}
