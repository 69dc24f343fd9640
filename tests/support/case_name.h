#pragma once

#include <gtest/gtest.h>

#include <string>

namespace velmofax::testing_support {

// Names a parameterised case after its table row's `name`, so that every CTest line says in
// words which case it is.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return std::string(info.param.name);
    }
};

}  // namespace velmofax::testing_support
