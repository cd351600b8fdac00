// The Dumpert media proxy behind the `dumpert` scheme. Arrives with later work.
#pragma once

namespace jabberden {

// The proxy's HTTP client; absent while the proxy is off.
struct DumpertProxy {};

}  // namespace jabberden
