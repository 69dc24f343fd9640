/*
 * Supplies a built-in list of keyword lines, converting each literal to GBK as it is copied out;
 * the lines carry no line breaks of their own.
 */
#include "files/default_keywords.h"

#include "text/gbk_codec.h"

namespace velmofax::files {

std::vector<std::string> DefaultKeywordLines() {
    static const char* const kLines[] = {
        "深圳 机械 传真:",  "深圳 化工 FAX:",  "深圳 旅游 FAX:",  "北京 酒店 传真:",
        "深圳 酒店 传真:",  "苏州 电子 传真:", "常州 机械 传真:", "上海 食品 FAX:",
        "上海 旅行社 FAX:", "上海 出口 传真:", "广州 服装 传真:", "苏州 电子 FAX:",
    };
    std::vector<std::string> lines;
    for (const char* line : kLines) {
        lines.push_back(text::Gbk(line));
    }
    return lines;
}

}  // namespace velmofax::files
