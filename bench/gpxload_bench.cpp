// bench/run.sh gpxload [points] [runs] [variant...]
//
// Reads GPX files with the GPX reader (file to TGPX), once with the quick scan
// of plain track segments ("ours") and once through the object model alone
// ("scan off"), and as a baseline with pugixml: the file loaded into its DOM
// and a walk reading lat, lon and extensions/h:depth of every trkpt. Each run
// is a process of its own that does nothing else, so that its peak memory and
// its page faults are its own; the three readers alternate, so that a change
// in the machine's load falls on all of them. Prints, per variant, the
// medians of `runs` runs (default 5) of the wall time, the peak memory, the
// page faults and the CPU time, and the ratios the reader is held to.
//
// The variants, from the synthetic lake's survey in the program's dialect of
// about `points` track points (default 1 000 000, about 290 MB):
//   plain        the survey itself
//   upper-case   the survey with its points written <TRKPT>
//   odd-start    one segment that is not plain (a comment in a point) first,
//   odd-middle   in the middle,
//   odd-end      last
//   odd-lead     1.1 MiB of segments that are not plain first, then about
//                100 MB of plain ones
//   broken-end   the last segment malformed (an end tag that does not match)
//   broken-one-line
//                the same on one line, whose fault only the object model's
//                own read reports
//   broken-start the track's name malformed (an entity never declared), which
//                only the parser tells
//   undecodable-end
//                a byte that does not decode in the last segment, which the
//                scan places where the object model's own read would report it
//   odd-all      no segment plain (every point with a child the scan does
//                not know)
//   plain-200k   a survey of 200 000 points
//   sparse-1g    a 1 GiB sparse file that starts <gpx><trk><trkseg>
// The broken, the undecodable and the sparse files are refused by ours and
// with the scan off. Each run writes its files into a folder of its own under
// TMPDIR, removed at its end.

#include <pugixml.hpp>

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/ProcFile.h"
#include "bench/SurveyFile.h"
#include "tests/support/NotPlainPoints.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string Fixed(double value, int decimals) { return numtext::FormatFixed(value, decimals); }

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

// The process's peak memory in MB: the high-water mark of its own address
// space, which, unlike the peak that getrusage reports, does not carry over the
// parent's across the exec.
double PeakMegabytes() {
  const std::string value = ProcFileValue("/proc/self/status", "VmHWM:");
  const std::size_t digits = value.find_first_of("0123456789");
  if (digits == std::string::npos) return 0;
  const std::size_t end = value.find_first_not_of("0123456789", digits);
  return numtext::ParseDouble(value.substr(digits, end - digits)).value_or(0) / 1024.0;
}

// Appends "seconds peak-MB faults cpu-seconds loaded" to the result file the
// parent reads. The CPU time is the process's user and system time: on a
// shared machine the wall time also holds the waits for a CPU.
void Report(const std::string& resultFile, double seconds, bool loaded) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::ofstream out(resultFile, std::ios::app);
  out << numtext::FormatFixed(seconds, 6) << " " << Fixed(PeakMegabytes(), 1) << " "
      << usage.ru_minflt + usage.ru_majflt << " " << numtext::FormatFixed(Seconds(usage.ru_utime) + Seconds(usage.ru_stime), 3)
      << " " << loaded << "\n";
}

int ReadOurs(const std::string& path, const std::string& resultFile, bool scan) {
  TGPX doc;
  TGPXFile file;
  file.GPXd = &doc;
  file.ScanPlainSegments = scan;
  const auto start = Clock::now();
  file.ImportGPXFile(path);
  Report(resultFile, Since(start), file.Loaded);
  return 0;
}

double Number(const char* text) { return numtext::ParseDouble(text).value_or(0.0); }

int ReadPugixml(const std::string& path, const std::string& resultFile) {
  const auto start = Clock::now();
  pugi::xml_document doc;
  const bool loaded = static_cast<bool>(doc.load_file(path.c_str()));
  std::size_t points = 0;
  double sum = 0;
  for (pugi::xml_node track : doc.child("gpx").children("trk"))
    for (pugi::xml_node segment : track.children("trkseg"))
      for (pugi::xml_node point : segment.children()) {
        // The points in any letter case, as ours reads them.
        if (strcasecmp(point.name(), "trkpt") != 0) continue;
        sum += Number(point.attribute("lat").value()) + Number(point.attribute("lon").value()) +
               Number(point.child("extensions").child("h:depth").child_value());
        ++points;
      }
  const double seconds = Since(start);
  if (loaded && (points == 0 || sum == 0)) return 1;
  Report(resultFile, seconds, loaded);
  return 0;
}

// Runs this program as `self --mode path resultFile`; answers whether it did well.
bool RunChild(const std::string& mode, const std::string& path, const std::string& resultFile) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string modeArg = mode, pathArg = path, resultArg = resultFile;
  char* args[] = {self.data(), modeArg.data(), pathArg.data(), resultArg.data(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, self.c_str(), nullptr, nullptr, args, environ) != 0) return false;
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Runs {
  std::vector<double> seconds, peaks, faults, cpu;
  bool allLoaded = true, noneLoaded = true;
  double Time() const { return Median(seconds); }
  double Peak() const { return Median(peaks); }
};

