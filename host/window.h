// The window host: the emulated PC in a real SDL2 window, with the terminal it was started
// from as the DOS console.
//
// The window shows the screen as the emulated VGA draws it (320 x 400 in mode 13h, 720 x 400
// in text mode) at 4:3 with black bars, scaled crisply: nearest neighbour up to a whole
// multiple of the screen, then linear filtering to the window's size, so whole-number scales
// stay sharp. Frames are presented at their virtual time on the
// steady clock (the display's 70.086 Hz), sleeping between them, never spinning. Alt+Enter
// toggles fullscreen and never reaches the program; closing the window ends the run with exit
// code 0; SIGINT, SIGTERM, SIGHUP and SIGQUIT end it with 128 + the signal's number. When the program
// itself ends, the window closes and the text screen it left is drawn into the terminal.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "hw/machine.h"
#include "io/input_file.h"

namespace host {

struct WindowRun {
  std::string title;
  hw::MachineProfile profile;
  std::string stats_path;  // when set, every present's wall-clock time (host/present_stats.h) goes here
  const io::InputsRead* inputs = nullptr;  // the files the run read, which stats_path must not name
  std::string program_name = "retrace";  // names the program in its error messages
};

// Runs `program` on a new machine in a window until it ends or the window is closed, then
// draws the text screen it left into the terminal. Returns the process exit code. When no
// window can be opened, `without_display` (if given) may show the run another way and give
// its exit code, or give nullopt to have the missing display reported as usual.
int run_in_window(const WindowRun& run, const std::function<void(hw::Machine&)>& program,
                  const std::function<std::optional<int>()>& without_display = {});

// How one run of a program in a ProgramScreen ended.
enum class RunEnd {
  interrupted,    // the `interrupt` check said so
  restart_key,    // the user pressed R (only where the screen offers it)
  window_closed,  // the user closed the window
  signalled,      // SIGINT, SIGTERM, SIGHUP or SIGQUIT; `signal` says which
};
struct RunOutcome {
  RunEnd end = RunEnd::window_closed;
  int signal = 0;
};

// A screen that runs one program after another on fresh machines: the window of
// `retrace play --watch`, or a headless stand-in in tests. A program that ends leaves its
// last screen showing, and the run goes on until one of the ends above.
class ProgramScreen {
 public:
  virtual ~ProgramScreen() = default;
  // `interrupt` is asked once a frame; `on_first_frame` is called once, after the run's first
  // frame is on the screen.
  virtual RunOutcome run(const std::function<void(hw::Machine&)>& program, const std::function<bool()>& interrupt,
                         const std::function<void()>& on_first_frame) = 0;
};

// Runs `program` on `machine`; when it ends, the machine goes on showing its last screen,
// retrace after retrace, until the host stops the run.
void run_then_hold_last_screen(hw::Machine& machine, const std::function<void(hw::Machine&)>& program);

// The window as a ProgramScreen: opened once, kept open from run to run. R is a host key
// here: it ends the run with RunEnd::restart_key and never reaches the program.
class WindowSession : public ProgramScreen {
 public:
  // nullptr, with `error` set to one line, when no window can be opened.
  static std::unique_ptr<WindowSession> open(const WindowRun& run, std::string& error);
  ~WindowSession() override;
  RunOutcome run(const std::function<void(hw::Machine&)>& program, const std::function<bool()>& interrupt,
                 const std::function<void()>& on_first_frame) override;

 private:
  struct Parts;
  explicit WindowSession(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

// The largest 4:3 rectangle that fits in `width` x `height`, centred: x, y, w, h.
struct OutputRect {
  int x = 0, y = 0, w = 0, h = 0;
};
OutputRect fit_four_by_three(int width, int height);

// Whole multiples of a screen of `screen_width` x `screen_height` that the nearest-neighbour
// step scales to, the smallest that cover `rect` (at most 8).
struct Prescale {
  int x = 1, y = 1;
};
Prescale prescale_for(const OutputRect& rect, int screen_width, int screen_height);

}  // namespace host
