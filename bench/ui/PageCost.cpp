// What this machine charges for the first touch of a memory page, the cost behind much of a
// window's start-up: every fresh heap page, every page of the window's backing store and every
// page of code or font read for the first time is one such touch. On a virtual machine with
// shadow page tables this is many times what it is on bare metal, so start-up figures from two
// machines compare only beside this one.
//
//   mzr4700-page-cost [--megabytes N] [--rounds R]   (default 8 MB, 9 rounds; medians printed)
//
// Three kinds of page, each in a fresh mapping of N MB per round:
//   fresh:     anonymous memory written once per page (a heap that grows);
//   populated: the same after MADV_POPULATE_WRITE, the mapping call included (a backing store
//              mapped ahead of painting);
//   file:      a file already in the page cache, read once per page (code and fonts).

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double MicrosecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// µs per page to write one byte of every page of a fresh anonymous mapping; with populate, the
// mapping call is timed with it. A negative result: the mapping could not be made.
double AnonymousPage(std::size_t bytes, std::size_t page, bool populate) {
  void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return -1;
  auto* bytesAt = static_cast<volatile char*>(mapped);
  const Clock::time_point start = Clock::now();
#ifdef MADV_POPULATE_WRITE
  if (populate) madvise(mapped, bytes, MADV_POPULATE_WRITE);
#else
  (void)populate;
#endif
  for (std::size_t at = 0; at < bytes; at += page) bytesAt[at] = 1;
  const double us = MicrosecondsSince(start);
  munmap(mapped, bytes);
  return us / static_cast<double>(bytes / page);
}

// µs per page to read one byte of every page of a file that is already in the page cache.
double FilePage(int fd, std::size_t bytes, std::size_t page) {
  void* mapped = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapped == MAP_FAILED) return -1;
  // Volatile: every read happens.
  const auto* bytesAt = static_cast<const volatile char*>(mapped);
  const Clock::time_point start = Clock::now();
  for (std::size_t at = 0; at < bytes; at += page) (void)bytesAt[at];
  const double us = MicrosecondsSince(start);
  munmap(mapped, bytes);
  return us / static_cast<double>(bytes / page);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t megabytes = 8;
  int rounds = 9;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--megabytes") == 0) megabytes = static_cast<std::size_t>(std::max(1, std::atoi(argv[i + 1])));
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t bytes = megabytes << 20;

  // The file: written once (so it is in the page cache), then unlinked while open.
  char path[] = "/tmp/mzr4700-page-cost-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    std::perror("mzr4700-page-cost: temporary file");
    return 1;
  }
  unlink(path);
  const std::vector<char> block(1 << 20, 'x');
  for (std::size_t written = 0; written < bytes; written += block.size()) {
    if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
      std::perror("mzr4700-page-cost: writing the temporary file");
      close(fd);
      return 1;
    }
  }

  std::vector<double> fresh, populated, file;
  for (int r = 0; r < rounds; ++r) {
    fresh.push_back(AnonymousPage(bytes, page, false));
    populated.push_back(AnonymousPage(bytes, page, true));
    file.push_back(FilePage(fd, bytes, page));
  }
  close(fd);
  const auto failed = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()) < 0; };
  if (failed(fresh) || failed(populated) || failed(file)) {
    std::fprintf(stderr, "mzr4700-page-cost: a mapping could not be made\n");
    return 1;
  }
  std::printf("page %zu bytes, %zu MB per kind, %d rounds (medians)\n", page, megabytes, rounds);
  std::printf("fresh page %.2f us; populated page %.2f us; page-cache page %.2f us\n", Median(fresh),
              Median(populated), Median(file));
  return 0;
}
