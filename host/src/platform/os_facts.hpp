// Facts about the computer that the page may ask for.
#pragma once

#include <string>

namespace jabberden::platform {

std::string host_name();
// "windows", "macos" or "other".
const char* platform_kind();
// The per-user application folder (settings, window state, web view data).
std::string application_folder(const char* identifier);
// The folder for the single-instance socket.
std::string runtime_folder();

}  // namespace jabberden::platform
