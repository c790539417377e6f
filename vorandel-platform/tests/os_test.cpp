/*
 * Tests the thin layer over system calls: wake-up descriptors, pipes and sockets, flushing, file
 * times, random bytes, the program's path and environment, and error texts. Where possible the
 * kernel is the judge, through poll, fcntl, stat or a child process that looks at what it
 * inherited. Two helpers query a descriptor, and a third builds a connected pair of sockets within
 * one thread. The tests do not depend on each other's order.
 */
#include "vorandel_platform/os.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "vorandel_platform/process.h"
#include "vorandel_platform/testing/temp_dir.h"

namespace vorandel_platform::os {
namespace {

using namespace std::chrono_literals;

// A wait of 0ms only looks and returns at once. A time-out, a failed poll and a descriptor that
// reports just an error or hang-up all count as not readable.
bool readable_within(int fd, std::chrono::milliseconds wait) {
  pollfd ready{fd, POLLIN, 0};
  return ::poll(&ready, 1, static_cast<int>(wait.count())) == 1 && (ready.revents & POLLIN) != 0;
}

bool is_close_on_exec(int fd) {
  const int flags = ::fcntl(fd, F_GETFD);
  // The sign is tested first because a failed fcntl returns -1, which has every bit set and would
  // pass for close-on-exec.
  return flags >= 0 && (flags & FD_CLOEXEC) != 0;
}

// A listening socket on the loopback, a client connected to it and the server's end.
struct LoopbackConnection {
  UniqueFd listener;
  UniqueFd client;
  UniqueFd accepted;
};

std::optional<LoopbackConnection> connect_over_loopback() {
  auto listener = open_stream_socket(AF_INET);
  auto client = open_stream_socket(AF_INET);
  if (!listener || !client) return std::nullopt;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  // The port in the address is zero, so bind picks a free one and getsockname writes it back for
  // connect to use; the order of the calls matters. With the socket listening, the kernel
  // completes the connection by itself, so connect returns before accept is called and no second
  // thread is needed.
  if (::bind(listener->get(), generic, sizeof address) != 0 ||
      ::getsockname(listener->get(), generic, &size) != 0 || ::listen(listener->get(), 1) != 0 ||
      ::connect(client->get(), generic, sizeof address) != 0) {
    return std::nullopt;
  }
  auto accepted = accept_connection(listener->get());
  if (!accepted) return std::nullopt;
  return LoopbackConnection{std::move(*listener), std::move(*client), std::move(*accepted)};
}

TEST(OsWakeUp, NotifyMakesItReadableUntilDrained) {
  auto wake = WakeUp::open();
  ASSERT_TRUE(wake);
  EXPECT_FALSE(readable_within(wake->fd(), 0ms));
  wake->notify();
  // Two notifications before a drain merge into one: the single drain below must leave nothing to
  // read.
  wake->notify();
  EXPECT_TRUE(readable_within(wake->fd(), 0ms));
  EXPECT_TRUE(readable_within(wake->fd(), 0ms));  // looking does not take it
  wake->drain();
  EXPECT_FALSE(readable_within(wake->fd(), 0ms));
  wake->drain();  // nothing to take: returns at once
  wake->notify();
  EXPECT_TRUE(readable_within(wake->fd(), 0ms));
}

TEST(OsWakeUp, NotifyFromAnotherThreadEndsAWaitingPoll) {
  auto wake = WakeUp::open();
  ASSERT_TRUE(wake);
  std::thread notifier([&] {
    std::this_thread::sleep_for(50ms);
    wake->notify();
  });
  // The 60 seconds are only a ceiling; poll returns as soon as the notification arrives. One sent
  // before poll starts is not lost either, as the descriptor stays readable until drained.
  EXPECT_TRUE(readable_within(wake->fd(), 60s));
  notifier.join();
}

TEST(OsWakeUp, ThousandsOfNotificationsNeverBlockTheNotifier) {
  auto wake = WakeUp::open();
  ASSERT_TRUE(wake);
  // Nothing drains while this loop runs, so a notify that waited for room would hang the test
  // here.
  for (int i = 0; i < 100'000; ++i) wake->notify();  // more than a pipe holds
  EXPECT_TRUE(readable_within(wake->fd(), 0ms));
  wake->drain();
  EXPECT_FALSE(readable_within(wake->fd(), 0ms));
}

TEST(OsDescriptors, EveryDescriptorHandedOutIsCloseOnExecAndNoneReachesAChild) {
  auto pipe = open_pipe();
  auto wake = WakeUp::open();
  auto connection = connect_over_loopback();
  ASSERT_TRUE(pipe && wake && connection);

  const std::vector<int> fds = {pipe->read.get(),
                                pipe->write.get(),
                                wake->fd(),
                                connection->listener.get(),
                                connection->client.get(),
                                connection->accepted.get()};
  for (int fd : fds) EXPECT_TRUE(is_close_on_exec(fd)) << fd;

  // The child names every one of them that it holds open.
  ProcessSpec spec{
      .argv = {"sh", "-c", "for fd; do if [ -e /dev/fd/$fd ]; then echo $fd; fi; done", "sh"}};
  // The last "sh" in argv becomes $0, so the numbers appended here are $1 onwards, which "for fd"
  // walks through.
  for (int fd : fds) spec.argv.push_back(std::to_string(fd));
  auto run = run_child_process(spec, CancellationToken());
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->exit_code, 0);
  // Each inherited descriptor would print its number, so a failure shows which one leaked.
  EXPECT_EQ(run->stdout_data, "");
}

TEST(OsDescriptors, SendingToAConnectionWhosePeerLeftFailsWithoutSigpipe) {
  // This test process does not ignore SIGPIPE: a send that raised it would end the test run.
  auto connection = connect_over_loopback();
  ASSERT_TRUE(connection);
  connection->client.reset();
  const std::string chunk(64 * 1024, 'x');
  ssize_t sent = 0;
  // The first sends can succeed, because the kernel accepts the data before it learns that the
  // peer is gone. The loop goes on until one fails, with a bound so that it ends in any case.
  for (int i = 0; i < 1000 && sent >= 0; ++i) {
    sent = send_without_sigpipe(connection->accepted.get(), chunk.data(), chunk.size());
  }
  ASSERT_LT(sent, 0);
  // Which of the two errors appears depends on whether the connection's reset is reported by this
  // send or was already noted.
  EXPECT_TRUE(errno == EPIPE || errno == ECONNRESET) << error_text(errno);
}

TEST(OsFiles, FlushedBytesReadBackAndABadDescriptorIsAnError) {
  testing::TempDir dir;
  for (FlushScope scope : {FlushScope::Data, FlushScope::DataAndMetadata}) {
    const auto path = dir.path() / (scope == FlushScope::Data ? "data" : "all");
    // O_EXCL makes the open fail if the file already exists, so each scope gets a fresh file with
    // a name of its own.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd);
    const std::string bytes(100'000, 'b');
    ASSERT_EQ(::write(fd.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    auto flushed = flush_to_disk(fd.get(), scope);
    EXPECT_TRUE(flushed) << error_text(flushed.error());
    ASSERT_TRUE(fd.close());
    EXPECT_EQ(testing::read_bytes(path), bytes);

    auto closed = flush_to_disk(fd.get(), scope);  // -1 once closed
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error(), EBADF);
  }
  // A directory can only be opened for reading, and flushing it is how a new name in it is made
  // durable, so the call must accept such a descriptor.
  UniqueFd directory(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(directory);
  EXPECT_TRUE(flush_to_disk(directory.get(), FlushScope::DataAndMetadata));
}

TEST(OsFiles, FileTimesKeepTheirNanoseconds) {
  testing::TempDir dir;
  const auto path = dir.path() / "f";
  testing::write_bytes(path, "x");
  // The first entry is the access time and the second the modification time. They differ in both
  // seconds and nanoseconds, so reading the wrong one would show.
  const timespec times[2] = {{1'600'000'000, 5}, {1'700'000'000, 123'456'789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);

  const FileTime modified = modification_time(info);
  EXPECT_EQ(modified, (FileTime{1'700'000'000, 123'456'789}));
  EXPECT_LT(modified, (FileTime{1'700'000'000, 123'456'790}));
  // utimensat cannot set the status change time; the kernel stamps it with the present, which is
  // later than the modification time chosen above.
  EXPECT_GT(status_change_time(info), modified);  // changed just now, by utimensat
  // The expected value goes through the same cast because the system clock may be coarser than a
  // nanosecond on some platforms.
  EXPECT_EQ(to_system_time(modified).time_since_epoch(),
            std::chrono::duration_cast<SystemTime::duration>(1'700'000'000s + 123'456'789ns));
}

TEST(OsRandom, FillsLongBuffersAndNeverRepeats) {
  // More than one call of the system's source takes, and not a multiple of it.
  std::vector<unsigned char> first(1000, 0), second(1000, 0);
  ASSERT_TRUE(fill_random(first));
  ASSERT_TRUE(fill_random(second));
  EXPECT_NE(first, second);
  // The bytes past the first call's share are filled too.
  const auto tail = std::span(first).subspan(256 * 3);
  EXPECT_TRUE(std::any_of(tail.begin(), tail.end(), [](unsigned char b) { return b != 0; }));
  std::vector<unsigned char> none;
  // An empty buffer is a success, not an error.
  EXPECT_TRUE(fill_random(none));
}

TEST(OsProgram, ExecutablePathNamesThisTestProgram) {
  const auto path = executable_path();
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->is_absolute()) << *path;
  // Compares the files themselves rather than their spelling, so a symbolic link along either path
  // does no harm.
  EXPECT_TRUE(std::filesystem::equivalent(
      *path,
      std::filesystem::path(VORANDEL_BINARY_DIR) / "vorandel-platform" / "vorandel-platform-tests"))
      << *path;
}

TEST(OsProgram, EnvironmentHoldsThisProcesssVariables) {
  ASSERT_EQ(::setenv("VORANDEL_OS_TEST", "a=b c", 1), 0);
  // The list is examined after the variable has been unset, so it must hold copies and not point
  // into the live environment.
  const auto variables = environment();
  ::unsetenv("VORANDEL_OS_TEST");
  // The value keeps every "=" after the name's.
  const std::pair<std::string, std::string> set{"VORANDEL_OS_TEST", "a=b c"};
  EXPECT_EQ(std::count(variables.begin(), variables.end(), set), 1);
}

TEST(OsErrors, ErrorTextsAreTheSystemsOwn) {
  EXPECT_EQ(error_text(ENOENT), "No such file or directory");
  EXPECT_EQ(error_text(EPIPE), "Broken pipe");
  // No system error has this number. Only the beginning is compared, since the rest of the text
  // depends on the C library.
  EXPECT_TRUE(error_text(99'999).starts_with("Unknown error")) << error_text(99'999);
}

}  // namespace
}  // namespace vorandel_platform::os
