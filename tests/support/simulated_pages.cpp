#include "tests/support/simulated_pages.h"

#include <QList>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <string>

#include "text/gbk_codec.h"

namespace velmofax::testing {
namespace {

struct KindWord {
    const char* word;
    ResponseKind kind;
};

constexpr std::array<KindWord, 21> kKindWords = {{
    {"status404", ResponseKind::kStatus404},
    {"status500", ResponseKind::kStatus500},
    {"status403", ResponseKind::kStatus403},
    {"status429", ResponseKind::kStatus429},
    {"status503", ResponseKind::kStatus503},
    {"captcha", ResponseKind::kCaptchaRedirect},
    {"verify", ResponseKind::kVerification},
    {"blockedonce", ResponseKind::kBlockedOnce},
    {"passcheck", ResponseKind::kPassCheck},
    {"loopinline", ResponseKind::kScriptLoopInline},
    {"loopafter", ResponseKind::kScriptLoopAfterLoad},
    {"memhog", ResponseKind::kMemoryHog},
    {"emptybody", ResponseKind::kEmptyBody},
    {"bigline", ResponseKind::kBigLine},
    {"badgbk", ResponseKind::kBadGbk},
    {"binary", ResponseKind::kBinary},
    {"hang", ResponseKind::kHang},
    {"slowtext", ResponseKind::kSlowText},
    {"contacts", ResponseKind::kContacts},
    {"noresults", ResponseKind::kNoResults},
    {"newlayout", ResponseKind::kNewLayout},
}};

bool HasWord(const QString& keyword, const char* word) {
    // Whole words only, so that "Shanghai" is no `hang`; Chinese characters next to a word
    // still leave it whole.
    const QString pattern =
        QStringLiteral("(?<![A-Za-z0-9])%1(?![A-Za-z0-9])").arg(QLatin1String(word));
    return keyword.contains(QRegularExpression(pattern));
}

constexpr int kDefaultPageCount = 2;
constexpr int kMaxPageCount = 100;
constexpr int kFaxLinesPerPage = 4;
constexpr qsizetype kBigLineBytes = 20 * 1024 * 1024;
constexpr qsizetype kBinaryBytes = 64 * 1024;

const QByteArray kHtmlType = "text/html; charset=GBK";

QByteArray Gbk(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const std::string gbk =
        text::GbkFromUtf8(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    return QByteArray(gbk.data(), static_cast<qsizetype>(gbk.size()));
}

QByteArray GbkHtml(const QString& text) {
    return Gbk(text.toHtmlEscaped());
}

// FNV-1a over the keyword's UTF-8: the same keyword gives the same numbers in every run.
quint32 KeywordHash(const QString& keyword) {
    quint32 hash = 2166136261u;
    for (char c : keyword.toUtf8()) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

// Eight digits that say where the number came from: four from the keyword, two for the page,
// two for the label's place on the page. Distinct within a keyword's first 99 pages.
QString NumberDigits(const QString& keyword, int page_ordinal, int index) {
    return QStringLiteral("%1%2%3")
        .arg(KeywordHash(keyword) % 10000u, 4, 10, QLatin1Char('0'))
        .arg(page_ordinal % 100, 2, 10, QLatin1Char('0'))
        .arg(index, 2, 10, QLatin1Char('0'));
}

struct FaxLine {
    QString text;
    QString number;  // what the program makes of the line
};

// The ways pages write a fax label, each with the number the program takes from it.
bool g_engine_specific_numbers = false;

// What a page's numbers are made from: the keyword, and the engine when each has its own.
QString NumberSeed(const SimulatedEngine& engine, const QString& keyword) {
    return g_engine_specific_numbers ? keyword + QLatin1Char('@') + QLatin1String(engine.name)
                                     : keyword;
}

FaxLine MakeFaxLine(const QString& keyword, int page_ordinal, int index) {
    const QString d = NumberDigits(keyword, page_ordinal, index);
    switch (((page_ordinal - 1) * kFaxLinesPerPage + index) % 8) {
        case 0:
            return {QStringLiteral("传真：0755-") + d, QStringLiteral("0755-") + d};
        case 1:
            return {QStringLiteral("FAX: 010-") + d, QStringLiteral("010-") + d};
        case 2:
            return {QStringLiteral("fax：(021)") + d, QStringLiteral("021-") + d};
        case 3:
            return {QStringLiteral("电话：0571-86001234 传真号码：0571-") + d,
                    QStringLiteral("0571-") + d};
        case 4:
            return {QStringLiteral("Fax:+86-20-") + d, QStringLiteral("020-") + d};
        case 5:
            return {QStringLiteral("传真 0512 ") + d.left(4) + QLatin1Char(' ') + d.mid(4),
                    QStringLiteral("0512") + d};
        case 6:
            return {QStringLiteral("传真(Fax)：0731-") + d, QStringLiteral("0731-") + d};
        default:
            return {QStringLiteral("TEL:0898-66001234 Fax:0898-") + d, QStringLiteral("0898-") + d};
    }
}

// Ordinary results: a title, a snippet and an address each, all made up (reserved domains). Some
// look like labels and are not (a telephone number, a fax label without a number).
struct ResultEntry {
    const char* title;
    const char* snippet;
    const char* address;
};

constexpr std::array<ResultEntry, 4> kEntries = {{
    {"深圳市示例精密机械有限公司 - 数控机床 精密模具",
     "地址：深圳市宝安区西乡街道 联系电话：0755-0000 1234",
     "www.jixie.example/contact.html - 12K - 网页快照"},
    {"上海样板五金制品厂 - 五金冲压件 标准件",
     "本厂专业生产各类五金冲压件，欢迎来电洽谈。传真：请来电索取",
     "www.wujin.example/about.asp - 8K - 网页快照"},
    {"北京演示仪器设备有限公司 - 分析仪器 实验室设备",
     "销售热线：400-000-0000 邮箱：sales@yiqi.example", "www.yiqi.example/ - 21K - 网页快照"},
    {"杭州范例纺织机械有限公司 - 纺织机械 配件",
     "公司成立于1998年，位于杭州市萧山区经济技术开发区。",
     "www.fangzhi.example/lianxi.htm - 5K - 网页快照"},
}};

// "1 [2] [3]": the page numbers 1 to count, the current one plain, the others in brackets when
// asked for.
QString PageList(int current, int count, bool brackets) {
    QStringList tokens;
    for (int i = 1; i <= count; ++i) {
        tokens << (i != current && brackets ? QStringLiteral("[%1]").arg(i) : QString::number(i));
    }
    return tokens.join(QLatin1Char(' '));
}

// The pager line of page k of n: on a page before the last it satisfies the engine's next-page
// rule; on the last page (and past it) it misses the rule by one condition, so a rule that is
// looser than the engine's walks on and shows up in the request log.
QString PagerLine(PagerStyle style, int k, int n) {
    const bool more = k < n;
    const int count = std::max(k, n);
    const QString numbers = PageList(k, count, true);
    const QString previous = k > 1 ? QStringLiteral("上一页 ") : QString();
    switch (style) {
        case PagerStyle::kBaidu:
            // The last page keeps "下一页" but loses the brackets.
            return previous + PageList(k, count, more) + QStringLiteral(" 下一页");
        case PagerStyle::kGoogle:
            // The last page has no "下一页"; its last line names Google (the footer).
            return previous + numbers + (more ? QStringLiteral(" 下一页") : QString());
        case PagerStyle::kYahoo: {
            // The last page's line begins with neither "<上一页" nor "1".
            const QString line = (k > 1 ? QStringLiteral("<上一页 ") : QString()) +
                                 PageList(k, count, false) + QStringLiteral(" 下一页>相关搜索");
            return more ? line : QStringLiteral("页码 ") + line;
        }
        case PagerStyle::kSoso:
            // The last page lacks the space before "下一页> ".
            return (k > 1 ? QStringLiteral("<上一页 ") : QString()) + numbers +
                   (more ? QStringLiteral(" ") : QString()) +
                   QStringLiteral("下一页> 共%1页").arg(n);
        case PagerStyle::kSogou:
            // Before the last page: "<<上一页 ..." or "第1 ..." (its first "1" at byte 3); the last
            // page begins with "1" or "[1]".
            if (!more) {
                return numbers + QStringLiteral(" 下一页>>");
            }
            return (k > 1 ? QStringLiteral("<<上一页 ") : QStringLiteral("第")) + numbers +
                   QStringLiteral(" 下一页>>");
        case PagerStyle::kBracketNext:
            // The current page is plain, so only a page before the last ends in "] 下一页".
            return previous + numbers + QStringLiteral(" 下一页");
        case PagerStyle::kContainsNext:
            return previous + numbers + (more ? QStringLiteral(" 下一页") : QString());
        case PagerStyle::kBaiduToday:
        case PagerStyle::kSogouToday:
        case PagerStyle::kBingArrow:
        case PagerStyle::kSo360:
            break;  // their pagers are links (TodaysPager)
    }
    return {};
}

// The pager of an engine of today, as links. Their addresses are the engine's own; the run never
// follows them, it composes its own.
QByteArray TodaysPager(const SimulatedEngine& engine, int k, int n, bool hidden) {
    const bool more = k < n;
    const int count = std::max(k, n);
    auto numbers = [&](const char* current_open, const char* current_close) {
        QByteArray html;
        for (int i = 1; i <= count; ++i) {
            html += i == k ? QByteArray(current_open) + QByteArray::number(i) + current_close
                           : "<a href=\"?page=" + QByteArray::number(i) + "\">" +
                                 QByteArray::number(i) + "</a>";
        }
        return html;
    };
    const QByteArray next = QByteArray::number(k + 1);
    switch (engine.pager) {
        case PagerStyle::kBaiduToday:
            // The previous link has the next link's class; only "rsv_page=1" steps forward.
            return "<div id=\"page\">" +
                   (k > 1 ? "<a class=\"n\" href=\"?pn=1&rsv_page=-1\">" +
                                GbkHtml(QStringLiteral("< 上一页")) + "</a>"
                          : QByteArray()) +
                   numbers("<strong><span>", "</span></strong>") +
                   (more ? "<a class=\"n\" href=\"?pn=" + next + "&rsv_page=1\">" +
                               GbkHtml(QStringLiteral("下一页 >")) + "</a>"
                         : QByteArray()) +
                   "</div>\n";
        case PagerStyle::kSogouToday:
            return "<div id=\"pagebar_container\">" + numbers("<span>", "</span>") +
                   (more ? "<a id=\"sogou_next\" class=\"np\" href=\"?page=" + next + "\">" +
                               GbkHtml(QStringLiteral("下一页")) + "</a>"
                         : QByteArray()) +
                   "</div>\n";
        case PagerStyle::kBingArrow:
            // The arrow's text is hidden by the page's style; on the last page the control has
            // no address.
            return "<style>.sw_next{display:none}</style><li class=\"b_pag\"><nav>" +
                   numbers("<span>", "</span>") + "<a class=\"sb_pagN\" title=\"" +
                   GbkHtml(QStringLiteral("下一页")) + "\"" +
                   (more ? " href=\"?first=" + QByteArray::number(k * 10 + 1) + "\""
                         : QByteArray(" aria-disabled=\"true\"")) +
                   "><div class=\"sw_next\">" + GbkHtml(QStringLiteral("下一页")) +
                   "</div></a></nav></li>\n";
        case PagerStyle::kSo360:
            return (hidden ? QByteArray("<style>#page{display:none}</style>") : QByteArray()) +
                   "<div id=\"page\">" + numbers("<strong>", "</strong>") +
                   (more ? "<a id=\"snext\" href=\"?pn=" + next + "\">" +
                               GbkHtml(QStringLiteral("下一页")) + "</a>"
                         : QByteArray()) +
                   "<span class=\"nums\">" +
                   GbkHtml(QStringLiteral("找到相关结果约%1个").arg(n * 10)) + "</span></div>\n";
        default:
            return {};
    }
}

// Where an engine of today puts its result entries: the list around them, and each entry.
struct TodaysMarkup {
    const char* list_open;
    const char* list_close;
    const char* entry_open;
    const char* entry_close;
};

TodaysMarkup MarkupOf(const SimulatedEngine& engine) {
    switch (engine.pager) {
        case PagerStyle::kBaiduToday:
            return {"<div id=\"content_left\">", "</div>", "<div class=\"result c-container\">",
                    "</div>"};
        case PagerStyle::kSogouToday:
            return {"<div class=\"results\">", "</div>", "<div class=\"vrwrap\">", "</div>"};
        case PagerStyle::kBingArrow:
            return {"<ol id=\"b_results\">", "</ol>", "<li class=\"b_algo\">", "</li>"};
        default:
            return {"<ul class=\"result\">", "</ul>", "<li class=\"res-list\">", "</li>"};
    }
}

// What the engine says for a keyword it found nothing for.
QString NoResultsLine(const SimulatedEngine& engine, const QString& keyword) {
    switch (engine.pager) {
        case PagerStyle::kBaiduToday:
            return QStringLiteral("抱歉没有找到与“%1”相关的网页。").arg(keyword);
        case PagerStyle::kBingArrow:
            return QStringLiteral("没有与此相关的结果: %1").arg(keyword);
        case PagerStyle::kSo360:
            return QStringLiteral("抱歉，未找到和“%1”相关的网页。").arg(keyword);
        default:
            return QStringLiteral("抱歉，没有找到与“%1”相关的网页。").arg(keyword);
    }
}

QString FooterLine(const SimulatedEngine& engine) {
    return QStringLiteral("版权所有 2010 %1 - 引擎模拟器").arg(QLatin1String(engine.name));
}

QString HeaderLine(const SimulatedEngine& engine, const QString& keyword, int k, int n) {
    // The keyword goes last and in brackets, so a label in it ("传真:") is followed by "」"
    // and yields no number.
    return QStringLiteral("引擎模拟器 - %1 - 第 %2/%3 页 - 关键词「%4」")
        .arg(QLatin1String(engine.name))
        .arg(k)
        .arg(n)
        .arg(keyword);
}

QByteArray Div(const QByteArray& gbk_html) {
    return "<div>" + gbk_html + "</div>\n";
}

QByteArray HtmlHead(const SimulatedEngine& engine, const QString& keyword) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"gbk\">"
           // No favicon request: the log should hold only what the program asks for.
           "<link rel=\"icon\" href=\"data:,\"><title>" +
           GbkHtml(QLatin1String(engine.name) + QStringLiteral(" - ") + keyword) +
           "</title></head>\n<body>\n";
}

const QByteArray kHtmlTail = "</body></html>\n";

// The result lines of page k, each its own block: header, results with a fax line after each,
// then the pager line and the footer (the page's last line, which Google's rule reads).
QList<QByteArray> TodaysResultBlocks(const SimulatedEngine& engine, const QString& keyword, int k,
                                     int n) {
    const TodaysMarkup markup = MarkupOf(engine);
    QList<QByteArray> blocks;
    blocks << Div(GbkHtml(HeaderLine(engine, keyword, k, n)));
    QByteArray list = markup.list_open;
    for (int i = 0; i < kFaxLinesPerPage; ++i) {
        const ResultEntry& entry = kEntries[static_cast<size_t>(i)];
        list += markup.entry_open;
        list += Div(GbkHtml(QString::fromUtf8(entry.title)));
        list += Div(GbkHtml(QString::fromUtf8(entry.snippet)));
        list += Div(GbkHtml(MakeFaxLine(keyword, k, i).text));
        list += markup.entry_close;
        list += '\n';
    }
    // Bing's pager is the list's last item; the others follow the list.
    const QByteArray pager = TodaysPager(engine, k, n, HasWord(keyword, "hiddenpager"));
    if (engine.pager == PagerStyle::kBingArrow) {
        list += pager;
    }
    list += markup.list_close;
    blocks << list + '\n';
    if (engine.pager != PagerStyle::kBingArrow) {
        blocks << pager;
    }
    blocks << Div(GbkHtml(FooterLine(engine)));
    return blocks;
}

QList<QByteArray> ResultBlocks(const SimulatedEngine& engine, const QString& keyword, int k, int n,
                               bool bad_gbk) {
    if (IsEngineOfToday(engine) && !bad_gbk) {
        return TodaysResultBlocks(engine, keyword, k, n);
    }
    QList<QByteArray> blocks;
    blocks << Div(GbkHtml(HeaderLine(engine, keyword, k, n)));
    blocks << Div(GbkHtml(QStringLiteral("找到相关网页约 %1 篇，用时 0.012 秒").arg(n * 10)));
    for (int i = 0; i < kFaxLinesPerPage; ++i) {
        const ResultEntry& entry = kEntries[static_cast<size_t>(i)];
        blocks << Div(GbkHtml(QString::fromUtf8(entry.title)));
        blocks << Div(GbkHtml(QString::fromUtf8(entry.snippet)));
        blocks << Div(GbkHtml(QString::fromUtf8(entry.address)));
        const QByteArray fax = GbkHtml(MakeFaxLine(NumberSeed(engine, keyword), k, i).text);
        if (bad_gbk) {
            // 0xFF is never GBK; 0x81 before a space is a lead byte without its trail byte.
            // Both sit apart from the label, so the label and its number survive decoding.
            blocks << Div("\xFF\x81 " + fax + " \x81\xFF");
        } else {
            blocks << Div(fax);
        }
    }
    if (bad_gbk) {
        blocks << Div("\xFF\xFF\x81\xFF\xFE\xFF");
    }
    blocks << Div(GbkHtml(PagerLine(engine.pager, k, n)));
    blocks << Div(GbkHtml(FooterLine(engine)));
    return blocks;
}

QByteArray ResultPage(const SimulatedEngine& engine, const QString& keyword, int k, int n,
                      bool bad_gbk) {
    return HtmlHead(engine, keyword) + ResultBlocks(engine, keyword, k, n, bad_gbk).join() +
           kHtmlTail;
}

QByteArray PastLastPage(const SimulatedEngine& engine, const QString& keyword, int k, int n) {
    return HtmlHead(engine, keyword) + Div(GbkHtml(HeaderLine(engine, keyword, k, n))) +
           Div(GbkHtml(QStringLiteral("抱歉，没有更多结果了。"))) +
           Div(GbkHtml(PagerLine(engine.pager, k, n))) + Div(GbkHtml(FooterLine(engine))) +
           kHtmlTail;
}

// The results arrive in a template that a script moves into the page 1 s after load; until
// then the page shows one line.
QByteArray SlowTextPage(const SimulatedEngine& engine, const QString& keyword, int k, int n) {
    return HtmlHead(engine, keyword) + "<div id=\"loading\">" +
           GbkHtml(QStringLiteral("结果载入中...")) + "</div>\n<template id=\"late\">\n" +
           ResultBlocks(engine, keyword, k, n, false).join() +
           "</template>\n"
           "<script>\n"
           "window.addEventListener('load', function () {\n"
           "  setTimeout(function () {\n"
           "    var loading = document.getElementById('loading');\n"
           "    loading.parentNode.removeChild(loading);\n"
           "    document.body.appendChild(document.getElementById('late').content);\n"
           "  }, 1000);\n"
           "});\n"
           "</script>\n" +
           kHtmlTail;
}

QByteArray BigLinePage(const SimulatedEngine& engine, const QString& keyword, int k) {
    QByteArray line = GbkHtml(QStringLiteral("长行开始 ") + MakeFaxLine(keyword, k, 0).text +
                              QStringLiteral(" 以下是一整行不换行的文字："));
    const QByteArray unit = Gbk(QStringLiteral("长文本不换行abcdefghij"));
    line.reserve(kBigLineBytes + line.size() + unit.size());
    while (line.size() < kBigLineBytes) {
        line += unit;
    }
    // nowrap: laid out as one line, the browser takes half a minute over it instead of several
    // minutes of line breaking between Chinese characters; its text is the same.
    return HtmlHead(engine, keyword) + "<div style=\"white-space: nowrap\">" + line + "</div>\n" +
           Div(GbkHtml(PagerLine(engine.pager, k, k))) + Div(GbkHtml(FooterLine(engine))) +
           kHtmlTail;
}

// A company's page footer and a society's news page, as they print their contacts. HTML: the
// no-break spaces are "&nbsp;".
constexpr const char* kContactLines[] = {
    "深圳市华科机械有限公司　电话：0755-12345678 传真：&nbsp;&nbsp;(86)0755-88982169",
    "手机：138 1234 5678 邮箱：Sales@HuaKe.COM 客服热线：400-888-8888 转 2",
    "中国建筑装饰协会 传 真：010-64870663 电话：010-64870662 分机 8001",
    "北京星辰科技有限公司 传真：０１０－８８８８８８８８",
    "发布日期：2020-01-01 邮编：518000 订单号：202011138123456789 艺术传真",
};

QByteArray ContactsPage(const SimulatedEngine& engine, const QString& keyword, int k) {
    QByteArray html = HtmlHead(engine, keyword) + Div(GbkHtml(HeaderLine(engine, keyword, k, k)));
    for (const char* line : kContactLines) {
        // Escaped first, so that "&nbsp;" stays an entity.
        html += Div(GbkHtml(QString::fromUtf8(line)).replace("&amp;nbsp;", "&nbsp;"));
    }
    return html + Div(GbkHtml(FooterLine(engine))) + kHtmlTail;
}

QByteArray NoResultsPage(const SimulatedEngine& engine, const QString& keyword) {
    return HtmlHead(engine, keyword) + Div(GbkHtml(HeaderLine(engine, keyword, 1, 1))) +
           Div(GbkHtml(NoResultsLine(engine, keyword))) + Div(GbkHtml(FooterLine(engine))) +
           kHtmlTail;
}

// Entries in markup of a newer layout, no pager, no labels.
QByteArray NewLayoutPage(const SimulatedEngine& engine, const QString& keyword) {
    QByteArray html = HtmlHead(engine, keyword) + Div(GbkHtml(HeaderLine(engine, keyword, 1, 1)));
    html += "<main class=\"serp-v2\">";
    for (const ResultEntry& entry : kEntries) {
        html += "<section class=\"card-v2\">" + Div(GbkHtml(QString::fromUtf8(entry.title))) +
                Div(GbkHtml(QString::fromUtf8(entry.address))) + "</section>\n";
    }
    return html + "</main>\n" + Div(GbkHtml(FooterLine(engine))) + kHtmlTail;
}

constexpr int kHangFaxLines = 2;

// The first half of a result page: the head, the header and the first results with their fax
// lines, and a line that names the engine (so Google's rule, which reads the last line, does not
// walk on through pages that never finish).
QByteArray HalfPage(const SimulatedEngine& engine, const QString& keyword, int k) {
    QByteArray html = HtmlHead(engine, keyword) + Div(GbkHtml(HeaderLine(engine, keyword, k, k)));
    for (int i = 0; i < kHangFaxLines; ++i) {
        html += Div(GbkHtml(QString::fromUtf8(kEntries[static_cast<size_t>(i)].title)));
        html += Div(GbkHtml(MakeFaxLine(keyword, k, i).text));
    }
    html += Div(GbkHtml(QStringLiteral("更多结果载入中... ") + FooterLine(engine)));
    return html;
}

QByteArray RandomBytes(const QString& keyword, int k) {
    // xorshift32: the same keyword and page give the same bytes.
    quint32 state = KeywordHash(keyword) ^ (static_cast<quint32>(k) * 2654435761u);
    if (state == 0) {
        state = 1;
    }
    QByteArray bytes(kBinaryBytes, Qt::Uninitialized);
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state & 0xFF);
    }
    return bytes;
}

// Pages whose script holds their renderer: an endless loop while the page is parsed (the rest of
// the page never comes), one that starts once the page has loaded, and one that takes memory
// until the renderer is killed (how soon depends on the renderer's script heap limit; the tests
// set it low with --js-flags=--max-old-space-size).
QByteArray ScriptPage(const SimulatedEngine& engine, const QString& keyword, int k,
                      ResponseKind kind) {
    QByteArray script;
    switch (kind) {
        case ResponseKind::kScriptLoopInline:
            script = "<script>for (;;) {}</script>\n";
            break;
        case ResponseKind::kScriptLoopAfterLoad:
            script =
                "<script>window.addEventListener('load', function () {\n"
                "  setTimeout(function () { for (;;) {} }, 0);\n"
                "});</script>\n";
            break;
        default:
            script =
                "<script>var hog = [];\n"
                "(function eat() {\n"
                "  for (var i = 0; i < 64; ++i) { hog.push(new Array(65536).fill(Math.random())); "
                "}\n"
                "  setTimeout(eat, 0);\n"
                "})();</script>\n";
            break;
    }
    return HtmlHead(engine, keyword) + Div(GbkHtml(HeaderLine(engine, keyword, k, k))) + script +
           Div(GbkHtml(FooterLine(engine))) + kHtmlTail;
}

// The check's lines in the engine's own words.
QStringList CheckLines(const SimulatedEngine& engine) {
    const QString name = QLatin1String(engine.name);
    if (name == QLatin1String("Baidu")) {
        return {QStringLiteral("百度安全验证"), QStringLiteral("网络不给力，请稍后重试"),
                QStringLiteral("返回首页")};
    }
    if (name == QLatin1String("Google")) {
        return {QStringLiteral("About this page"),
                QStringLiteral("Our systems have detected unusual traffic from your computer "
                               "network. This page checks to see if it's really you sending "
                               "the requests, and not a robot.")};
    }
    if (name == QLatin1String("Sogou")) {
        return {QStringLiteral("用户您好，我们的系统检测到您网络中存在异常访问请求。"),
                QStringLiteral("此验证码用于确认这些请求是您的正常行为而不是自动程序发出的。")};
    }
    return {QStringLiteral("为了您的正常访问，请先完成人机验证")};
}

}  // namespace

