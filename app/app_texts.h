#pragma once

// The program's own texts that several windows share (UTF-8 here; widgets take them as
// QString::fromUtf8). Texts that belong to one window live next to its code.

namespace velmofax::app {

// Captions the taskbar button, the plain message box and the standard error box; note the
// space before "V2.1", which the window caption and the tray tip do not have.
inline constexpr char kApplicationTitle[] = "『铂鸥传真搜索』 V2.1";
inline constexpr char kTrayToolTip[] = "『铂鸥传真搜索』V2.1";

// The maker's contacts. Illustrative addresses on a reserved domain.
inline constexpr char kHomePageAddress[] = "http://www.velmofax.example";
inline constexpr char kTelephone[] = "0755-0000-0000";
inline constexpr char kMailAddress[] = "mailto:support@velmofax.example";
inline constexpr char kContactsText[] = "客服QQ：000000000  MSN：support@velmofax.example";

// Message box captions and buttons.
inline constexpr char kInformationCaption[] = "信息";
inline constexpr char kConfirmCaption[] = "确认";
inline constexpr char kOkButton[] = "确定";
inline constexpr char kYesButton[] = "(&Y)是";
inline constexpr char kNoButton[] = "(&N)否";
inline constexpr char kCancelButton[] = "取消";

inline constexpr char kExitQuestion[] = "确认退出铂鸥传真搜索吗?";

}  // namespace velmofax::app
