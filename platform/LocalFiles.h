#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The few file-system services the XML library and the readers need beyond
// their streams. Names are POSIX paths in UTF-8.
namespace localfiles {

// Creates a new, empty file with a unique name that starts with `prefix` in the
// system's temporary folder (TMPDIR when it names a folder, else /tmp) and
// answers its full name. Creation is atomic (O_EXCL), so the name is never one
// that someone else holds. Throws std::runtime_error naming the folder when the
// file cannot be created.
std::string CreateTempFile(const std::string& prefix);

// Removes a file; a file that is already gone is no failure. Never throws.
void RemoveFile(const std::string& path) noexcept;

// `folder` made absolute against the process's current folder and reduced
// lexically ("a/../b" is "b"), ending in '/'. An empty folder gives the current
// folder itself.
std::string AbsoluteFolder(const std::string& folder);

// Opens a regular file for reading, or refuses it with -1 and errno set:
// ENOENT and the like when the path names nothing that can be opened, EISDIR
// for a folder, EINVAL for anything else that is no regular file (a named
// pipe, a device, a socket, a file of /proc or /sys, whose open or reads may
// wait for ever or never end). The open never waits: it does not block on a
// pipe, and the file opened is looked at again, in case the path changed
// after it was first looked at. The descriptor is the caller's.
int OpenRegularFile(const std::string& path);

// Whether the path names a regular file that OpenRegularFile would open,
// without opening it.
bool IsRegularFile(const std::string& path);

// Whether the path lies on a file system of the kernel's own files (/proc,
// /sys), where listing a folder may read files that wait for ever. False when
// the path cannot be looked at.
bool IsOnKernelFileSystem(const std::string& path);

// The system's words for an errno of OpenRegularFile.
std::string OpenFailure(int error);

// A regular file open for reading at any offset; nothing is mapped, so a file
// that another program cuts short meanwhile reads as shorter.
class TReadableFile {
public:
  // Not open (IsOpen False, Error the errno) when OpenRegularFile refuses it.
  explicit TReadableFile(const std::string& path);
  ~TReadableFile();
  TReadableFile(const TReadableFile&) = delete;
  TReadableFile& operator=(const TReadableFile&) = delete;

  bool IsOpen() const { return fFd >= 0; }
  int Error() const { return fError; }
  // The size when it was opened.
  std::uint64_t Size() const { return fSize; }
  // Reads up to `size` bytes from `offset`; fewer at the end of the file and
  // none after a read error.
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) const;

private:
  int fFd = -1;
  int fError = 0;
  std::uint64_t fSize = 0;
};

}  // namespace localfiles