SimulatedResponse CheckResponse(const SimulatedEngine& engine, const QByteArray& back) {
    SimulatedResponse response;
    response.kind = ResponseKind::kVerification;
    response.content_type = kHtmlType;
    // Google answers its check with 429.
    response.status = QLatin1String(engine.name) == QLatin1String("Google") ? 429 : 200;
    QByteArray body = HtmlHead(engine, QStringLiteral("check"));
    for (const QString& line : CheckLines(engine)) {
        body += Div(GbkHtml(line));
    }
    body += "<div><a id=\"solve\" href=\"/solve?back=" + back.toPercentEncoding() + "\">" +
            GbkHtml(QStringLiteral("完成验证")) + "</a></div>\n";
    // The last line names the engine, as on every page, so Google's rule sees no further page.
    body += Div(GbkHtml(FooterLine(engine))) + kHtmlTail;
    response.body = body;
    return response;
}

SimulatedResponse CheckRedirect(const SimulatedEngine& engine, const QByteArray& back) {
    SimulatedResponse response;
    response.kind = ResponseKind::kCaptchaRedirect;
    response.status = 302;
    response.location = QByteArray(engine.check_path) + "?back=" + back.toPercentEncoding();
    return response;
}

SimulatedResponse SolveRedirect(const QByteArray& back) {
    SimulatedResponse response;
    response.kind = ResponseKind::kSolve;
    response.status = 302;
    response.location = back.startsWith('/') ? back : QByteArray("/");
    return response;
}

