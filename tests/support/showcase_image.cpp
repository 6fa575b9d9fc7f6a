// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/showcase_image.h"

#include <algorithm>
#include <numeric>

namespace fixtures {
namespace {

using intro::u8;

void text(std::vector<u8>& script, const std::string& words) { script.insert(script.end(), words.begin(), words.end()); }
void command(std::vector<u8>& script, std::initializer_list<u8> bytes) { script.insert(script.end(), bytes); }

}  // namespace

std::vector<u8> showcase_script() {
  using namespace intro;
  std::vector<u8> s;
  text(s, "WELCOME TO THE SHOWCASE...   ");
  command(s, {kCommandCyclePush, 237, 244, 1});
  text(s, "THE GOLD RUNS THROUGH THE LETTERS   ");
  command(s, {kCommandFaster, kCommandFaster});
  text(s, "FASTER NOW   ");
  command(s, {kCommandSlower, kCommandSlower, kCommandSlower});
  text(s, "AND SLOWER...   ");
  command(s, {kCommandFaster, kCommandCyclePop});
  text(s, "FROZEN IN PLACE   ");
  command(s, {kCommandCyclePush, 244, 250, 3});
  text(s, "A SECOND RANGE, FOUR FRAMES A STEP   ");
  command(s, {kCommandSlower, kCommandSlower});
  s.insert(s.end(), 70, ' ');  // at speed 0: one second standing still
  command(s, {kCommandFaster, kCommandFaster, kCommandPaletteCopy, 1, 8, 237});
  text(s, "MOONLIT LETTERS   ");
  command(s, {kCommandCyclePopRestore});
  text(s, "RESTORED   ");
  command(s, {kCommandPaletteCopy, 237, 244, 237});
  text(s, "AND GOLD AGAIN!         ");
  command(s, {kCommandRestart});
  return s;
}

intro::IntroBlocks make_showcase(const intro::IntroBlocks& base, const ShowcaseEffects& effects) {
  intro::IntroBlocks blocks = base;
  intro::IntroImage& im = blocks.fields();
  intro::set_start_state(im);
  im.pre_effect = effects.pre_effect;
  im.intro_effect = effects.intro_effect;
  im.exit_effect = effects.exit_effect;
  im.slide_in_step.set(4);
  im.slide_out_step.set(8);
  im.scroll_speed.set(2);

  // In: a diagonal sweep from the top-left corner. Out: every code once, scattered.
  std::vector<u8> sweep(160);
  std::iota(sweep.begin(), sweep.end(), u8{0});
  std::stable_sort(sweep.begin(), sweep.end(), [](u8 a, u8 b) { return (a >> 4) + (a & 15) < (b >> 4) + (b & 15); });
  std::copy(sweep.begin(), sweep.end(), im.tile_order_in);
  for (unsigned i = 0; i < 160; ++i) im.tile_order_out[i] = static_cast<u8>((i * 37) % 160);

  const std::vector<u8> script = showcase_script();
  std::fill(std::begin(im.script), std::end(im.script), u8{0});
  std::copy(script.begin(), script.end(), im.script);
  return blocks;
}

}  // namespace fixtures
