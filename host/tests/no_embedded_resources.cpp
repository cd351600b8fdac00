// Unit tests build no client into the host; their own tables are made in the tests.
#include "lib/resources.hpp"

namespace jabberden {
ResourceTable embedded_resources() { return {}; }
}  // namespace jabberden
