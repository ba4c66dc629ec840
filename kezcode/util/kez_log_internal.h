// The log's internals that its tests reach.
// Declared here, not in the module's header, and included by the module itself so that the compiler
// checks each declaration against its definition; each is documented at its definition.
#pragma once

#include <cstddef>

int _driver_log_pending();
void _driver_log_set_max(size_t bytes);
