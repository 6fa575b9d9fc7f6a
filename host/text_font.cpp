#include "host/text_font.h"

namespace host {

// Made at build time by retrace_font_gen from the console fonts (see host/CMakeLists.txt).
extern const std::array<hw::u8, 256 * 16> kTextFontGlyphs;

const std::array<hw::u8, 256 * 16>& text_font() { return kTextFontGlyphs; }

}  // namespace host
