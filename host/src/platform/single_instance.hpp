// One running instance per user: a later start hands its command line to the first.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/result.hpp"

namespace jabberden::platform {

using ArgsHandler = std::function<void(std::vector<std::string> args)>;

class SingleInstance {
 public:
  virtual ~SingleInstance() = default;
  // Starts answering later starts on the main loop; `handler` runs on the main thread.
  virtual void listen(ArgsHandler handler) = 0;
};

struct Acquired {
  // Set when this process is the first instance; empty when the arguments were handed over.
  std::unique_ptr<SingleInstance> primary;
};

// Either becomes the first instance (listening at `socket_path`) or hands `args` to the one
// that runs and waits for its acknowledgement.
Result<Acquired> acquire_single_instance(const std::string& socket_path,
                                         const std::vector<std::string>& args);

}  // namespace jabberden::platform
