/*
 * Splits a flag string at whitespace, leaves out remote-debugging flags with their values and
 * joins the rest with single spaces.
 */
#include "lib/engine_flags.hpp"

#include <sstream>
#include <string_view>

namespace jabberden {

std::string without_debugging_flags(const std::string& flags) {
  std::istringstream in(flags);
  std::string out;
  std::string flag;
  bool drop_value = false;
  while (in >> flag) {
    // A word starting with a dash is a flag of its own, so it is tested instead of swallowed as
    // the value.
    if (drop_value && flag.rfind('-', 0) != 0) {
      drop_value = false;  // "--remote-debugging-port 9222"
      continue;
    }
    drop_value = false;
    const std::string_view f = flag;
    // For `--remote-debugging-port=9222` the name is `remote-debugging-port`; without `=`, substr
    // cuts the huge count to the end.
    const std::size_t dashes = f.find_first_not_of('-');
    const std::string_view name =
        dashes == std::string_view::npos ? f : f.substr(dashes, f.find('=') - dashes);
    if (dashes != 0 && dashes != std::string_view::npos && name.rfind("remote-debugging", 0) == 0) {
      drop_value = f.find('=') == std::string_view::npos;
      continue;
    }
    if (!out.empty()) out += ' ';
    out += flag;
  }
  return out;
}

}  // namespace jabberden
