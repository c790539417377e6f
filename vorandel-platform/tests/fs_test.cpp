/*
 * Runs the file helpers on real files, links, FIFOs and directories, and checks content, modes,
 * leftovers and errors. Each test gets its own temporary directory through the fixture. Failures
 * come back as values that carry a code, a text and marks for special cases, so a test first
 * asserts success or failure and then looks inside. The expected texts hold Linux error numbers,
 * such as 40 for a link loop.
 */
#include "vorandel_platform/fs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "vorandel_platform/testing/fifo.h"
#include "vorandel_platform/testing/temp_dir.h"
#include "vorandel_platform/unique_fd.h"

namespace vorandel_platform {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;

class FsTest : public ::testing::Test {
 protected:
  // Names come in whatever order the directory yields them, so a comparison with a whole list is
  // reliable only while a single name is expected.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  testing::TempDir temp_{"vorandel-fs-test"};
  // Bound from temp_, so it must stay declared below it: members are initialised in order of
  // declaration.
  const fs::path& root_ = temp_.path();
};

TEST_F(FsTest, AtomicWriteSetsModeAndLeavesNoTemporaryFile) {
  const fs::path file = root_ / "data.json";
  // Under this umask a plain create with 0644 would end up as 0600, so the check below passes only
  // if the mode is set regardless of it.
  const mode_t old_umask = ::umask(0077);
  ASSERT_TRUE(atomic_write_file(file, "first", 0644));
  ::umask(old_umask);
  EXPECT_EQ(mode_of(file), 0644u);  // exactly the mode asked for, whatever the umask

  // With no mode given the file gets 0600, and the 0644 of the file it replaces is not carried
  // over.
  ASSERT_TRUE(atomic_write_file(file, "second"));
  EXPECT_EQ(mode_of(file), 0600u);
  auto content = read_file(file, 100);
  ASSERT_TRUE(content);
  EXPECT_EQ(*content, "second");
  // A temporary file left in this directory would show up as a second name.
  EXPECT_EQ(entries(), std::vector<std::string>{"data.json"});
}

TEST_F(FsTest, AtomicWriteReplacesASymlinkInsteadOfFollowingIt) {
  const fs::path target = root_ / "target";
  const fs::path link = root_ / "link";
  { std::ofstream(target) << "untouched"; }
  fs::create_symlink(target, link);
  ASSERT_TRUE(atomic_write_file(link, "new"));
  // Replacing the name drops the link itself. An open for writing would have followed it and
  // overwritten target.
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(*read_file(target, 100), "untouched");
  EXPECT_EQ(*read_file(link, 100), "new");
}

TEST_F(FsTest, AtomicWriteFailureIsAValueWithTheOsText) {
  auto missing_dir = atomic_write_file(root_ / "no" / "file", "x");
  ASSERT_FALSE(missing_dir);
  EXPECT_EQ(missing_dir.error().message(), "No such file or directory (os error 2)");
  EXPECT_TRUE(missing_dir.error().not_found());

  const fs::path dir = root_ / "is-a-dir";
  fs::create_directory(dir);
  // Unlike the case above, the parent exists, so the write can get as far as replacing the path,
  // which a directory does not allow.
  auto onto_dir = atomic_write_file(dir, "x");
  ASSERT_FALSE(onto_dir);
  EXPECT_EQ(onto_dir.error().code, EISDIR);
  // The one entry is is-a-dir itself.
  EXPECT_EQ(entries().size(), 1u);  // the temporary file was removed
}

TEST_F(FsTest, AtomicWriteRefusesWhatTheReaderWouldRefuse) {
  const fs::path file = root_ / "state.json";
  ASSERT_TRUE(atomic_write_file(file, "old"));
  // The last argument caps the size. Five bytes against a cap of 4 are refused with the old
  // content still in place, so a reader with the same cap can go on reading the file.
  auto too_big = atomic_write_file(file, "12345", 0600, 4);
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error().code, EFBIG);
  EXPECT_EQ(too_big.error().message(),
            "refused to write 5 bytes: the file may hold at most 4 bytes");
  EXPECT_EQ(*read_file(file, 4), "old");
  EXPECT_EQ(entries(), std::vector<std::string>{"state.json"});  // nothing else was written

  ASSERT_TRUE(atomic_write_file(file, "1234", 0600, 4));  // exactly what the reader takes
  EXPECT_EQ(*read_file(file, 4), "1234");
}

