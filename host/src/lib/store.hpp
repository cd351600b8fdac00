// The key-value store behind `plugin:store|…`: one JSON object in `settings.json`.
#pragma once

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "lib/result.hpp"

namespace jabberden {

inline constexpr const char* kSettingsFileName = "settings.json";

// Bounds of what the page may keep here: far above real settings (the largest, per-member
// voice volumes, stays well under the value bound), low enough that a runaway page cannot fill
// the disk or make every start read megabytes.
inline constexpr std::size_t kSettingKeyMaxLength = 128;
inline constexpr std::size_t kSettingValueMaxBytes = 256 * 1024;  // as JSON text
inline constexpr std::size_t kSettingsFileMaxBytes = 1024 * 1024;

class KeyValueStore {
 public:
  explicit KeyValueStore(std::filesystem::path file);

  // Reads the file. A missing file is an empty store; a file that is not a JSON object is
  // moved aside (to "<name>.unreadable") so that nothing the user had is overwritten.
  Status load();

  // Answers one `plugin:store|<op>` call. Changes are written to disk at once (atomically).
  Result<nlohmann::json> handle(const std::string& op, const nlohmann::json& args);

  // One key, for the host's own reads (such as app.background).
  nlohmann::json get(const std::string& key) const;

  const std::filesystem::path& file() const { return file_; }

 private:
  Status save_locked();
  // Puts `value` under `key` unless that breaks a bound; writes the file.
  Result<nlohmann::json> set_locked(const std::string& key, const nlohmann::json& value);

  std::filesystem::path file_;
  mutable std::mutex mutex_;
  nlohmann::ordered_json data_ = nlohmann::ordered_json::object();
};

}  // namespace jabberden
