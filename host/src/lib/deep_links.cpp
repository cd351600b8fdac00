/*
 * Picks the deep links out of a command line and keeps the latest set: the first start stores its
 * links silently, a later one also passes them to each listener.
 */
#include "lib/deep_links.hpp"

#include "lib/navigation.hpp"

namespace jabberden {

std::vector<std::string> DeepLinks::urls_in(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (const auto& a : args) {
    const std::string scheme = scheme_of(a);  // lower-cased
    if (scheme == "jabberden:" || scheme == "pellow:") out.push_back(a);
  }
  return out;
}

void DeepLinks::start_with(const std::vector<std::string>& args) { current_ = urls_in(args); }

void DeepLinks::arrive(const std::vector<std::string>& args) {
  auto urls = urls_in(args);
  // A later start without links leaves the earlier ones in place.
  if (urls.empty()) return;
  current_ = urls;
  for (const auto& l : listeners_) l(urls);
}

void DeepLinks::subscribe(Listener listener) { listeners_.push_back(std::move(listener)); }

nlohmann::json DeepLinks::current() const {
  if (current_.empty()) return nullptr;
  return current_;
}

}  // namespace jabberden
