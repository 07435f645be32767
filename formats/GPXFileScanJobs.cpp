// The run splicer's jobs: each reads the items of a stretch of a document
// straight from its bytes, from a few KiB at first, so that a run that ends
// soon costs no more than its bytes.

#include "formats/GPXFileScanJobs.h"

#include <algorithm>
#include <system_error>

namespace runsplice {

void TByteWindow::Load(std::uint64_t offset, std::size_t size) {
  const std::uint64_t total = fSource.Size();
  fBase = std::min(offset, total);
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, total - fBase));
  if (const std::string_view whole = fSource.InPlace(); !whole.empty()) {
    fBytes = whole.substr(static_cast<std::size_t>(fBase), wanted);
    return;
  }
  fBuffer.resize(wanted);
  fBuffer.resize(fSource.Read(fBase, fBuffer.data(), wanted));
  fBytes = fBuffer;
  fCut = fBuffer.size() < wanted;
}

void TByteWindow::Borrow(const TByteWindow& other) {
  fBase = other.fBase;
  fBytes = other.fBytes;
  fCut = other.fCut;
}

std::shared_ptr<TRunJob> TRunJob::Make(std::uint64_t from, std::uint64_t until, bool exact, std::string_view holder) {
  auto job = std::make_shared<TRunJob>();
  job->from = from;
  job->until = std::max(until, from + 1);
  job->exact = exact;
  job->holder = holder;
  return job;
}

namespace {

constexpr std::size_t kSlack = 64 << 10;  // read beyond a job's bytes for the item that crosses its end

// Reads one job: the items one after another, pieces ending where holders
// end, up to the first item at or past the job's end or the first thing
// that is not plain.
class TJobReader {
public:
  TJobReader(const TByteSource& source, const TRunGrammar& grammar, TRunJob& job, const TByteWindow* held)
      : fGrammar(grammar), fJob(job), fHeld(held), fWindow(source), fPos(job.from) {}

  void Read() {
    if (!fJob.exact && !FindFirstItem()) return;
    fJob.found = true;
    fJob.start = fPos;
    for (;;) {
      SkipBlanks();
      const bool item = fGrammar.ItemStartsAt(fWindow.From(fPos).substr(0, TRunGrammar::kItemStartBytes));
      if (fPos >= fJob.until || !item) {
        fJob.atItem = fPos >= fJob.until && item;
        ClosePiece();  // a piece ends where its holder does
        if (!item && Attempt([&](TXpPlainReader& r) { return fGrammar.IsBreak(r, fJob.holder); })) continue;
        break;
      }
      if (!fPiece.items) {
        fPiece.items = fGrammar.NewItems();
        fPiece.begin = fPiece.end = fPos;
      }
      if (!Attempt([&](TXpPlainReader& r) { return fPiece.items->ReadItem(r); })) break;
    }
    fJob.stop = fPos;
    ClosePiece();
  }

private:
  // A guessed job starts at the first item found from its start.
  bool FindFirstItem() {
    const auto span = static_cast<std::size_t>(fJob.until - fJob.from);
    for (std::size_t need = kFirstRead;; need *= 2) {
      Hold(need);
      const std::size_t at = fGrammar.FindItemStart(fWindow.From(fJob.from), 0, span);
      if (at != std::string_view::npos) {
        fPos += at;
        return true;
      }
      if (fWindow.End() >= fJob.until + TRunGrammar::kItemStartBytes || fWindow.Last()) return false;
    }
  }

  // Holds at least `need` bytes from the position, or as many as there are.
  void Hold(std::size_t need) {
    if (fWindow.Holds(fPos, need)) return;
    if (fHeld && fHeld->Holds(fPos, need)) {
      fWindow.Borrow(*fHeld);
      return;
    }
    fReach = std::min(std::max(fReach * 2, need), kJobBytes + kSlack);
    fWindow.Load(fPos, std::max(fReach, need));
  }

  void Advance(std::uint64_t to) {
    if (fPiece.items) fPiece.Extend(fWindow, to);
    fPos = to;
  }

  // Past the blanks, with enough bytes after them to tell what follows.
  void SkipBlanks() {
    for (;;) {
      Hold(TRunGrammar::kItemStartBytes);
      const std::string_view bytes = fWindow.From(fPos);
      std::size_t blanks = 0;
      while (blanks < bytes.size() && TXpPlainReader::IsBlank(bytes[blanks])) ++blanks;
      Advance(fPos + blanks);
      if (bytes.size() - blanks >= TRunGrammar::kItemStartBytes || fWindow.Last()) return;
    }
  }

