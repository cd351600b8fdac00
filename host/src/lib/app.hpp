// The host's start-up entry.
#pragma once

namespace jabberden {

// Runs the host to its end and returns the process exit code.
int run_host(int argc, char** argv);

}  // namespace jabberden
