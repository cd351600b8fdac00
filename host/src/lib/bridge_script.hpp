// The script the host injects at document start, and the scripts it evaluates to answer.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "lib/result.hpp"

namespace jabberden {

struct BridgeFacts {
  std::string platform;  // "windows" | "macos" | "other"
  std::string service_origin;
  std::string version;
  std::string token;  // proves that a message comes from the main frame's bridge
  std::string own_origin;  // the bridge only enters pages of this origin
  // A script expression for the web view's message channel: an object whose post(text) hands
  // a text to the host (the backend's own transport).
  std::string transport;
};

std::string bridge_script(const BridgeFacts& facts);

// window.__JABBERDEN_HOST__.__reply(id, ok, payloadJson)
std::string reply_script(long long id, const Result<nlohmann::json>& result);
// window.__JABBERDEN_HOST__.__emit(name, payloadJson)
std::string emit_script(const std::string& event, const nlohmann::json& payload);

// A fresh random token (hex).
std::string random_token();

}  // namespace jabberden
