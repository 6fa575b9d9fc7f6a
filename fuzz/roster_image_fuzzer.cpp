// SPDX-License-Identifier: GPL-3.0-or-later
// Roster image files as `retrace check` and `retrace play` load them: any file gives either
// a roster that passes every check or problems, one line each naming the file. A roster that
// loads packs back into the same bytes and plays 200 frames headless without undefined
// behaviour. The input is a whole file, or patches over the built-in one (fuzz/fuzz_input.h).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_folder.h"
#include "fuzz/fuzz_input.h"
#include "host/capture.h"
#include "roster/assets.h"
#include "tools/retrace/show_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzzing::ScratchFolder folder;
  const std::string path = folder.file("roster.img");
  const std::vector<std::uint8_t> file = fuzzing::roster_image_from_input(data, size);
  folder.fill({{"roster.img", {reinterpret_cast<const char*>(file.data()), file.size()}}});
  const retrace::LoadedShow show = retrace::load_image(path);
  fuzzing::check_problem_lines(show.problems);
  if (!show.program) {
    if (show.problems.empty()) std::abort();
    for (const std::string& line : show.problems) {
      if (line.rfind(path + ": ", 0) != 0) std::abort();
    }
    return 0;
  }
  // No intro image fits the fuzzer's length limit or starts as a roster does, so a show that
  // loads is a roster.
  if (!show.problems.empty() || show.kind != retrace::LoadedShow::Kind::roster) std::abort();
  std::string error;
  const auto assets = roster::unpack_assets(file, error);
  if (!assets || roster::pack_assets(*assets) != file) std::abort();

  hw::Machine pc;
  host::CaptureHost capture(200, {});
  pc.set_host(&capture);
  pc.run(show.program);
  return 0;
}