Runs ReadResults(const std::string& resultFile) {
  Runs runs;
  std::ifstream in(resultFile);
  double seconds = 0, peak = 0, faults = 0, cpu = 0;
  int loaded = 0;
  while (in >> seconds >> peak >> faults >> cpu >> loaded) {
    runs.seconds.push_back(seconds);
    runs.peaks.push_back(peak);
    runs.faults.push_back(faults);
    runs.cpu.push_back(cpu);
    (loaded ? runs.noneLoaded : runs.allLoaded) = false;
  }
  return runs;
}

std::string Times(const std::vector<double>& seconds) {
  std::string text;
  for (double s : seconds) text += (text.empty() ? "" : " ") + Fixed(s, s < 0.1 ? 4 : 2);
  return text;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteWhole(const std::string& path, const std::string& text) {
  const std::string partial = path + ".part";
  std::ofstream(partial, std::ios::binary | std::ios::trunc) << text;
  std::filesystem::rename(partial, path);
}

// Where the segment of that index (0 the first, -1 the last) starts its
// first point's content, just after the point's start tag.
std::size_t FirstPointContent(const std::string& survey, int segment) {
  std::vector<std::size_t> starts;
  for (std::size_t at = survey.find("<trkseg>"); at != std::string::npos; at = survey.find("<trkseg>", at + 1))
    starts.push_back(at);
  const std::size_t start = starts[segment < 0 ? starts.size() - 1 : static_cast<std::size_t>(segment)];
  return survey.find('>', survey.find("<trkpt", start)) + 1;
}

std::size_t SegmentCount(const std::string& survey) {
  std::size_t count = 0;
  for (std::size_t at = survey.find("<trkseg>"); at != std::string::npos; at = survey.find("<trkseg>", at + 1)) ++count;
  return count;
}

// A variant of the survey, written once next to it.
std::string Derived(const std::string& surveyPath, const std::string& name,
                    const std::function<void(std::string&)>& change) {
  const std::string path = surveyPath.substr(0, surveyPath.size() - 4) + "-" + name + ".gpx";
  if (!std::filesystem::exists(path)) {
    std::string text = ReadWhole(surveyPath);
    change(text);
    WriteWhole(path, text);
  }
  return path;
}

std::string SparseFile() {
  const std::string path = survey::RunFile("sparse-1g.gpx");
  if (!std::filesystem::exists(path) || std::filesystem::file_size(path) != (std::uintmax_t{1} << 30)) {
    const std::string head = "<gpx><trk><trkseg>";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, head.data(), head.size()) != static_cast<ssize_t>(head.size()) ||
        ::ftruncate(fd, off_t{1} << 30) != 0) {
      std::cerr << "cannot write " << path << "\n";
      std::exit(1);
    }
    ::close(fd);
  }
  return path;
}

struct Variant {
  std::string name;
  bool refused;  // what every reader must make of it
  std::function<std::string()> path;
};

std::vector<Variant> Variants(int points) {
  const auto survey = [points] { return survey::SurveyFile(points); };
  const auto odd = [survey](const std::string& name, double where) {
    return Variant{name, false, [=] {
                     const std::string path = survey();
                     return Derived(path, name, [where](std::string& text) {
                       const std::size_t segments = SegmentCount(text);
                       const int index = where < 0 ? -1 : static_cast<int>(where * static_cast<double>(segments - 1));
                       text.insert(FirstPointContent(text, index), "<!-- a note -->");
                     });
                   }};
  };
  return {
      {"plain", false, survey},
      {"upper-case", false,
       [survey] {
         return Derived(survey(), "upper-case", [](std::string& text) {
           for (std::size_t at = text.find("trkpt"); at != std::string::npos; at = text.find("trkpt", at))
             text.replace(at, 5, "TRKPT");
         });
       }},
      odd("odd-start", 0),
      odd("odd-middle", 0.5),
      odd("odd-end", -1),
      {"odd-lead", false,
       [survey] {
         return Derived(survey(), "odd-lead", [](std::string& text) {
           const auto segmentsFrom = [&](std::size_t from, std::size_t bytes) {
             std::size_t end = from;
             while (end - from < bytes) end = text.find("</trkseg>", end) + 9;
             return end;
           };
           const std::size_t first = text.find("<trkseg>");
           const std::size_t oddEnd = segmentsFrom(first, 1153434);  // 1.1 MiB
           const std::size_t plainEnd = segmentsFrom(oddEnd, 100000000);
           text = text.substr(0, first) + gpxtext::WithEveryPointNotPlain(text.substr(first, oddEnd - first)) +
                  text.substr(oddEnd, plainEnd - oddEnd) + text.substr(text.rfind("</trkseg>") + 9);
         });
       }},
      {"broken-end", true,
       [survey] {
         return Derived(survey(), "broken-end", [](std::string& text) {
           const std::size_t content = FirstPointContent(text, -1);
           const std::size_t close = text.find("</trkpt>", content);
           text.replace(close, 8, "</trkpx>");
         });
       }},
      {"broken-one-line", true,
       [survey] {
         return Derived(survey(), "broken-one-line", [](std::string& text) {
           text.replace(text.find("</trkpt>", FirstPointContent(text, -1)), 8, "</trkpx>");
           std::erase_if(text, [](char c) { return c == '\n' || c == '\t'; });
         });
       }},
      {"broken-start", true,
       [survey] {
         return Derived(survey(), "broken-start", [](std::string& text) {
           const std::size_t name = text.find("<name>");
           text.insert(name + 6, "&undeclared; ");
         });
       }},
      {"undecodable-end", true,
       [survey] {
         return Derived(survey(), "undecodable-end",
                        [](std::string& text) { text.insert(FirstPointContent(text, -1), "<name>\xff</name>"); });
       }},
      {"odd-all", false,
       [survey] {
         return Derived(survey(), "odd-all",
                        [](std::string& text) { text = gpxtext::WithEveryPointNotPlain(text); });
       }},
      {"plain-200k", false, [] { return survey::SurveyFile(200000); }},
      {"sparse-1g", true, SparseFile},
  };
}

