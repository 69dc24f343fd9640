// record_export RECORD TARGET: every find of a harvest record into TARGET, in the format its
// extension asks for; the timed side of export_vs_sqlite3.sh.

#include <cstdio>
#include <exception>

#include "export/find_export.h"
#include "record/sqlite_store.h"
#include "text/gbk_codec.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: record_export RECORD TARGET\n", stderr);
        return 2;
    }
    try {
        velmofax::record::SqliteStore store(argv[1]);
        const std::int64_t rows = velmofax::exporting::ExportFinds(store, {}, argv[2]);
        std::printf("%lld\n", static_cast<long long>(rows));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "record_export: %s\n",
                     velmofax::text::Utf8FromGbk(error.what()).c_str());
        return 1;
    }
    return 0;
}
