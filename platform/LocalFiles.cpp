/*
 * Gives the readers and the XML library their file services on top of POSIX calls: temporary files
 * made by mkostemp in TMPDIR or /tmp, removal, absolute folders and a guarded open.
 * OpenRegularFile is the gate that TReadableFile and IsRegularFile follow. It stats the path,
 * opens it without blocking, and checks the opened descriptor again for its type and for a proc or
 * sysfs file system. It then clears O_NONBLOCK. TReadableFile keeps the errno of a refusal and the
 * size at open, and reads with pread at absolute offsets, so no file position is shared between
 * calls.
 */
#include "platform/LocalFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace localfiles {

namespace {

// A TMPDIR that is unset, empty or not a folder falls back to /tmp; stat follows links, so a link
// to a folder is accepted.
std::string TempFolder() {
  // TMPDIR is honoured only when it names a folder, as mkstemp's callers expect.
  if (const char* dir = std::getenv("TMPDIR"); dir && dir[0] != '\0') {
    struct stat info {};
    if (::stat(dir, &info) == 0 && S_ISDIR(info.st_mode)) return dir;
  }
  return "/tmp";
}

}  // namespace

std::string CreateTempFile(const std::string& prefix) {
  std::string folder = TempFolder();
  if (folder.back() != '/') folder += '/';
  std::string pattern = folder + prefix + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // Only the name is wanted: the descriptor is closed at once and the empty file stays for the
  // caller, while O_CLOEXEC keeps the descriptor out of any child started meanwhile.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    throw std::runtime_error("Cannot create a temporary file in " + folder + ": " +
                             std::error_code(errno, std::generic_category()).message());
  }
  ::close(fd);
  return std::string(name.data());
}

void RemoveFile(const std::string& path) noexcept {
  if (!path.empty()) ::unlink(path.c_str());
}

std::string AbsoluteFolder(const std::string& folder) {
  std::error_code ignored;
  // On failure the error_code overload leaves base empty, so a relative folder stays relative; an
  // absolute folder replaces base under operator/. From "/home/u", "a/../b" becomes "/home/u/b/".
  std::filesystem::path base = std::filesystem::current_path(ignored);
  std::filesystem::path full = folder.empty() ? base : (base / folder);
  std::string text = full.lexically_normal().string();
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

namespace {

// The file systems of the kernel's own files: regular by their type, but of
// no fixed size, and some wait for ever (/proc/kmsg).
bool IsKernelFileSystem(const struct statfs& system) {
  constexpr long kProc = 0x9fa0, kSysfs = 0x62656572;  // PROC_SUPER_MAGIC, SYSFS_MAGIC
  return system.f_type == kProc || system.f_type == kSysfs;
}

bool IsKernelFile(int fd) {
  struct statfs system {};
  return ::fstatfs(fd, &system) == 0 && IsKernelFileSystem(system);
}

int TypeError(const struct stat& info) { return S_ISREG(info.st_mode) ? 0 : S_ISDIR(info.st_mode) ? EISDIR : EINVAL; }

}  // namespace

int OpenRegularFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return -1;
  if (const int error = TypeError(info)) {
    errno = error;
    return -1;
  }
  // What the path names may have changed since: the open must not wait for
  // a writer, and what it opened is looked at once more.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  // Each later check runs only while error is still 0, so the first failure's errno is the one
  // reported, and the descriptor is closed once on any path; errno is set after close, which may
  // change it.
  int error = ::fstat(fd, &info) != 0 ? errno : TypeError(info);
  if (error == 0 && IsKernelFile(fd)) error = EINVAL;
  const int flags = error == 0 ? ::fcntl(fd, F_GETFL) : -1;
  if (error == 0 && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) error = errno;
  if (error != 0) {
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return !IsOnKernelFileSystem(path);
}

bool IsOnKernelFileSystem(const std::string& path) {
  struct statfs system {};
  return ::statfs(path.c_str(), &system) == 0 && IsKernelFileSystem(system);
}

std::string OpenFailure(int error) {
  if (error == EINVAL) return "Not a regular file";
  return std::error_code(error, std::generic_category()).message();
}

TReadableFile::TReadableFile(const std::string& path) {
  fFd = OpenRegularFile(path);
  if (fFd < 0) {
    fError = errno;
    return;
  }
  struct stat info {};
  if (::fstat(fFd, &info) == 0 && info.st_size > 0) fSize = static_cast<std::uint64_t>(info.st_size);
}

TReadableFile::~TReadableFile() {
  if (fFd >= 0) ::close(fFd);
}

std::size_t TReadableFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t size) const {
  std::size_t done = 0;
  while (fFd >= 0 && done < size) {
    // pread may return fewer bytes than asked, so each pass resumes at offset + done; EINTR
    // retries, while 0 or an error stops. A 100-byte file read with ReadAt(90, buf, 20) gives 10,
    // then 0, and returns 10.
    const ssize_t got = ::pread(fFd, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace localfiles
