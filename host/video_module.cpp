// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/video_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace host {
namespace {

// The folder of the running executable, with its trailing slash; empty when it cannot be read.
std::string executable_folder(std::string& error) {
  std::vector<char> path(4096);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) {
      error = std::string("cannot find the folder of the retrace binary: /proc/self/exe: ") + std::strerror(errno);
      return {};
    }
    if (static_cast<std::size_t>(n) < path.size()) {
      const std::string exe(path.data(), static_cast<std::size_t>(n));
      return exe.substr(0, exe.rfind('/') + 1);
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

std::optional<VideoModule> VideoModule::load(std::string& error) {
#ifdef RETRACE_VIDEO_LEFT_OUT
  // Configured with RETRACE_VIDEO=OFF: no module was built to look for.
  error = "--video: this retrace was built without video capture (RETRACE_VIDEO=OFF)";
  return std::nullopt;
#endif
  const std::string folder = executable_folder(error);
  if (folder.empty()) return std::nullopt;
  // Beside the binary (a build tree), else where an installation puts it: PREFIX/bin/retrace
  // with PREFIX/lib/retrace/retrace-video.so. When neither is there, the line names the first.
  std::string file = folder + kVideoModuleFile;
  if (const std::string installed = folder + "../" + kVideoModuleInstallFolder + "/" + kVideoModuleFile;
      ::access(file.c_str(), F_OK) != 0 && ::access(installed.c_str(), F_OK) == 0) {
    file = installed;
  }
  // dlerror() mostly names the file itself; where it does not, the line does.
  const auto failed = [&](const char* why) {
    const std::string reason = why ? why : "unknown error";
    error = "--video: cannot load the video encoder: " +
            (reason.rfind(file, 0) == 0 ? reason : file + ": " + reason);
    return std::nullopt;
  };
  // An absolute path: dlopen searches nothing. The module stays loaded for the rest of the run,
  // since the sinks it makes run its code until they are gone.
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return failed(::dlerror());
  void* entry = ::dlsym(handle, kVideoModuleEntry);
  if (!entry) {
    failed(::dlerror());
    ::dlclose(handle);
    return std::nullopt;
  }
  return VideoModule(reinterpret_cast<OpenVideoSink*>(entry));
}

std::unique_ptr<FrameSink> VideoModule::open(const VideoSettings& settings, const hw::MachineProfile& display,
                                             const io::InputsRead* inputs) const {
  return std::unique_ptr<FrameSink>(entry_(settings, display, inputs));
}

}  // namespace host
