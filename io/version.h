// The version of the tools, as `retrace --version` prints it and built images carry it.
#pragma once

namespace io {

inline constexpr const char* kVersion = "1.0";

}  // namespace io