TEST_F(FsTest, EnsurePrivateDirCreatesParentsWith0700) {
  const fs::path deep = root_ / "a" / "b" / "c";
  ASSERT_TRUE(ensure_private_dir(deep));
  // The parents made on the way are private too, not only the last directory.
  EXPECT_EQ(mode_of(root_ / "a"), 0700u);
  EXPECT_EQ(mode_of(deep), 0700u);
  EXPECT_TRUE(ensure_private_dir(deep));  // existing: fine

  { std::ofstream(root_ / "file") << "x"; }
  // A regular file stands where a parent directory is needed, so nothing can be created below it.
  auto not_dir = ensure_private_dir(root_ / "file" / "sub");
  ASSERT_FALSE(not_dir);
  EXPECT_EQ(not_dir.error().message(), "Not a directory (os error 20)");
}

TEST_F(FsTest, ReadFileHonoursTheCap) {
  const fs::path file = root_ / "f";
  { std::ofstream(file) << "12345"; }
  // The cap is inclusive: five bytes fit a cap of 5. With a cap of 4 the result is an error, not
  // the first four bytes.
  EXPECT_EQ(*read_file(file, 5), "12345");
  auto too_big = read_file(file, 4);
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error().message(), "file is larger than 4 bytes");
  EXPECT_TRUE(read_file(root_ / "missing", 4).error().not_found());
}

TEST_F(FsTest, Utf8FileRefusesOtherBytes) {
  testing::write_bytes(root_ / "good", "h\xC3\xA9");
  // C3 opens a two-byte sequence, so a file that ends there is not valid UTF-8.
  testing::write_bytes(root_ / "bad", "h\xC3");
  EXPECT_EQ(*read_utf8_file(root_ / "good", 16), "h\xC3\xA9");
  auto bad = read_utf8_file(root_ / "bad", 16);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "stream did not contain valid UTF-8");
  // The good file has three bytes. A cap of 2 would cut its last character in half, but the size
  // is what gets reported, not bad UTF-8.
  EXPECT_EQ(read_utf8_file(root_ / "good", 2).error().message(), "file is larger than 2 bytes");
}