QString ResponseKindName(ResponseKind kind) {
    switch (kind) {
        case ResponseKind::kResults:
            return QStringLiteral("results");
        case ResponseKind::kPastLastPage:
            return QStringLiteral("past-last-page");
        case ResponseKind::kSlowText:
            return QStringLiteral("slowtext");
        case ResponseKind::kBadGbk:
            return QStringLiteral("badgbk");
        case ResponseKind::kStatus404:
            return QStringLiteral("status404");
        case ResponseKind::kStatus500:
            return QStringLiteral("status500");
        case ResponseKind::kEmptyBody:
            return QStringLiteral("emptybody");
        case ResponseKind::kBigLine:
            return QStringLiteral("bigline");
        case ResponseKind::kBinary:
            return QStringLiteral("binary");
        case ResponseKind::kHang:
            return QStringLiteral("hang");
        case ResponseKind::kUnknownPath:
            return QStringLiteral("unknown-path");
        case ResponseKind::kBadRequest:
            return QStringLiteral("bad-request");
        case ResponseKind::kStatus403:
            return QStringLiteral("status403");
        case ResponseKind::kStatus429:
            return QStringLiteral("status429");
        case ResponseKind::kStatus503:
            return QStringLiteral("status503");
        case ResponseKind::kVerification:
            return QStringLiteral("verification");
        case ResponseKind::kCaptchaRedirect:
            return QStringLiteral("captcha-redirect");
        case ResponseKind::kSolve:
            return QStringLiteral("solve");
        case ResponseKind::kBlockedOnce:
            return QStringLiteral("blockedonce");
        case ResponseKind::kPassCheck:
            return QStringLiteral("passcheck");
        case ResponseKind::kScriptLoopInline:
            return QStringLiteral("loopinline");
        case ResponseKind::kScriptLoopAfterLoad:
            return QStringLiteral("loopafter");
        case ResponseKind::kMemoryHog:
            return QStringLiteral("memhog");
        case ResponseKind::kContacts:
            return QStringLiteral("contacts");
        case ResponseKind::kNoResults:
            return QStringLiteral("noresults");
        case ResponseKind::kNewLayout:
            return QStringLiteral("newlayout");
    }
    return {};
}

