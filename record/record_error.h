#pragma once

#include <string>

#include "text/user_error.h"

namespace velmofax::record {

// A failure of the harvest record, its message (GBK) naming the record's file. It never stops a
// run: whoever holds the record turns it off and says so once.
class RecordError : public UserError {
public:
    explicit RecordError(const std::string& gbk_message) : UserError(gbk_message) {}
};

}  // namespace velmofax::record