// One variant: every reader `runCount` times, alternating; false when a
// reader failed or read the file otherwise than it must.
bool Measure(const Variant& variant, int runCount) {
  const std::string path = variant.path();
  const std::string readers[] = {"--ours", "--scan-off", "--pugixml"};
  std::map<std::string, Runs> runs;
  for (const std::string& reader : readers) std::filesystem::remove(path + reader);
  for (int run = 0; run < runCount; ++run)
    for (const std::string& reader : readers)
      if (!RunChild(reader, path, path + reader)) {
        std::cerr << variant.name << ": " << reader.substr(2) << " failed\n";
        return false;
      }
  for (const std::string& reader : readers) {
    runs[reader] = ReadResults(path + reader);
    std::filesystem::remove(path + reader);
  }
  Runs &ours = runs["--ours"], &off = runs["--scan-off"], &pugixml = runs["--pugixml"];
  if (!(variant.refused ? ours.noneLoaded && off.noneLoaded : ours.allLoaded && off.allLoaded)) {
    std::cerr << variant.name << ": the file was " << (variant.refused ? "read" : "refused") << "\n";
    return false;
  }
  const auto line = [](const std::string& label, const Runs& r) {
    std::cout << "  " << label << Fixed(r.Time(), 4) << " s, peak " << Fixed(r.Peak(), 0) << " MB, "
              << Fixed(Median(r.faults), 0) << " page faults, cpu " << Fixed(Median(r.cpu), 2) << " s  ("
              << Times(r.seconds) << ")\n";
  };
  std::cout << "gpxload " << variant.name << ":\n";
  line("ours:              ", ours);
  line("scan off:          ", off);
  line("pugixml load+walk: ", pugixml);
  std::cout << "  ratio ours/pugixml time " << Fixed(ours.Time() / pugixml.Time(), 3) << ", peak "
            << Fixed(ours.Peak() / pugixml.Peak(), 3) << "; ours/scan off time " << Fixed(ours.Time() / off.Time(), 3)
            << ", peak " << Fixed(ours.Peak() / off.Peak(), 3) << "\n";
  std::cout.flush();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--ours") return ReadOurs(argv[2], argv[3], true);
  if (argc == 4 && std::string(argv[1]) == "--scan-off") return ReadOurs(argv[2], argv[3], false);
  if (argc == 4 && std::string(argv[1]) == "--pugixml") return ReadPugixml(argv[2], argv[3]);
  const int points = survey::PointsArgument(std::min(argc, 2), argv);
  const auto runsParsed = argc >= 3 ? numtext::ParseInt(argv[2]) : std::optional<std::int64_t>(5);
  std::vector<Variant> chosen, all = Variants(points);
  for (int i = 3; i < argc; ++i) {
    const auto found = std::find_if(all.begin(), all.end(), [&](const Variant& v) { return v.name == argv[i]; });
    if (found == all.end()) {
      std::cerr << "no variant " << argv[i] << "\n";
      return 2;
    }
    chosen.push_back(*found);
  }
  if (points == 0 || !runsParsed || *runsParsed < 1 || *runsParsed > 99) {
    std::cerr << "usage: bench/run.sh gpxload [points] [runs] [variant...]\n";
    return 2;
  }
  if (chosen.empty()) chosen = all;
  const int runCount = static_cast<int>(*runsParsed);
  std::cout << "runs: " << runCount << ", medians\n";
  for (const Variant& variant : chosen)
    if (!Measure(variant, runCount)) return 1;
  return 0;
}
