#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/engine_profiles.h"

namespace velmofax::harvest {

// velmofaxengines.ini, the optional file in the program directory that points engines at other
// hosts (a mirror, a proxy, a test server), mends the rules of a built-in engine whose pages
// changed, and defines further engines. UTF-8 text (a byte-order mark at the start is skipped);
// lines end at LF or CR LF.
//
// Before the first section, host lines, as the file always had them:
//
//   Name=home-host              the engine's home and query host
//   Name=home-host query-host   exactly one space between the two
//   # comment                   a line whose first byte is '#'
//                               an empty line
//
// Name is one of the built-in engines (Baidu, Google, Yahoo, Soso, Sogou, Gougou, Youdao, Live,
// Zhongsou, 114search, BaiduHttps, SogouHttps, Bing, So360), spelled exactly. A host is one or more
// of A-Z a-z 0-9 '.' '-', optionally followed by ':' and a port from 1 to 65535 without leading
// zeros. Nothing else is allowed on a line: no spaces around '=', none at the ends.
//
// Then sections, each one engine's profile:
//
//   [Name]                      a built-in engine: what the section gives replaces its own;
//                               any other name (letters, digits, '.', '_', '-'; at most 40):
//                               a new engine, listed after the built-in ones in the file's order
//   Key = value                 spaces and tabs around the key and the value do not count; a
//                               value in double quotes keeps the spaces inside them
//
//   Selector = http://host      the selector's text: http:// or https:// and a host as above
//   Query = https://host/path   the address up to the keyword: http:// or https://, a host, and
//                               a path from '/' on (ASCII, no spaces)
//   Encoding = gbk              the keyword as GBK bytes percent-encoded, "+" for a space;
//              plain            the keyword as it is; utf8: its UTF-8 bytes percent-encoded
//   PageParameter = &pn=        after the keyword, before the page number
//   PageNumberFactor = 10       page number = factor × page index + offset (1 to 1000000)
//   PageNumberOffset = 0        (-1000000 to 1000000)
//   FirstPageSuffix = &cl=3     after the page number on the run's first page
//   LaterPageSuffix = &cl=3     after it on every other page (the first page of every further
//                               keyword too)
//   StartIndex = 0              the page index of the run's first page (0 to 1000000)
//   PageLimit = 75              no page index from this one on is asked for (1 to 1000000)
//   NextPageContains = 下一页    a further page exists when one line of the page contains every
//   NextPageBeginsWith = 1      NextPageContains text and, when any NextPageBeginsWith is given,
//                               begins with one of them (each may be given several times)
//   NextPageQuirk = none        what a built-in text rule says beyond its texts:
//                               first-one-at-third-byte, last-line-without-google
//   NextPageLink = a#next       a further page exists also when an element matching this CSS
//                               selector is in the document and is a usable link, shown or not
//   ResultItem = li.result      CSS selector of the page's result entries (its count)
//   NoResultsText = 没有找到     the engine's text for a keyword without results
//   VerificationAddress = /verify   the engine's verification page: a part of its address, or
//   VerificationText = 请输入验证码   a text it shows (each may be given several times)
//
// The repeatable keys give lists: a section's lines of one key replace the engine's list of it
// as a whole (NextPageContains, NextPageBeginsWith and NextPageQuirk are one rule).
//
// A new engine needs Selector, Query, PageParameter, PageLimit and a NextPageContains,
// NextPageBeginsWith or NextPageLink line; the rest
// defaults to gbk, factor 1, offset 0, no suffixes (LaterPageSuffix defaults to FirstPageSuffix)
// and start index 0. In a built-in engine's section the NextPage lines replace its rule as a
// whole. Suffixes and the page parameter are ASCII without spaces; texts are compared as GBK,
// so they must be text GBK can hold.
//
// The file is bad, and nothing of it applies, when a line does not parse, names an engine or a
// section a second time, gives a key twice (the repeatable ones aside), gives an engine's hosts
// both in a host line and in its section, or gives a selector text that another engine ends up
// with too (that engine could no longer be chosen), or when a new engine lacks a key it needs.

// The engines after the file: the built-in ones in their order, changed as the file says,
// then the new ones. A built-in engine of today (BaiduHttps, SogouHttps, Bing, So360) that the
// file does not mention steps aside when the file gives its selector text to another engine.
// The built-in engines alone when the file does not exist. Throws UserError
// when the file exists but cannot be read ("Cannot open file <path>: <reason>" ...), or when it
// is bad, naming the first bad line: "引擎设置文件 <path> 第 <n> 行有误：<line>" for a host line,
// "引擎设置文件 <path> 第 <n> 行有误，<what is wrong>：<line>" for the rest, the line quoted
// as text::QuotedInput does.
std::vector<EngineProfile> ReadEngineSettingsFile(const std::filesystem::path& file);

// The same over the file's content; `file` only names it in messages.
std::vector<EngineProfile> ParseEngineSettings(std::string_view content,
                                               const std::filesystem::path& file);

// The profile as a section of the file, every key written (UTF-8, LF line ends): pasted into
// the file, it leaves the engine as it is. The start of a mend.
std::string ProfileSection(const EngineProfile& profile);

// host[:port] as the file allows it.
bool IsValidEngineHost(std::string_view host);

}  // namespace velmofax::harvest
