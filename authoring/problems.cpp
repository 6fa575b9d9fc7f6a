#include "authoring/problems.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace authoring {

std::string format_problem(const SourceLocation& where, const std::string& message) {
  std::string line = where.file;
  if (where.line > 0) {
    line += ":" + std::to_string(where.line);
    if (where.column > 0) line += ":" + std::to_string(where.column);
  }
  return line + ": " + message;
}

bool read_whole_file(const std::string& path, std::string& bytes, std::string& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = "is a directory";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "read error";
    return false;
  }
  return true;
}

std::string write_file_atomically(const std::string& path, const std::vector<unsigned char>& bytes) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "is a directory";
  const std::string temporary = path + ".partial";
  std::FILE* out = std::fopen(temporary.c_str(), "wb");
  if (!out) return std::strerror(errno);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  const int saved_errno = errno;
  if (std::fclose(out) != 0 || !written) {
    std::remove(temporary.c_str());
    return written ? "cannot finish writing" : std::strerror(saved_errno);
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    std::remove(temporary.c_str());
    return reason;
  }
  return {};
}

}  // namespace authoring