TEST_F(FsTest, OnlyRegularFilesAreReadAndNothingWaitsOnAFifo) {
  testing::write_bytes(root_ / "file", "text");
  fs::create_symlink(root_ / "file", root_ / "link");
  testing::make_fifo(root_ / "fifo");
  fs::create_symlink(root_ / "fifo", root_ / "link-to-fifo");
  fs::create_directory(root_ / "dir");
  // The one FIFO that the cases reach, directly or through link-to-fifo.
  const std::vector<fs::path> fifos = {root_ / "fifo"};

  const std::string not_regular(kNotRegularFileText);
  const std::string is_dir = "Is a directory (os error 21)";
  const std::string link_refused = "Too many levels of symbolic links (os error 40)";
  struct Case {
    fs::path path;
    FileKind kind;
    std::string expected;  // the content, or the error text
    bool not_regular_file;
  };
  // Regular follows a link and judges what it leads to. RegularNoLink refuses the link itself, so
  // link-to-fifo gives the link error and no mark for its kind. Any still cannot read a directory,
  // but the failure is then a plain EISDIR without the mark.
  const std::vector<Case> cases = {
      {root_ / "file", FileKind::Regular, "text", false},
      {root_ / "file", FileKind::RegularNoLink, "text", false},
      {root_ / "file", FileKind::Any, "text", false},
      {root_ / "link", FileKind::Regular, "text", false},
      {root_ / "link", FileKind::RegularNoLink, link_refused, false},
      {root_ / "link", FileKind::Any, "text", false},
      {root_ / "fifo", FileKind::Regular, not_regular, true},
      {root_ / "fifo", FileKind::RegularNoLink, not_regular, true},
      {root_ / "link-to-fifo", FileKind::Regular, not_regular, true},
      {root_ / "link-to-fifo", FileKind::RegularNoLink, link_refused, false},
      {"/dev/null", FileKind::Regular, not_regular, true},
      {root_ / "dir", FileKind::Regular, is_dir, true},
      {root_ / "dir", FileKind::Any, is_dir, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string() + " " + std::to_string(static_cast<int>(c.kind)));
    auto read = testing::without_waiting_on(fifos, [&] { return read_file(c.path, 100, c.kind); });
    // A case that should fail but succeeds is caught here as well, since its content would not
    // equal the error text.
    if (read) {
      EXPECT_EQ(*read, c.expected);
      continue;
    }
    EXPECT_EQ(read.error().message(), c.expected);
    EXPECT_EQ(read.error().not_regular_file, c.not_regular_file);
    // A refusal because of the file's kind has no system error behind it, so its code is 0. A
    // directory is the exception and keeps EISDIR; the failures left over are refused links, with
    // ELOOP.
    EXPECT_EQ(read.error().code, c.expected == is_dir ? EISDIR : c.not_regular_file ? 0 : ELOOP);
  }

  // Nor does an open for writing wait for a FIFO's reader, and one for a regular file comes back
  // in blocking mode.
  auto written = testing::without_waiting_on(
      fifos, [&] { return open_regular_file(root_ / "fifo", O_WRONLY | O_CREAT | O_TRUNC, 0600); });
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().not_regular_file);
  EXPECT_EQ(written.error().message(), not_regular);
  auto made = open_regular_file(root_ / "new", O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(::fcntl(made->get(), F_GETFL) & O_NONBLOCK, 0);
  // The flags passed above do not ask for close-on-exec, so the function has to add it by itself.
  EXPECT_EQ(::fcntl(made->get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_TRUE(open_regular_file(root_ / "missing", O_RDONLY).error().not_found());

  // Relative to an open directory, as the confined image files are.
  UniqueFd dir(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(dir);
  EXPECT_TRUE(open_regular_file_at(dir.get(), "file", O_RDONLY | O_NOFOLLOW));
  auto fifo = testing::without_waiting_on(
      fifos, [&] { return open_regular_file_at(dir.get(), "fifo", O_RDONLY | O_NOFOLLOW); });
  ASSERT_FALSE(fifo);
  EXPECT_TRUE(fifo.error().not_regular_file);
}

// A link that loops or names nothing is something at its path: its open fails with the system's
// error, marked so that a walk can pass it over, and never counts as a missing file.
TEST_F(FsTest, ALinkThatLeadsToNoFileIsMarked) {
  testing::write_bytes(root_ / "file", "text");
  // A link to its own name, which the system gives up on with ELOOP.
  fs::create_symlink("loop", root_ / "loop");
  fs::create_symlink("missing", root_ / "dangling");
  fs::create_symlink("file/below", root_ / "through-a-file");
  fs::create_symlink("file", root_ / "link");
  fs::create_directory(root_ / "dir");
  // A relative target starts from the link's own directory, so this one leads back to root_/loop.
  // The link does not loop itself; it fails on a loop further along its way.
  fs::create_symlink("../loop/x", root_ / "dir" / "through-a-loop");

  const std::string loops = "Too many levels of symbolic links (os error 40)";
  const std::string missing = "No such file or directory (os error 2)";
  struct Case {
    fs::path path;
    int flags;
    std::string expected;  // the error text; empty when the open succeeds
    bool unresolved_link;
  };
  // The mark depends on what is at the path, not on the error alone. dangling and missing both
  // fail with error 2, but only dangling has a link there. For loop/x the loop lies in the
  // directory part, so the path itself is no link that could be marked.
  const std::vector<Case> cases = {
      {root_ / "loop", O_RDONLY, loops, true},
      {root_ / "dangling", O_RDONLY, missing, true},
      {root_ / "through-a-file", O_RDONLY, "Not a directory (os error 20)", true},
      {root_ / "dir" / "through-a-loop", O_RDONLY, loops, true},
      {root_ / "link", O_RDONLY, "", false},
      {root_ / "missing", O_RDONLY, missing, false},
      {root_ / "loop" / "x", O_RDONLY, loops, false},  // the loop is above the path
      // A caller that refuses links learns only that.
      {root_ / "loop", O_RDONLY | O_NOFOLLOW, loops, false},
      {root_ / "dangling", O_RDONLY | O_NOFOLLOW, loops, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string() + " " + std::to_string(c.flags));
    auto opened = open_regular_file(c.path, c.flags);
    // An empty text stands for success, so the checks on the error must be skipped.
    if (c.expected.empty()) {
      EXPECT_TRUE(opened);
      continue;
    }
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message(), c.expected);
    EXPECT_EQ(opened.error().unresolved_link, c.unresolved_link);
    // Error 2 counts as not found only when it comes without the mark: true for missing, false for
    // dangling.
    EXPECT_EQ(opened.error().not_found(), c.expected == missing && !c.unresolved_link);
    EXPECT_FALSE(opened.error().not_regular_file);
  }

  // The same question after any call that followed the link, relative to a directory too.
  EXPECT_TRUE(is_unresolved_link(root_ / "loop", ELOOP));
  EXPECT_FALSE(is_unresolved_link(root_ / "loop", EACCES));  // a failure of another kind
  EXPECT_FALSE(is_unresolved_link(root_ / "missing", ENOENT));
  UniqueFd dir(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(dir);
  // The bare name is looked up under dir, not under the working directory.
  EXPECT_TRUE(is_unresolved_link("dangling", ENOENT, dir.get()));
  auto relative = open_regular_file_at(dir.get(), "loop", O_RDONLY);
  ASSERT_FALSE(relative);
  EXPECT_TRUE(relative.error().unresolved_link);
}

TEST_F(FsTest, WriteAllAndReadFdRoundTripWhateverTheHint) {
  // 204,807 bytes: the odd 7 keep the size from being a multiple of a round buffer size, so the
  // end falls inside a buffer.
  const std::string bytes(200 * 1024 + 7, 'x');  // several growth steps
  {
    UniqueFd out(::open((root_ / "f").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(out);
    ASSERT_TRUE(write_all(out.get(), bytes));
    // An explicit close reports its result and leaves the object empty, so the destructor has
    // nothing left to close.
    EXPECT_TRUE(out.close());
    EXPECT_FALSE(out.valid());
  }
  struct Case {
    std::size_t max_bytes, hint, expected;
  };
  // The hint does not limit the result: 0 and 10 still give all the bytes. The cap does, even
  // below the hint: 100 gives the first 100 bytes. Unlike read_file, read_fd stops at the cap
  // without an error.
  const Case cases[] = {{SIZE_MAX, 0, bytes.size()},
                        {SIZE_MAX, bytes.size(), bytes.size()},
                        {SIZE_MAX, 10, bytes.size()},
                        {100, bytes.size(), 100},
                        {0, 0, 0}};
  for (const Case& c : cases) {
    UniqueFd in(::open((root_ / "f").c_str(), O_RDONLY | O_CLOEXEC));
    auto read = read_fd(in.get(), c.max_bytes, c.hint);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(*read, bytes.substr(0, c.expected)) << c.max_bytes << " " << c.hint;
  }
  // -1 is never an open descriptor, so the system's EBADF must come back as a value.
  auto closed = read_fd(-1, 10);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().code, EBADF);
}

TEST(UniqueFd, ClosesOnceAndHandsOver) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  UniqueFd read_end(fds[0]);
  UniqueFd write_end(fds[1]);
  UniqueFd moved = std::move(write_end);
  // The source must be empty after a move. Otherwise both objects would close the same number,
  // which might belong to another file by the second close.
  EXPECT_FALSE(write_end.valid());
  EXPECT_EQ(moved.get(), fds[1]);
  // release gives up the descriptor without closing it, so until the reset below nothing but raw
  // keeps track of it.
  const int raw = moved.release();
  EXPECT_FALSE(moved);
  moved.reset(raw);  // owned again, closed at the end of scope
  EXPECT_EQ(moved.get(), raw);
}

TEST_F(FsTest, HomeComesFromHomeThenTheAccountDatabase) {
  const char* saved = std::getenv("HOME");
  // The text is copied because setenv may invalidate the pointer from getenv. After that, saved
  // only tells whether HOME was set at all, which decides between setting and unsetting it at the
  // end.
  const std::string saved_home = saved != nullptr ? saved : "";

  ::setenv("HOME", root_.c_str(), 1);
  EXPECT_EQ(user_home_dir(), root_);
  EXPECT_EQ(*home_dir(), root_);
  EXPECT_EQ(*vorandel_home(), root_ / ".vorandel");

  ::setenv("HOME", "", 1);  // empty counts as unset: the account database decides
  auto from_database = user_home_dir();
  // The account may have no home directory recorded, so an empty result is accepted; an empty path
  // is not.
  if (from_database) {
    EXPECT_FALSE(from_database->empty());
  }
  // home_dir has to succeed even where user_home_dir finds nothing.
  auto home = home_dir();
  ASSERT_TRUE(home) << home.error().message();
  if (!from_database) {
    // No home at all: a private stand-in, never a shared directory.
    EXPECT_EQ(mode_of(*home), 0700u);
  }

  if (saved != nullptr) {
    ::setenv("HOME", saved_home.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

}  // namespace
}  // namespace vorandel_platform
