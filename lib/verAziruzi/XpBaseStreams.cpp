// Memory and file streams.

#include "lib/verAziruzi/XpBase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

#include "platform/LocalFiles.h"

// A count of zero or less transfers nothing and never raises; any other shortfall from Read raises
// EInOutError, whatever bytes did arrive.
void TXpStream::ReadBuffer(void* buffer, std::int64_t count) {
  if (count > 0 && Read(buffer, count) != count) throw EInOutError(u"Stream read error");
}

void TXpStream::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EInOutError(u"Stream write error");
}

// Copies from whichever memory backs the stream, owned or borrowed, never past fSize. A position
// beyond the end, which Seek permits, gives 0 bytes, and a negative count is clamped to 0 before
// memcpy.
std::int64_t TXpMemoryStream::Read(void* buffer, std::int64_t count) {
  const std::int64_t available = std::max<std::int64_t>(0, fSize - fPosition);
  const std::int64_t n = std::clamp<std::int64_t>(count, 0, available);
  if (n > 0) std::memcpy(buffer, Memory() + fPosition, static_cast<std::size_t>(n));
  fPosition += n;
  return n;
}

std::int64_t TXpMemoryStream::Write(const void* buffer, std::int64_t count) {
  // Borrowed memory belongs to someone else: never grow, move or overwrite it.
  if (fBorrowed) throw EInOutError(u"Stream write error");
  if (count <= 0) return 0;
  std::int64_t end;
  // Without this, a wrapped position + count would turn negative, SetSize would clamp it to 0, and
  // the copy would land outside the buffer.
  if (__builtin_add_overflow(fPosition, count, &end)) throw EInOutError(u"Stream write error");
  // A gap left by seeking past the end is zero-filled by SetSize. For example, position 10 in a
  // 4-byte stream plus 3 bytes grows it to 13, with bytes 4 to 9 zero.
  if (end > fSize) SetSize(end);
  std::memcpy(fOwned.data() + fPosition, buffer, static_cast<std::size_t>(count));
  fPosition = end;
  return count;
}

// Only a negative target is clamped to 0; a target past fSize is kept. An overflowing sum
// saturates toward the offset's sign.
std::int64_t TXpMemoryStream::Seek(std::int64_t offset, TXpSeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == TXpSeekOrigin::soCurrent) base = fPosition;
  if (origin == TXpSeekOrigin::soEnd) base = fSize;
  std::int64_t target;
  if (__builtin_add_overflow(base, offset, &target)) target = offset < 0 ? 0 : std::numeric_limits<std::int64_t>::max();
  fPosition = std::max<std::int64_t>(0, target);
  return fPosition;
}

void TXpMemoryStream::SetSize(std::int64_t size) {
  if (fBorrowed) throw EInOutError(u"Stream write error");
  size = std::max<std::int64_t>(0, size);
  // An empty stream holds no memory, so it may be pointed at borrowed memory.
  if (size == 0) std::vector<std::uint8_t>().swap(fOwned);
  else fOwned.resize(static_cast<std::size_t>(size));
  fSize = size;
  // A cut pulls the position back to the new end, so Read's available count never exceeds the
  // memory.
  fPosition = std::min(fPosition, fSize);
}

void TXpMemoryStream::Clear() {
  std::vector<std::uint8_t>().swap(fOwned);
  fBorrowed = nullptr;
  fSize = 0;
  fPosition = 0;
}

// Capacity, not size, is tested, since an emptied vector may keep its memory; SetSize(0) and Clear
// swap it away to reach 0. A null pointer gives an empty stream, and pointing again at other
// borrowed memory is allowed.
void TXpMemoryStream::SetPointer(const void* memory, std::int64_t size) {
  if (fOwned.capacity() != 0)
    throw EAssertionFailed("Assertion failed: memory stream already holds memory (lib/verAziruzi/XpBase)");
  fBorrowed = static_cast<const std::uint8_t*>(memory);
  fSize = fBorrowed ? std::max<std::int64_t>(0, size) : 0;
  fPosition = 0;
}

TXpFileStream::TXpFileStream(std::uint16_t mode, const WideString& fileName) : fFilename(fileName) {
  const std::string path = XpWideToUtf8(fileName);
  int flags;
  // fmCreate may come or-ed with a share mode (the downloads create their
  // temporary file with fmCreate | fmShareExclusive).
  const bool create = (mode & fmCreate) == fmCreate;
  // fmCreate has every high bit set and wins over the access bits. Otherwise the low two bits
  // choose: fmOpenWrite | fmShareDenyNone = 0x41 gives 0x41 & 3 = 1, O_WRONLY, and the unused
  // value 3 falls to read-only.
  if (create) {
    flags = O_RDWR | O_CREAT | O_TRUNC;
  } else {
    switch (mode & 0x0003) {
      case fmOpenWrite: flags = O_WRONLY; break;
      case fmOpenReadWrite: flags = O_RDWR; break;
      default: flags = O_RDONLY; break;
    }
  }
  // Only a regular file is read: the open of a pipe or device could wait for
  // ever, a folder has no bytes to give.
  const bool read = flags == O_RDONLY;
  fHandle = read ? localfiles::OpenRegularFile(path) : ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  // errno is taken at once, before the conversions below could change it.
  const int error = fHandle < 0 ? errno : 0;
  if (fHandle < 0) {
    const WideString reason = XpUtf8ToWide(localfiles::OpenFailure(error));
    throw EInOutError((create ? u"Cannot create file \"" : u"Cannot open file \"") + fileName + u"\". " + reason);
  }
}

TXpFileStream::~TXpFileStream() {
  if (fHandle >= 0) ::close(fHandle);
}

// The loop is needed because read may deliver less than asked. EINTR is retried; end of file or
// any other error stops it with the count so far.
std::int64_t TXpFileStream::Read(void* buffer, std::int64_t count) {
  std::int64_t done = 0;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  while (done < count) {
    const ssize_t n = ::read(fHandle, bytes + done, static_cast<std::size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

std::int64_t TXpFileStream::Write(const void* buffer, std::int64_t count) {
  std::int64_t done = 0;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  while (done < count) {
    const ssize_t n = ::write(fHandle, bytes + done, static_cast<std::size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

std::int64_t TXpFileStream::Seek(std::int64_t offset, TXpSeekOrigin origin) {
  const int whence = origin == TXpSeekOrigin::soBeginning ? SEEK_SET : origin == TXpSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  off_t at = ::lseek(fHandle, static_cast<off_t>(offset), whence);
  // When the asked-for seek is refused (a negative target, say), the answer is the unchanged
  // current position, or 0 if even that cannot be had.
  if (at < 0) at = ::lseek(fHandle, 0, SEEK_CUR);  // a refused seek leaves the position
  return at < 0 ? 0 : static_cast<std::int64_t>(at);
}

std::int64_t TXpFileStream::Size() {
  struct stat info {};
  // An fstat failure reports size 0 rather than raising.
  return ::fstat(fHandle, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
}
