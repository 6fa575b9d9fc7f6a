// SPDX-License-Identifier: GPL-3.0-or-later
// A tmux pane as cells: the output of `capture-pane -p -e` (text with SGR colour changes)
// read back into characters with their colours, and a tmux server of the test's own.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tmux_pane {

struct Cell {
  std::uint32_t ch = ' ';
  std::optional<std::uint32_t> fg, bg;  // 0xRRGGBB; nullopt is the terminal's default
};

struct Pane {
  std::vector<std::vector<Cell>> rows;
  const Cell* at(int row, int col) const {
    if (row < 0 || row >= int(rows.size()) || col < 0 || col >= int(rows[std::size_t(row)].size())) return nullptr;
    return &rows[std::size_t(row)][std::size_t(col)];
  }
  std::string text(int row) const {
    std::string out;
    if (row < 0 || row >= int(rows.size())) return out;
    for (const Cell& c : rows[std::size_t(row)]) {
      const std::uint32_t u = c.ch;
      if (u < 0x80) out.push_back(char(u));
      else if (u < 0x800) { out.push_back(char(0xC0 | u >> 6)); out.push_back(char(0x80 | (u & 0x3F))); }
      else { out.push_back(char(0xE0 | u >> 12)); out.push_back(char(0x80 | (u >> 6 & 0x3F))); out.push_back(char(0x80 | (u & 0x3F))); }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }
};

// The 256-colour palette's colours 16..255 (the first 16 are xterm's defaults).
inline std::uint32_t palette256(unsigned n) {
  static constexpr std::array<std::uint32_t, 16> kBase{0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD,
                                                       0x00CDCD, 0xE5E5E5, 0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00,
                                                       0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  if (n < 16) return kBase[n];
  if (n >= 232) {
    const std::uint32_t v = 8 + 10 * (n - 232);
    return v << 16 | v << 8 | v;
  }
  static constexpr std::uint32_t kLevels[6] = {0, 95, 135, 175, 215, 255};
  n -= 16;
  return kLevels[n / 36] << 16 | kLevels[n / 6 % 6] << 8 | kLevels[n % 6];
}

inline Pane parse(const std::string& capture) {
  Pane pane;
  pane.rows.emplace_back();
  std::optional<std::uint32_t> fg, bg;
  bool reverse = false;
  for (std::size_t i = 0; i < capture.size();) {
    const auto b = static_cast<unsigned char>(capture[i]);
    if (b == '\n') {
      pane.rows.emplace_back();
      ++i;
      continue;
    }
    if (b == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < capture.size() && !(capture[j] >= 0x40 && capture[j] <= 0x7E)) ++j;
      if (j < capture.size() && capture[j] == 'm') {
        std::vector<unsigned> p;
        unsigned v = 0;
        bool any = false;
        for (std::size_t k = i + 2; k < j; ++k) {
          if (capture[k] == ';' || capture[k] == ':') {
            p.push_back(any ? v : 0);
            v = 0;
            any = false;
          } else if (capture[k] >= '0' && capture[k] <= '9') {
            v = v * 10 + unsigned(capture[k] - '0');
            any = true;
          }
        }
        p.push_back(any ? v : 0);
        for (std::size_t k = 0; k < p.size(); ++k) {
          const unsigned code = p[k];
          if (code == 0) { fg.reset(); bg.reset(); reverse = false; }
          else if (code == 7) reverse = true;
          else if (code == 27) reverse = false;
          else if (code >= 30 && code <= 37) fg = palette256(code - 30);
          else if (code >= 90 && code <= 97) fg = palette256(code - 90 + 8);
          else if (code >= 40 && code <= 47) bg = palette256(code - 40);
          else if (code >= 100 && code <= 107) bg = palette256(code - 100 + 8);
          else if (code == 39) fg.reset();
          else if (code == 49) bg.reset();
          else if ((code == 38 || code == 48) && k + 1 < p.size()) {
            std::optional<std::uint32_t> colour;
            if (p[k + 1] == 2 && k + 4 < p.size()) {
              colour = (p[k + 2] & 0xFF) << 16 | (p[k + 3] & 0xFF) << 8 | (p[k + 4] & 0xFF);
              k += 4;
            } else if (p[k + 1] == 5 && k + 2 < p.size()) {
              colour = palette256(p[k + 2]);
              k += 2;
            }
            (code == 38 ? fg : bg) = colour;
          }
        }
      }
      i = j + 1;
      continue;
    }
    std::uint32_t u = b;
    std::size_t length = 1;
    if (b >= 0xF0) { u = b & 0x07; length = 4; }
    else if (b >= 0xE0) { u = b & 0x0F; length = 3; }
    else if (b >= 0xC0) { u = b & 0x1F; length = 2; }
    for (std::size_t k = 1; k < length && i + k < capture.size(); ++k) u = u << 6 | (capture[i + k] & 0x3F);
    i += length;
    Cell cell{u, reverse ? bg : fg, reverse ? fg : bg};
    pane.rows.back().push_back(cell);
  }
  return pane;
}

// The colour a cell shows in its upper and lower half, as the host draws them: an upper half
// block in the foreground over the background, or one colour for a space.
struct Halves {
  std::optional<std::uint32_t> top, bottom;
};
inline Halves halves(const Cell& cell) {
  if (cell.ch == 0x2580) return {cell.fg, cell.bg};
  if (cell.ch == 0x2584) return {cell.bg, cell.fg};
  if (cell.ch == 0x2588) return {cell.fg, cell.fg};
  return {cell.bg, cell.bg};
}

// Runs a shell command, returning its standard output.
inline std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// A tmux server of its own (its own socket name), so tests side by side never meet; the
// server goes when the object does.
class Server {
 public:
  // `config`: the server's configuration file.
  Server(const std::string& name, const std::string& config)
      : socket_("retrace_" + name + "_" + std::to_string(::getpid())), config_(config) {}
  ~Server() { run("kill-server 2>/dev/null"); }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // `tmux -L socket -f config ARGS`, its standard output.
  std::string run(const std::string& arguments) const {
    return output_of("tmux -L " + socket_ + " -f '" + config_ + "' " + arguments);
  }
  std::string capture() const { return run("capture-pane -p -e -t 0 2>/dev/null"); }
  std::string plain() const { return run("capture-pane -p -t 0 2>/dev/null"); }
  std::string format(const std::string& variable) const {
    std::string v = run("display-message -p -t 0 '#{" + variable + "}' 2>/dev/null");
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
    return v;
  }

 private:
  std::string socket_, config_;
};

// Polls `ready` every 50 ms until it holds or `timeout` passes.
inline bool wait_for(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace tmux_pane