ResponseKind ResponseKindForKeyword(const QString& keyword) {
    for (const KindWord& word : kKindWords) {
        if (HasWord(keyword, word.word)) {
            return word.kind;
        }
    }
    return ResponseKind::kResults;
}

void SetEngineSpecificNumbers(bool on) {
    g_engine_specific_numbers = on;
}

QString VerifyingEngineOfKeyword(const QString& keyword) {
    static const QRegularExpression verify_on(QStringLiteral("verifyon=([A-Za-z0-9]+)"));
    const QRegularExpressionMatch match = verify_on.match(keyword);
    return match.hasMatch() ? match.captured(1) : QString();
}

int PageCountForKeyword(const QString& keyword) {
    static const QRegularExpression pages(QStringLiteral("pages=(\\d+)"));
    const QRegularExpressionMatch match = pages.match(keyword);
    if (!match.hasMatch()) {
        return kDefaultPageCount;
    }
    bool ok = false;
    const int count = match.captured(1).toInt(&ok);
    return ok ? std::clamp(count, 1, kMaxPageCount) : kMaxPageCount;
}

QStringList ExpectedNumbersOnPage(const QString& keyword, int page_ordinal) {
    QStringList numbers;
    if (page_ordinal < 1) {
        return numbers;
    }
    int lines = 0;
    switch (ResponseKindForKeyword(keyword)) {
        case ResponseKind::kResults:
        case ResponseKind::kSlowText:
        case ResponseKind::kBadGbk:
        case ResponseKind::kVerification:
        case ResponseKind::kCaptchaRedirect:
        case ResponseKind::kBlockedOnce:
        case ResponseKind::kPassCheck:
            lines = page_ordinal <= PageCountForKeyword(keyword) ? kFaxLinesPerPage : 0;
            break;
        case ResponseKind::kBigLine:
            lines = 1;
            break;
        case ResponseKind::kContacts:
            if (page_ordinal == 1) {
                numbers << QStringLiteral("0755-88982169") << QStringLiteral("010-64870663")
                        << QStringLiteral("010-88888888");
            }
            return numbers;
        case ResponseKind::kHang:
            lines = kHangFaxLines;
            break;
        default:
            break;
    }
    for (int i = 0; i < lines; ++i) {
        numbers << MakeFaxLine(keyword, page_ordinal, i).number;
    }
    return numbers;
}

