#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/record/record_store_backends.h"
#include "tests/record/record_test_data.h"

// What every store must do, whatever it keeps the record in: the cases are defined once and run
// on each kind of store (record_sqlite_store_test.cpp and record_postgres_store_test.cpp pick
// the kinds).

namespace velmofax::record_test {

class StoreBehaviourTest : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        backend_ = GetParam().make();
        if (!backend_->Ready()) {
            GTEST_FAIL() << "the store's backend could not be made";
        }
    }
    std::unique_ptr<record::HarvestStore> Open() { return backend_->Open(); }

    std::unique_ptr<StoreBackend> backend_;
    RecordTestData data_;
};

// Two runs: the first finds a Shenzhen number, a Shanghai one and the Shenzhen one again
// (skipped); the second another Shenzhen number, one that is not valid, and the Shanghai one.
struct FilterCase {
    const char* name;
    std::vector<int> runs;  // 1 and 2 for the two runs, 99 for none of them
    const char* region;
    bool valid_only;
    bool listed_only;
    bool distinct;
    std::vector<std::string> numbers;
};

std::vector<FilterCase> FilterCases();

// A case shows as its name in test lists.
void PrintTo(const FilterCase& c, std::ostream* out);

class FindFilterTest : public ::testing::TestWithParam<std::tuple<StoreKind, FilterCase>> {
protected:
    void SetUp() override {
        backend_ = std::get<0>(GetParam()).make();
        if (!backend_->Ready()) {
            GTEST_FAIL() << "the store's backend could not be made";
        }
    }

    std::unique_ptr<StoreBackend> backend_;
    RecordTestData data_;
};

// Names a case after its store kind and, for filter cases, its table row.
struct StoreCaseName {
    std::string operator()(const ::testing::TestParamInfo<StoreKind>& info) const {
        return info.param.name;
    }
    std::string operator()(
        const ::testing::TestParamInfo<std::tuple<StoreKind, FilterCase>>& info) const {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    }
};

}  // namespace velmofax::record_test
