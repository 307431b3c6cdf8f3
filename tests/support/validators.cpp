/*
 * Builds shell command lines for the external Perl and Python readers kept in
 * MELODRIFT_SHARED_DIR/tools and the Python scripts in tests/fixtures, and runs them through
 * popen. Every path and argument goes through Quote before it reaches the shell. The availability
 * functions probe for the scripts and modules and return an empty string when all are present, or
 * a skip message that names the first thing missing. The check and dump variants differ only in
 * --quiet.
 */
#include "tests/support/validators.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>

namespace melodrift::testing {

namespace {

std::string ToolsDir() {
  return std::string(MELODRIFT_SHARED_DIR) + "/tools";
}

// Wraps the text in single quotes and turns each embedded quote into '\'' (close the quote, add an
// escaped quote, reopen). For example, it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

ValidatorResult Run(const std::string& command) {
  ValidatorResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  // When popen fails, the result keeps exit_code -1 and empty output.
  if (pipe == nullptr) return result;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) result.output.append(buf.data(), n);
  int status = ::pclose(pipe);
  // A command ended by a signal has no exit status, so the result is -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace

std::string ValidatorsUnavailableReason() {
  namespace fs = std::filesystem;
  // Both scripts must exist before the modules are probed, so a machine without the shared folder
  // is reported as such.
  if (!fs::exists(ToolsDir() + "/check_mdx.pl") || !fs::exists(ToolsDir() + "/check_dbf.py"))
    return "independent validators not found in " + ToolsDir() +
           " (the shared folder beside the clone); skipping";
  // perl -MXBase -e 1 only loads the module, so a nonzero exit means XBase cannot be loaded.
  if (Run("perl -MXBase -e 1").exit_code != 0)
    return "Perl XBase (libdbd-xbase-perl) is not installed; skipping";
  if (Run("/usr/bin/python3 -c 'import dbfread'").exit_code != 0)
    return "python3-dbfread is not installed; skipping";
  return "";
}

ValidatorResult CheckMdx(const std::string& dbf, const std::string& mdx, const std::string& tag) {
  // With --quiet the script only checks. Without it (DumpMdxOrder below) it prints the records in
  // index order.
  return Run("perl " + Quote(ToolsDir() + "/check_mdx.pl") + " --quiet " + Quote(dbf) + " " +
             Quote(mdx) + " " + Quote(tag));
}

ValidatorResult DumpMdxOrder(const std::string& dbf, const std::string& mdx,
                             const std::string& tag) {
  return Run("perl " + Quote(ToolsDir() + "/check_mdx.pl") + " " + Quote(dbf) + " " + Quote(mdx) +
             " " + Quote(tag));
}

ValidatorResult CheckDbf(const std::string& dbf, bool oem) {
  return Run("/usr/bin/python3 " + Quote(ToolsDir() + "/check_dbf.py") + " --quiet " +
             (oem ? "--oem " : "") + Quote(dbf));
}

ValidatorResult DumpDbf(const std::string& dbf, bool oem) {
  return Run("/usr/bin/python3 " + Quote(ToolsDir() + "/check_dbf.py") + " " +
             (oem ? "--oem " : "") + Quote(dbf));
}

namespace {

// One of our python scripts in tests/fixtures/ on one argument: its standard output only.
ValidatorResult RunFixtureScript(const char* script, const std::string& argument) {
  // The 2>/dev/null inside the parentheses discards the script's standard error. Run's outer 2>&1
  // then has nothing to merge, so only standard output is captured.
  return Run("( /usr/bin/python3 " +
             Quote(std::string(MELODRIFT_SOURCE_DIR) + "/tests/fixtures/" + script) + " " +
             Quote(argument) + " 2>/dev/null )");
}

}  // namespace

ValidatorResult DumpDbfAsDbfread(const std::string& dbf) {
  return RunFixtureScript("dbfread_dump.py", dbf);
}

ValidatorResult TagsByTheRules(const std::string& folder) {
  return RunFixtureScript("id3_rules_tags.py", folder);
}

std::string MutagenUnavailableReason() {
  if (Run("/usr/bin/python3 -c 'import mutagen'").exit_code != 0)
    return "python3-mutagen is not installed; skipping";
  return "";
}

std::string CorpusFile(const std::string& relative) {
  const std::string path = std::string(MELODRIFT_SHARED_DIR) + "/corpora/" + relative;
  // Anything that is not a regular file, including a missing shared folder, gives "".
  return std::filesystem::is_regular_file(path) ? path : std::string();
}

}  // namespace melodrift::testing
