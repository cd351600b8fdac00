#pragma once

#include <chrono>
#include <memory>

#include "platform/secret_backend.hpp"

namespace jabberden::platform {

// The Secret Service through libsecret. Each call runs the asynchronous libsecret operation on
// a private main context of the calling thread and cancels it after `limit`.
std::unique_ptr<SecretBackend> make_libsecret_backend(std::chrono::milliseconds limit);

}  // namespace jabberden::platform
