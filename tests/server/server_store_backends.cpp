#include "tests/server/server_store_backends.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "server/postgres_store.h"
#include "tests/server/postgres_test_server.h"

namespace velmofax::server_test {
namespace {

class PostgresBackend final : public record_test::StoreBackend {
public:
    bool Ready() const override { return schema_.Ready(); }
    std::unique_ptr<record::HarvestStore> Open() override {
        return std::make_unique<server::PostgresStore>(schema_.Url());
    }
    void LoadVersionOne() override { Load("record_v1_postgres.sql"); }
    void LoadVersionThree() override { Load("record_v3_postgres.sql"); }
    int Version() override {
        const std::string version =
            schema_.Query("SELECT version FROM velmofax_meta WHERE part = 'record'");
        return version.empty() || version[0] == '(' ? -1 : std::stoi(version);
    }

private:
    void Load(const char* fixture) {
        const std::string result = schema_.Query(
            record_test::ReadFixture(std::filesystem::path(VELMOFAX_SERVER_FIXTURES) / fixture));
        EXPECT_EQ(result.find("(error"), std::string::npos) << result;
    }

    ScratchSchema schema_;
};

}  // namespace

record_test::StoreKind PostgresStores() {
    return {"Postgres", [] { return std::make_unique<PostgresBackend>(); }};
}

}  // namespace velmofax::server_test
