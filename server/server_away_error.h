#pragma once

#include <string>

#include "record/record_error.h"

namespace velmofax::server {

// The record's server could not be reached, or the connection broke during a call: the server
// may come back, so what was to be written can be kept locally and sent later. A write that
// failed this way may or may not have reached the server.
class ServerAwayError : public record::RecordError {
public:
    explicit ServerAwayError(const std::string& gbk_message) : record::RecordError(gbk_message) {}
};

}  // namespace velmofax::server
