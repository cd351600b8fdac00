// The operating system's credential store, one text secret per (service, account).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "secrets/secret_rules.hpp"

namespace jabberden::platform {

struct SecretOutcome {
  std::optional<secrets::Failure> failure;  // set when the store failed
  std::optional<std::string> value;         // lookups: the text, or nothing when missing
};

class SecretBackend {
 public:
  virtual ~SecretBackend() = default;
  // Each call blocks until the store answers (or its time limit passes); run them on workers.
  virtual SecretOutcome lookup(const std::string& service, const std::string& account) = 0;
  virtual SecretOutcome store(const std::string& service, const std::string& account,
                              const std::string& value) = 0;
  virtual SecretOutcome clear(const std::string& service, const std::string& account) = 0;
};

// The system's credential store. Each call gives up after `limit` (the store may wait on a
// prompt the user never answers).
std::unique_ptr<SecretBackend> make_secret_backend(std::chrono::milliseconds limit);

}  // namespace jabberden::platform
