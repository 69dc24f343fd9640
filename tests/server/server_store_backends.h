#pragma once

#include "tests/record/record_store_backends.h"

namespace velmofax::server_test {

// Stores on the tests' PostgreSQL server, each test case in a schema of its own.
record_test::StoreKind PostgresStores();

}  // namespace velmofax::server_test
