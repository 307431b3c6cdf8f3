/*
 * Creates a uniquely named folder under the system's temporary folder with mkdtemp and deletes it
 * with everything inside when the TempDir goes out of scope. Beside it sit helpers for tests: read
 * or write a whole file as bytes, get a file's size, and run a shell command capturing its
 * combined output.
 */
#include "tests/support/temp_dir.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace melodrift::testing {

TempDir::TempDir() {
  // mkdtemp replaces the trailing six X's in place, so the template must be a writable string;
  // data() gives that buffer.
  std::string tmpl = (std::filesystem::temp_directory_path() / "melodrift-test-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Owner permissions are added first so that a test which left the folder unreadable or
  // unwritable cannot stop remove_all; both calls report errors through ec, so the destructor
  // never throws.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name) const {
  return path_ + "/" + name;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

long long FileSize(const std::string& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  // file_size fails for a missing path or a non-regular file; both give -1.
  return ec ? -1 : static_cast<long long>(size);
}

std::pair<int, std::string> RunCommand(const std::string& command) {
  std::string output;
  // " 2>&1" sends the command's standard error into the same pipe as its standard output.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {-1, output};
  std::array<char, 4096> buffer;
  while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
    output.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  // A command ended by a signal has no exit status and yields -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace melodrift::testing
