#pragma once

#include "record/harvest_store.h"

namespace velmofax::exporting {

// Writes finds to a file, one row each, replacing the file as a whole: nothing of the new
// content is visible before Commit() succeeds, and a writer destroyed without it leaves the old
// file as it was. Failures throw UserError naming the file.
class FindWriter {
public:
    virtual ~FindWriter() = default;
    // Whether the format has a row for the find; Add passes over one it has none for.
    virtual bool Takes(const record::FoundNumber& /*find*/) const { return true; }
    virtual void Add(const record::FoundNumber& find) = 0;
    virtual void Commit() = 0;
};

}  // namespace velmofax::exporting
