// The headless backend: every platform service in memory, with a virtual
// clock that tests drive. Install() puts a fresh set in place; tests call it
// again to start from a clean state.
#pragma once

namespace platform::headless {

void Install();

}  // namespace platform::headless
