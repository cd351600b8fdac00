// Deep links: URLs of the schemes `jabberden` and `pellow` from the command line.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace jabberden {

class DeepLinks {
 public:
  using Listener = std::function<void(const std::vector<std::string>& urls)>;

  // The arguments that are deep links, in order.
  static std::vector<std::string> urls_in(const std::vector<std::string>& args);

  // The first start's links.
  void start_with(const std::vector<std::string>& args);
  // Links from a later start; listeners hear about a non-empty list.
  void arrive(const std::vector<std::string>& args);
  void subscribe(Listener listener);

  // `plugin:deep-link|get_current`: the links, or null when there are none.
  nlohmann::json current() const;

 private:
  std::vector<std::string> current_;
  std::vector<Listener> listeners_;
};

}  // namespace jabberden
