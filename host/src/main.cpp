/*
 * Hands the command line to run_host() and exits with its result.
 */
#include "lib/app.hpp"

int main(int argc, char** argv) { return jabberden::run_host(argc, argv); }
