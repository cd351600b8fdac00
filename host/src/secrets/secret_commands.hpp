// secret_get / secret_set / secret_delete: the rules, then the credential store.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "lib/result.hpp"
#include "platform/secret_backend.hpp"

namespace jabberden::secrets {

class SecretCommands {
 public:
  SecretCommands(platform::SecretBackend& backend, std::string service)
      : backend_(backend), service_(std::move(service)) {}

  // Blocking: the dispatcher runs these on task-pool workers. A missing secret reads as null
  // and deletes successfully. Values never appear in any error text or log.
  Result<nlohmann::json> get(const std::string& key);
  Result<nlohmann::json> set(const std::string& key, const std::string& value);
  Result<nlohmann::json> remove(const std::string& key);

 private:
  platform::SecretBackend& backend_;
  std::string service_;
};

}  // namespace jabberden::secrets