  void ClosePiece() {
    if (fPiece.items && !fPiece.items->Empty()) fJob.pieces.push_back(std::move(fPiece));
    fPiece = TRunPiece();
  }

  // Runs `read` on a reader from the position, with more bytes while it runs
  // out of them; answers whether it read, and moves past what it read.
  template <class Read>
  bool Attempt(Read&& read) {
    for (std::size_t need = 0;;) {
      Hold(need);
      const std::string_view bytes = fWindow.From(fPos);
      TXpPlainReader r(bytes.data(), bytes.data() + bytes.size());
      if (read(r)) {
        Advance(fPos + static_cast<std::uint64_t>(r.Position() - bytes.data()));
        return true;
      }
      if (!r.RanOut() || fWindow.Last() || bytes.size() > kLongestItem) return false;
      need = std::max<std::size_t>(2 * bytes.size(), kFirstRead);
    }
  }

  const TRunGrammar& fGrammar;
  TRunJob& fJob;
  const TByteWindow* const fHeld;
  TByteWindow fWindow;
  std::size_t fReach = kFirstRead;  // the size of the next read
  std::uint64_t fPos;
  TRunPiece fPiece;  // while it has items, it ends at the position
};

}  // namespace

void ReadJob(const TByteSource& source, const TRunGrammar& grammar, TRunJob& job, const TByteWindow* held) noexcept {
  try {
    TJobReader(source, grammar, job, held).Read();
  } catch (...) {
    job.found = false;
    job.pieces.clear();
  }
}

// ---------------------------------------------------------------------------
// The pool

TRunJobPool::TRunJobPool(const TByteSource& source, const TRunGrammar& grammar, int threads)
    : fSource(source), fGrammar(grammar) {
  for (int t = 1; t < threads; ++t) {
    try {
      fThreads.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // fewer hands
    }
  }
}

TRunJobPool::~TRunJobPool() {
  {
    std::lock_guard<std::mutex> lock(fMutex);
    fStopping = true;
    for (const auto& job : fJobs)
      if (job->state == TRunJob::kPending) job->state = TRunJob::kCancelled;
  }
  fChanged.notify_all();
  for (std::thread& thread : fThreads) thread.join();
}

int TRunJobPool::ThreadsFor(std::uint64_t bytes) {
  constexpr std::uint64_t kBytesAThread = 4 << 20;  // below this a thread costs more than it saves
  // The splicer's thread mostly takes over what the others read. Past four
  // others the items' allocations only wait for each other on the system's
  // lock of the address space: no faster, just more processor time.
  constexpr unsigned kMostThreads = 5;
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int>(std::min<std::uint64_t>({kMostThreads, hardware, 1 + bytes / kBytesAThread}));
}

void TRunJobPool::PushBack(std::shared_ptr<TRunJob> job) {
  {
    std::lock_guard<std::mutex> lock(fMutex);
    fJobs.push_back(std::move(job));
  }
  fChanged.notify_one();
}

void TRunJobPool::DropFront() {
  std::lock_guard<std::mutex> lock(fMutex);
  if (fJobs.front()->state == TRunJob::kPending) fJobs.front()->state = TRunJob::kCancelled;
  fJobs.pop_front();
}

std::shared_ptr<TRunJob> TRunJobPool::TakeFront() {
  std::unique_lock<std::mutex> lock(fMutex);
  std::shared_ptr<TRunJob> job = fJobs.front();
  fJobs.pop_front();
  if (job->state == TRunJob::kPending) {
    job->state = TRunJob::kRunning;
    lock.unlock();
    ReadJob(fSource, fGrammar, *job, nullptr);
    return job;
  }
  fDone.wait(lock, [&] { return job->state == TRunJob::kDone; });
  return job;
}

void TRunJobPool::Work() {
  std::unique_lock<std::mutex> lock(fMutex);
  for (;;) {
    std::shared_ptr<TRunJob> job;
    fChanged.wait(lock, [&] {
      if (fStopping) return true;
      for (const auto& each : fJobs)
        if (each->state == TRunJob::kPending) {
          job = each;
          return true;
        }
      return false;
    });
    if (!job) return;
    job->state = TRunJob::kRunning;
    lock.unlock();
    ReadJob(fSource, fGrammar, *job, nullptr);
    lock.lock();
    job->state = TRunJob::kDone;
    fDone.notify_all();
  }
}

}  // namespace runsplice
