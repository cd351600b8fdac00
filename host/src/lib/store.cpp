/*
 * Holds a JSON object in memory and keeps a file in step with it, answering named operations from
 * the page. load() replaces the object from disk; handle() picks the operation, and those that
 * change something write the whole file again before they answer. One mutex guards both data_ and
 * the file, and the methods ending in _locked expect the caller to hold it already.
 */
#include "lib/store.hpp"

#include <iostream>

#include "lib/atomic_file.hpp"

namespace jabberden {

using nlohmann::json;
using nlohmann::ordered_json;

KeyValueStore::KeyValueStore(std::filesystem::path file) : file_(std::move(file)) {}

Status KeyValueStore::load() {
  std::lock_guard lock(mutex_);
  auto read = read_file(file_);
  if (!read) return read.error();
  if (read.value().missing) {
    data_ = ordered_json::object();
    return ok_status();
  }
  // With exceptions switched off, bad text comes back as a discarded value, which the next test
  // catches. An empty file takes that route too.
  auto parsed = ordered_json::parse(read.value().contents, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    // Keep the unreadable file for the user instead of overwriting it on the next save.
    std::error_code ec;
    const auto aside = file_.string() + ".unreadable";
    std::filesystem::rename(file_, aside, ec);
    std::cerr << "Jabberden: " << file_.string() << " is not a JSON object; moved it to " << aside
              << " and started with empty settings\n";
    data_ = ordered_json::object();
    return ok_status();
  }
  data_ = std::move(parsed);
  return ok_status();
}

// An absent key and a stored null give the same answer here; only the "has" operation tells them
// apart.
json KeyValueStore::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto it = data_.find(key);
  return it == data_.end() ? json(nullptr) : json(*it);
}

Status KeyValueStore::save_locked() { return write_file_atomically(file_, data_.dump(2) + "\n"); }

Result<json> KeyValueStore::set_locked(const std::string& key, const json& value) {
  if (key.size() > kSettingKeyMaxLength)
    return fail("Die instellingsnaam is te lang: hoogstens " +
                std::to_string(kSettingKeyMaxLength) + " tekens.");
  // This text only measures the value. Invalid UTF-8 would make a plain dump throw, so it is
  // replaced while measuring.
  const std::string value_text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  if (value_text.size() > kSettingValueMaxBytes)
    return fail("Die instelling is te groot: hoogstens " +
                std::to_string(kSettingValueMaxBytes / 1024) + " kB.");
  // Kept to tell growth from shrinking. With a file of 1,200,000 bytes, a change that brings it to
  // 1,100,000 passes although the bound is 1,048,576, while one that brings it to 1,200,001 is
  // refused.
  const std::string before = data_.dump(2) + "\n";
  // The change is made on a copy, so a broken bound or a failed write leaves data_ as it was.
  ordered_json next = data_;
  next[key] = value;
  std::string text = next.dump(2) + "\n";
  // A file that is already too large (written elsewhere) may still shrink.
  if (text.size() > kSettingsFileMaxBytes && text.size() > before.size())
    return fail("De instellingen worden te groot: samen hoogstens " +
                std::to_string(kSettingsFileMaxBytes / (1024 * 1024)) + " MB.");
  auto st = write_file_atomically(file_, text);
  if (!st) return st.error();
  data_ = std::move(next);
  return json(nullptr);
}

Result<json> KeyValueStore::handle(const std::string& op, const json& args) {
  const auto path = args.value("path", std::string());
  if (path != kSettingsFileName) {
    return fail("the store can only open " + std::string(kSettingsFileName) + ", not \"" + path +
                "\"");
  }
  // Read only by the operations that need a key. An absent or non-string key throws a JSON
  // exception out of handle().
  const auto key = [&] { return args.at("key").get<std::string>(); };
  const auto saved = [&](json answer) -> Result<json> {
    auto st = save_locked();
    if (!st) return st.error();
    return answer;
  };

  // Must come before the lock below: load() takes the same mutex, which is not recursive, so a
  // reload under the lock would hang.
  if (op == "reload") {
    auto st = load();
    if (!st) return st.error();
    return json(nullptr);
  }

  std::lock_guard lock(mutex_);
  if (op == "get") {
    const auto it = data_.find(key());
    return it == data_.end() ? json(nullptr) : json(*it);
  }
  if (op == "set") return set_locked(key(), args.at("value"));
  if (op == "has") return json(data_.contains(key()));
  if (op == "delete") {
    const bool existed = data_.erase(key()) > 0;
    // Nothing changed, so the file is not written.
    if (!existed) return json(false);
    return saved(true);
  }
  if (op == "clear" || op == "reset") {
    // The store has no defaults, so reset and clear are the same.
    data_ = ordered_json::object();
    return saved(nullptr);
  }
  if (op == "keys") {
    json out = json::array();
    // An ordered_json keeps insertion order, so keys, values and entries line up with each other.
    for (const auto& [k, v] : data_.items()) out.push_back(k);
    return out;
  }
  if (op == "values") {
    json out = json::array();
    for (const auto& [k, v] : data_.items()) out.push_back(json(v));
    return out;
  }
  if (op == "entries") {
    json out = json::array();
    for (const auto& [k, v] : data_.items()) out.push_back(json::array({k, json(v)}));
    return out;
  }
  if (op == "length") return json(data_.size());
  if (op == "save") return saved(nullptr);
  return fail("the store has no operation " + op);
}

}  // namespace jabberden
