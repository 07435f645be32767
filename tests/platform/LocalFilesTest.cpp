/*
 * Tests the local file helpers against a temporary folder holding a ten-byte file, a symbolic link
 * to it and a named pipe. Each path goes through OpenRegularFile, IsRegularFile and TReadableFile,
 * which must agree on opening only regular files. A second test reads the file at given offsets,
 * including after another program truncates it.
 */
#include "platform/LocalFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"

namespace {

class LocalFiles : public ::testing::Test {
protected:
  // A failing symlink or mkfifo aborts the test before any case runs.
  void SetUp() override {
    std::ofstream(fFile, std::ios::binary) << "0123456789";
    ASSERT_EQ(::symlink(fFile.c_str(), fLink.c_str()), 0);
    ASSERT_EQ(::mkfifo(fPipe.c_str(), 0600), 0);
  }

  TTempFolder fTemp{"localfiles"};
  const std::string fFile = fTemp.Path("file");
  const std::string fLink = fTemp.Path("link");
  const std::string fPipe = fTemp.Path("pipe");
};

// Each refusal comes at once: a blocking open of the pipe would wait here for
// a writer that never comes.
TEST_F(LocalFiles, OnlyRegularFilesOpen) {
  struct TCase {
    std::string path;
    int error;  // 0: opens
  };
  const TCase cases[] = {
      {fFile, 0},
      {fLink, 0},
      {fPipe, EINVAL},
      {fTemp.Dir().string(), EISDIR},
      {"/dev/null", EINVAL},
      {"/proc/self/status", EINVAL},
      {fTemp.Path("missing"), ENOENT},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.path);
    // Cleared so that a code left by an earlier case cannot pass the errno check.
    errno = 0;
    const int fd = localfiles::OpenRegularFile(c.path);
    // A negative descriptor means refusal: the link opens like its target, while the pipe and
    // /dev/null exist but still fail with EINVAL.
    EXPECT_EQ(fd >= 0, c.error == 0);
    if (fd >= 0) {
      EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);  // reads wait for data as usual
      ::close(fd);
    } else {
      EXPECT_EQ(errno, c.error);
    }
    // The three helpers must report the same outcome and the same error code for each path.
    EXPECT_EQ(localfiles::IsRegularFile(c.path), c.error == 0);
    const localfiles::TReadableFile file(c.path);
    EXPECT_EQ(file.IsOpen(), c.error == 0);
    EXPECT_EQ(file.Error(), c.error);
  }
  EXPECT_EQ(localfiles::OpenFailure(EINVAL), "Not a regular file");
}

TEST_F(LocalFiles, AFileReadsAtAnyOffsetAndShorterWhenCut) {
  const localfiles::TReadableFile file(fFile);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Size(), 10u);
  char buffer[8] = {};
  // Asking for 8 bytes at offset 7 of ten gives the last 3 as a short count, not an error.
  ASSERT_EQ(file.ReadAt(7, buffer, sizeof buffer), 3u);
  EXPECT_EQ(std::string(buffer, 3), "789");
  ASSERT_EQ(::truncate(fFile.c_str(), 4), 0);  // another program cuts it meanwhile
  // After the cut to 4 bytes, offset 2 gives 2 bytes and offset 7 gives none.
  EXPECT_EQ(file.ReadAt(2, buffer, sizeof buffer), 2u);
  EXPECT_EQ(file.ReadAt(7, buffer, sizeof buffer), 0u);
  EXPECT_EQ(file.Size(), 10u);  // as it was opened
}

}  // namespace
