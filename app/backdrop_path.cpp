// Finding the backdrop: the current folder first, then the program's own
// installation, located from the program's file alone.
#include "app/backdrop_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "base/files.h"

namespace app {

namespace {

// The folder part of a path, without the last slash ("" when it has none).
std::string_view FolderOf(std::string_view path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view NameOf(std::string_view path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string BackdropPathFor(std::string_view programPath) {
  const std::string local(kBackdropFileName);
  const std::string found = base::ResolveName(local);
  struct stat st;
  if (::lstat(found.c_str(), &st) == 0) return found;

  // Only an absolute path below the root says where the program lies.
  std::string_view folder = FolderOf(programPath);
  if (!programPath.starts_with('/') || folder.empty()) return local;
  std::string installed;
  if (NameOf(folder) == "bin") {
    installed = std::string(FolderOf(folder)) + "/share/kvreader/" + local;
  } else {
    installed = std::string(folder) + "/run/" + local;
  }
  // The reader's own path: the rules of typed names are not for it.
  return ::stat(installed.c_str(), &st) == 0 ? installed : local;
}

std::string BackdropPath() {
  static const std::string program = [] {
    char path[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
    return n > 0 && static_cast<size_t>(n) < sizeof path ? std::string(path, size_t(n))
                                                         : std::string();
  }();
  return BackdropPathFor(program);
}

}  // namespace app
