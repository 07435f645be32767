#pragma once

// The run splicer's reading of runs: windows of a document's bytes, the job
// that reads the items of a stretch of them, and the pool of threads that
// reads jobs ahead of the one the splicer waits for. Inside the splicer only.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "formats/GPXFileScanEngine.h"

namespace runsplice {

inline constexpr std::size_t kJobBytes = 1 << 20;     // the most bytes of items one job reads
inline constexpr std::size_t kFirstRead = 16 << 10;   // what a job or the lexer reads first
inline constexpr std::size_t kLongestItem = 64 << 20; // an item or tag longer than this is left to the model

// Bytes of the source from an offset on, in place or read into memory of
// their own.
class TByteWindow {
public:
  explicit TByteWindow(const TByteSource& source) : fSource(source) {}

  // At least `size` bytes from `offset`, unless the document ends first.
  void Load(std::uint64_t offset, std::size_t size);
  // The bytes another window holds, without a copy; they must stay while
  // this one shows them.
  void Borrow(const TByteWindow& other);
  // The bytes held from `offset` on, which must lie within them.
  std::string_view From(std::uint64_t offset) const { return fBytes.substr(static_cast<std::size_t>(offset - fBase)); }
  bool Holds(std::uint64_t offset) const { return offset >= fBase && offset <= End(); }
  // Whether it holds `need` bytes from `offset`, or all there are.
  bool Holds(std::uint64_t offset, std::size_t need) const {
    return Holds(offset) && (End() - offset >= need || Last());
  }
  std::uint64_t Base() const { return fBase; }
  std::uint64_t End() const { return fBase + fBytes.size(); }
  // No byte follows those held: the document ends, or was cut short.
  bool Last() const { return fCut || End() >= fSource.Size(); }

private:
  const TByteSource& fSource;
  std::string fBuffer;
  std::string_view fBytes;
  std::uint64_t fBase = 0;
  bool fCut = false;
};

// A stretch of items of one holder, with the line ends of its bytes.
struct TRunPiece {
  std::uint64_t begin = 0, end = 0;
  std::unique_ptr<TRunItems> items;
  TXpLineEnds lineEnds;

  // The bytes from end on to `to`, held in `window`, belong to it too.
  void Extend(const TByteWindow& window, std::uint64_t to) {
    lineEnds.Add(window.From(end).substr(0, static_cast<std::size_t>(to - end)));
    end = to;
  }
};

// A job: the items from `from` (an item's start when exact, else the first
// one found from there) up to the first item at or past `until`.
struct TRunJob {
  enum TState { kPending, kRunning, kDone, kCancelled };
  std::uint64_t from = 0, until = 0;
  bool exact = false;
  std::string holder;  // the name the holders' tags are written with
  TState state = kPending;
  // What it read.
  bool found = false;
  std::uint64_t start = 0, stop = 0;
  bool atItem = false;  // stop is an item's start, at or past until
  std::vector<TRunPiece> pieces;

  static std::shared_ptr<TRunJob> Make(std::uint64_t from, std::uint64_t until, bool exact, std::string_view holder);
};

// Reads a job on the caller's thread, from the bytes `held` holds where it
// starts there (the lexer's, for the job it reads itself), else from reads of
// its own. An exception leaves the job unread: the object model meets those
// bytes and reports them.
void ReadJob(const TByteSource& source, const TRunGrammar& grammar, TRunJob& job, const TByteWindow* held) noexcept;

// The threads that read jobs ahead of the one the splicer waits for.
class TRunJobPool {
public:
  TRunJobPool(const TByteSource& source, const TRunGrammar& grammar, int threads);
  ~TRunJobPool();
  TRunJobPool(const TRunJobPool&) = delete;
  TRunJobPool& operator=(const TRunJobPool&) = delete;

  // The threads a document of that size is worth.
  static int ThreadsFor(std::uint64_t bytes);

  bool Threaded() const { return !fThreads.empty(); }
  // How many jobs to keep ahead.
  std::size_t Ahead() const { return fThreads.empty() ? 1 : 2 * (fThreads.size() + 1); }

  // The jobs ahead of the reading, in the order they are wanted; changed only
  // through these.
  const std::deque<std::shared_ptr<TRunJob>>& Jobs() const { return fJobs; }
  void PushBack(std::shared_ptr<TRunJob> job);
  // Takes the first job off the list; unread, no thread reads it.
  void DropFront();
  // Takes the first job off the list once it is read: by this thread when no
  // other took it up yet.
  std::shared_ptr<TRunJob> TakeFront();

private:
  void Work();

  const TByteSource& fSource;
  const TRunGrammar& fGrammar;
  std::mutex fMutex;
  std::condition_variable fChanged;  // a job to read, or the end
  std::condition_variable fDone;     // a job read
  std::deque<std::shared_ptr<TRunJob>> fJobs;
  std::vector<std::thread> fThreads;
  bool fStopping = false;
};

}  // namespace runsplice
