#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "record/harvest_store.h"

namespace velmofax::record_test {

// Where a store under test keeps its record, made fresh for each test case: a record file in a
// folder of its own (SqliteStores), or a schema of its own on the tests' PostgreSQL server
// (tests/server: PostgresStores).
class StoreBackend {
public:
    virtual ~StoreBackend() = default;
    // False (with the test failed) when the backend could not be made.
    virtual bool Ready() const = 0;
    // A new store on the backend's record; several may be open at once, also in forked
    // processes.
    virtual std::unique_ptr<record::HarvestStore> Open() = 0;
    // Makes the record the one the first version of the layout left (fixtures/record_v1*.sql).
    virtual void LoadVersionOne() = 0;
    // The same for version 3 (fixtures/record_v3*.sql), the last before contact kinds.
    virtual void LoadVersionThree() = 0;
    // The record's version as its own catalogue says.
    virtual int Version() = 0;
};

struct StoreKind {
    const char* name;
    std::function<std::unique_ptr<StoreBackend>()> make;
};

StoreKind SqliteStores();

// A fixture's text; the test fails when it cannot be read.
std::string ReadFixture(const std::filesystem::path& file);

// A kind shows as its name in test lists.
void PrintTo(const StoreKind& kind, std::ostream* out);

}  // namespace velmofax::record_test
