// SPDX-License-Identifier: GPL-3.0-or-later
// pty_run: runs a program for a while and says what it cost, for the terminal host's
// benchmark.
//
//   pty_run [--pty COLUMNSxROWS] [--seconds S] [--key BYTES] [--read-rate BYTES_PER_S]
//           [--answer none|vt|sync|xterm] [--cell WxH] -- PROGRAM [ARGS...]
//
// With --pty the program runs in a pseudo-terminal of that size, read as fast as it writes
// (a terminal that never holds it back) or at most --read-rate bytes a second (a slow
// terminal or link), and every byte it writes is counted; after S
// seconds BYTES go in as typed keys (C escapes: \e, \x1b). Without --pty it runs with its
// output thrown away and gets SIGTERM after S seconds (the window host, under xvfb-run).
// Either way it has 5 more seconds to end. With --answer the reader answers the program's
// queries as a terminal would once it has read them (so on a slow link, late): "vt" only
// the device attributes and status reports every terminal answers; "sync" those and yes to
// synchronized output (mode 2026), and the frames drawn are counted too (frames=N
// frames_per_second=F at the end of the line); "xterm" as xterm 379
// (its version, 24-bit colour kept in DECRQSS); "none" (the default) nothing. --cell gives
// the pseudo-terminal a size in pixels too, of cells W x H pixels. One line comes
// out:
//   bytes=N seconds=S bytes_per_second=B user_s=U system_s=Y cpu_percent=P exit=E drain_s=D
// where D is how long output went on coming after the key went in (the program's end
// screen and whatever it still had queued for the terminal), up to its last byte read: the
// time from the key to the prompt.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const char c = text[++i];
    if (c == 'e') out.push_back('\x1b');
    else if (c == 'r') out.push_back('\r');
    else if (c == 'x' && i + 2 < text.size() + 1) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else out.push_back(c);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int columns = 0, rows = 0, cell_width = 0, cell_height = 0;
  double seconds = 10;
  double read_rate = 0;
  std::string key;
  std::string answer = "none";
  int at = 1;
  for (; at < argc; ++at) {
    const std::string a = argv[at];
    if (a == "--") {
      ++at;
      break;
    }
    if (a == "--pty" && at + 1 < argc) std::sscanf(argv[++at], "%dx%d", &columns, &rows);
    else if (a == "--seconds" && at + 1 < argc) seconds = std::atof(argv[++at]);
    else if (a == "--key" && at + 1 < argc) key = unescape(argv[++at]);
    else if (a == "--read-rate" && at + 1 < argc) read_rate = std::atof(argv[++at]);
    else if (a == "--answer" && at + 1 < argc) answer = argv[++at];
    else if (a == "--cell" && at + 1 < argc) std::sscanf(argv[++at], "%dx%d", &cell_width, &cell_height);
    else {
      std::fprintf(stderr, "pty_run: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (at >= argc) {
    std::fprintf(stderr, "usage: pty_run [--pty COLUMNSxROWS] [--seconds S] [--key BYTES] -- PROGRAM [ARGS...]\n");
    return 2;
  }
  const bool pty = columns > 0 && rows > 0;
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  int master = -1;
  pid_t child;
  if (pty) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_xpixel = static_cast<unsigned short>(columns * cell_width);
    size.ws_ypixel = static_cast<unsigned short>(rows * cell_height);
    child = forkpty(&master, nullptr, nullptr, &size);
  } else {
    child = fork();
    if (child == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
    }
  }
  if (child < 0) {
    std::perror("pty_run: fork");
    return 1;
  }
  if (child == 0) {
    execvp(argv[at], argv + at);
    std::perror("pty_run: exec");
    _exit(127);
  }

  long long bytes = 0;
  bool key_sent = false;
  // The queries this terminal answers, and how; the tail of what was read, for a query
  // split between two reads.
  struct Answer {
    const char* query;
    const char* reply;
  };
  std::vector<Answer> answers;
  if (answer == "vt" || answer == "xterm" || answer == "sync") {
    answers.push_back({"\x1b[c", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"});
    answers.push_back({"\x1b[5n", "\x1b[0n"});
  }
  if (answer == "sync") answers.push_back({"\x1b[?2026$p", "\x1b[?2026;2$y"});
  if (answer == "xterm") {
    answers.push_back({"\x1b[>0q", "\x1bP>|XTerm(379)\x1b\\"});
    answers.push_back({"\x1bP$qm\x1b\\", "\x1bP1$r0;48:2::1:2:3m\x1b\\"});
    answers.push_back({"\x1bP+q524742\x1b\\", "\x1bP0+r524742\x1b\\"});
    answers.push_back({"\x1b[?2026$p", "\x1b[?2026;0$y"});
  }
  // Frames drawn, where each is a synchronized update: the ends of updates read.
  long long frames = 0;
  std::string frame_tail;
  const auto count_frames = [&](const char* data, std::size_t n) {
    static constexpr std::string_view kUpdateEnd = "\x1b[?2026l";
    frame_tail.append(data, n);
    for (std::size_t at = frame_tail.find(kUpdateEnd); at != std::string::npos; at = frame_tail.find(kUpdateEnd, at + 1)) ++frames;
    frame_tail.erase(0, frame_tail.size() > kUpdateEnd.size() ? frame_tail.size() - (kUpdateEnd.size() - 1) : 0);
  };
  std::string tail;
  const auto answer_queries = [&](const char* data, std::size_t n) {
    if (answers.empty()) return;
    tail.append(data, n);
    std::string replies;
    std::size_t done = 0;
    for (;;) {
      std::size_t first = std::string::npos;
      const Answer* found = nullptr;
      for (const Answer& a : answers) {
        const std::size_t p = tail.find(a.query, done);
        if (p < first) {
          first = p;
          found = &a;
        }
      }
      if (found == nullptr) break;
      replies += found->reply;
      done = first + std::strlen(found->query);
    }
    if (!replies.empty() && write(master, replies.data(), replies.size()) < 0) std::perror("pty_run: write");
    tail.erase(0, std::max(done, tail.size() > 16 ? tail.size() - 16 : 0));
  };
  const auto key_at = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  const auto give_up = key_at + std::chrono::seconds(5);
  int status = 0;
  rusage usage{};
  auto key_sent_at = start, last_byte_at = start;
  bool exited = false;
  for (;;) {
    if (!exited && wait4(child, &status, WNOHANG, &usage) == child) {
      exited = true;
      if (!pty) break;
    }
    const auto now = Clock::now();
    if (!key_sent && now >= key_at) {
      key_sent = true;
      key_sent_at = now;
      if (pty && !key.empty()) {
        if (write(master, key.data(), key.size()) < 0) std::perror("pty_run: write");
      } else {
        kill(child, SIGTERM);
      }
    }
    if (now >= give_up) {
      if (!exited) {
        kill(child, SIGKILL);
        wait4(child, &status, 0, &usage);
      }
      break;
    }
    if (pty) {
      // A slow reader takes no more than its rate allows since the start.
      std::size_t allowed = 65536;
      if (read_rate > 0) {
        const double due = read_rate * std::chrono::duration<double>(now - start).count() - double(bytes);
        allowed = due < 1 ? 0 : std::min<std::size_t>(65536, std::size_t(due));
      }
      pollfd in{master, POLLIN, 0};
      if (allowed == 0) {
        usleep(2000);
      } else if (poll(&in, 1, 10) > 0) {
        char buffer[65536];
        const ssize_t n = read(master, buffer, allowed);
        if (n > 0) {
          bytes += n;
          last_byte_at = Clock::now();
          count_frames(buffer, std::size_t(n));
          answer_queries(buffer, std::size_t(n));
        } else if (exited) {
          break;  // the program has gone and everything it wrote is read
        }
      } else if (exited) {
        break;
      }
    } else {
      usleep(10000);
    }
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const double user = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6;
  const double system = double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
  const double drain = key_sent ? std::max(0.0, std::chrono::duration<double>(last_byte_at - key_sent_at).count()) : 0.0;
  std::printf("bytes=%lld seconds=%.2f bytes_per_second=%.0f user_s=%.2f system_s=%.2f cpu_percent=%.1f exit=%d drain_s=%.2f",
              bytes, elapsed, double(bytes) / elapsed, user, system, 100.0 * (user + system) / elapsed,
              WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), drain);
  if (answer == "sync") std::printf(" frames=%lld frames_per_second=%.1f", frames, double(frames) / elapsed);
  std::printf("\n");
  return 0;
}
