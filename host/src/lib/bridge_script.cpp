/*
 * Builds the JavaScript that joins a page to the host: the script injected into the page, and the
 * short scripts that bring answers and events back. In the page, invoke keeps a promise's
 * callbacks under a fresh id and posts that id with the command, arguments and token; a script
 * from reply_script later settles the promise with the same id. Scripts from emit_script run the
 * handlers registered for an event name. Values enter script text as string literals, and only the
 * transport goes in as code.
 */
#include "lib/bridge_script.hpp"

#include <random>

namespace jabberden {

using nlohmann::json;

namespace {

// A JSON text as a JavaScript string literal (JSON string syntax is valid JavaScript).
std::string js_string(const std::string& text) {
  // With the replace handler, invalid UTF-8 becomes U+FFFD; the default handler would throw.
  return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

// An entry leaves `pending` before its promise is settled, so a second reply with the same id does
// nothing. `__emit` loops over a copy of the set, so a handler may unsubscribe while it runs.
constexpr const char* kTemplate = R"js((() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__JABBERDEN_HOST__')) return;
  if (location.origin !== @OWN_ORIGIN@) return;
  const channel = @TRANSPORT@;
  const token = @TOKEN@;
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;
  const parse = (text) => {
    try { return JSON.parse(text); } catch (_) { return null; }
  };
  const host = {
    platform: @PLATFORM@,
    serviceOrigin: @ORIGIN@,
    version: @VERSION@,
    invoke(cmd, args) {
      return new Promise((resolve, reject) => {
        const id = nextId++;
        const name = String(cmd);
        // The host cannot read a lone surrogate (half an emoji), and could not even answer.
        // With the u flag a surrogate pair is one code point: only a lone half matches.
        const lone = /\p{Cs}/u;
        const wellFormed = (key, value) => {
          if (lone.test(String(key)) || (typeof value === 'string' && lone.test(value)))
            throw new Error('invalid args for command ' + name + ': text that is not valid Unicode');
          return value;
        };
        pending.set(id, { resolve, reject });
        try {
          channel.post(JSON.stringify({ id, cmd: name, args: args === undefined ? {} : args, token }, wellFormed));
        } catch (e) {
          pending.delete(id);
          reject(e instanceof Error ? e : new Error(String(e)));
        }
      });
    },
    listen(event, handler) {
      const name = String(event);
      let set = listeners.get(name);
      if (!set) { set = new Set(); listeners.set(name, set); }
      const entry = (payload) => handler(payload);
      set.add(entry);
      return () => { set.delete(entry); };
    },
  };
  Object.defineProperty(host, '__reply', {
    value(id, ok, payloadJson) {
      const call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      const payload = parse(payloadJson);
      if (ok) call.resolve(payload);
      else call.reject(new Error(typeof payload === 'string' ? payload : String(payloadJson)));
    },
  });
  Object.defineProperty(host, '__emit', {
    value(name, payloadJson) {
      const set = listeners.get(name);
      if (!set) return;
      const payload = parse(payloadJson);
      for (const listener of [...set]) {
        try { listener(payload); } catch (e) { console.error(e); }
      }
    },
  });
  Object.freeze(host);
  Object.defineProperty(window, '__JABBERDEN_HOST__', { value: host, writable: false, configurable: false, enumerable: false });
})();
)js";

// The search goes on after the inserted text, so a `with` that contains `what` cannot loop: "a" to
// "aa" turns "aba" into "aabaa". `what` must not be empty, as it would be found without end.
void replace_all(std::string& text, const std::string& what, const std::string& with) {
  for (auto pos = text.find(what); pos != std::string::npos;
       pos = text.find(what, pos + with.size()))
    text.replace(pos, what.size(), with);
}

}  // namespace

std::string bridge_script(const BridgeFacts& facts) {
  std::string s = kTemplate;
  // The @ signs are part of each placeholder, so "@ORIGIN@" does not match inside "@OWN_ORIGIN@".
  // js_string adds the quotes, which is why the template has none around them.
  replace_all(s, "@OWN_ORIGIN@", js_string(facts.own_origin));
  replace_all(s, "@TOKEN@", js_string(facts.token));
  replace_all(s, "@PLATFORM@", js_string(facts.platform));
  replace_all(s, "@ORIGIN@", js_string(facts.service_origin));
  replace_all(s, "@VERSION@", js_string(facts.version));
  // Last: the transport is the backend's own code and is taken as it is.
  replace_all(s, "@TRANSPORT@", facts.transport);
  return s;
}

// The payload is encoded twice, as JSON and then as a string literal, because `__reply` runs
// JSON.parse on it. A null result arrives as the text "null". An error message is sent as a JSON
// string and rejects the promise.
std::string reply_script(long long id, const Result<json>& result) {
  const std::string payload =
      result.ok()
          ? result.value().dump(-1, ' ', false, json::error_handler_t::replace)
          : json(result.error().message).dump(-1, ' ', false, json::error_handler_t::replace);
  return "window.__JABBERDEN_HOST__.__reply(" + std::to_string(id) + ", " +
         (result.ok() ? "true" : "false") + ", " + js_string(payload) + ");";
}

// Encoded twice like a reply. The page drops an event that has no listeners.
std::string emit_script(const std::string& event, const json& payload) {
  return "window.__JABBERDEN_HOST__.__emit(" + js_string(event) + ", " +
         js_string(payload.dump(-1, ' ', false, json::error_handler_t::replace)) + ");";
}

// Each draw gives one hex digit, so the result is 32 characters, or 128 bits.
std::string random_token() {
  std::random_device rd;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 32; ++i) out.push_back(kHex[rd() % 16]);
  return out;
}

}  // namespace jabberden