QStringList ExpectedContactsOnPage() {
    return {
        QStringLiteral("phone\t0755-12345678\t\t深圳市华科机械有限公司"),
        QStringLiteral("fax\t0755-88982169\t\t深圳市华科机械有限公司"),
        QStringLiteral("mobile\t13812345678\t\t"),
        QStringLiteral("email\tSales@huake.com\t\t"),
        QStringLiteral("hotline\t400-888-8888\t2\t"),
        QStringLiteral("fax\t010-64870663\t\t中国建筑装饰协会"),
        QStringLiteral("phone\t010-64870662\t8001\t中国建筑装饰协会"),
        QStringLiteral("fax\t010-88888888\t\t北京星辰科技有限公司"),
    };
}

SimulatedResponse ResultResponse(const SimulatedEngine& engine, const QString& keyword,
                                 int page_ordinal) {
    const int n = PageCountForKeyword(keyword);
    const int k = page_ordinal;
    SimulatedResponse response;
    response.kind = ResponseKindForKeyword(keyword);
    // Past its check (or before the simulator asks for one), a checked keyword has results.
    if (response.kind == ResponseKind::kVerification ||
        response.kind == ResponseKind::kCaptchaRedirect ||
        response.kind == ResponseKind::kBlockedOnce || response.kind == ResponseKind::kPassCheck) {
        response.kind = ResponseKind::kResults;
    }
    response.page_ordinal = k;
    response.content_type = kHtmlType;
    const bool paged = response.kind == ResponseKind::kResults ||
                       response.kind == ResponseKind::kSlowText ||
                       response.kind == ResponseKind::kBadGbk;
    if (paged && k > n) {
        response.kind = ResponseKind::kPastLastPage;
        response.body = PastLastPage(engine, keyword, k, n);
        return response;
    }
    switch (response.kind) {
        case ResponseKind::kResults:
        case ResponseKind::kBadGbk:
            response.offers_next_page = k < n;
            response.body =
                ResultPage(engine, keyword, k, n, response.kind == ResponseKind::kBadGbk);
            break;
        case ResponseKind::kSlowText:
            response.offers_next_page = k < n;
            response.body = SlowTextPage(engine, keyword, k, n);
            break;
        case ResponseKind::kStatus404:
        case ResponseKind::kStatus500:
        case ResponseKind::kStatus403:
        case ResponseKind::kStatus429:
        case ResponseKind::kStatus503:
            return ErrorResponse(engine, response.kind, keyword);
        case ResponseKind::kScriptLoopInline:
        case ResponseKind::kScriptLoopAfterLoad:
        case ResponseKind::kMemoryHog:
            response.body = ScriptPage(engine, keyword, k, response.kind);
            break;
        case ResponseKind::kEmptyBody:
            break;
        case ResponseKind::kBigLine:
            response.body = BigLinePage(engine, keyword, k);
            break;
        case ResponseKind::kContacts:
            response.body = ContactsPage(engine, keyword, k);
            break;
        case ResponseKind::kNoResults:
            response.body = NoResultsPage(engine, keyword);
            break;
        case ResponseKind::kNewLayout:
            response.body = NewLayoutPage(engine, keyword);
            break;
        case ResponseKind::kBinary:
            response.content_type = "application/octet-stream";
            response.body = RandomBytes(keyword, k);
            break;
        case ResponseKind::kHang:
            response.body = HalfPage(engine, keyword, k);
            response.declared_length = response.body.size() * 2;
            break;
        default:
            break;
    }
    return response;
}

SimulatedResponse ErrorResponse(const SimulatedEngine& engine, ResponseKind kind,
                                const QString& detail) {
    SimulatedResponse response;
    response.kind = kind;
    response.content_type = kHtmlType;
    QString title;
    switch (kind) {
        case ResponseKind::kStatus500:
            response.status = 500;
            title = QStringLiteral("500 Internal Server Error");
            break;
        case ResponseKind::kBadRequest:
            response.status = 400;
            title = QStringLiteral("400 Bad Request");
            break;
        case ResponseKind::kStatus403:
            response.status = 403;
            title = QStringLiteral("403 Forbidden");
            break;
        case ResponseKind::kStatus429:
            response.status = 429;
            title = QStringLiteral("429 Too Many Requests");
            break;
        case ResponseKind::kStatus503:
            response.status = 503;
            title = QStringLiteral("503 Service Unavailable");
            break;
        default:
            response.status = 404;
            title = QStringLiteral("404 Not Found");
            break;
    }
    response.body = HtmlHead(engine, title) + Div(GbkHtml(title)) + Div(GbkHtml(detail)) +
                    Div(GbkHtml(FooterLine(engine))) + kHtmlTail;
    return response;
}

}  // namespace velmofax::testing
