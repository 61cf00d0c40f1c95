#pragma once
// The texts and measures of the program's windows, shared by every user-interface
// backend so each shows exactly the same thing.
#include <array>
#include <string>

namespace tarnivex::layout {

inline constexpr const char* kDialogTitle = "更新選択";
inline constexpr int kDialogWidth = 300;
inline constexpr int kDialogHeight = 290;
inline constexpr const char* kDialogLabel = "更新するシートを選んでください";
inline constexpr int kDialogLabelPadY = 10;
inline constexpr int kRadioPadX = 80;
inline constexpr int kButtonRowPadY = 20;
inline constexpr int kButtonPadX = 20;
inline constexpr int kButtonWidthChars = 8;
inline constexpr int kInitialChoice = 1;

struct RadioChoice {
    int value;
    const char* text;
};
inline constexpr std::array<RadioChoice, 5> kChoices{{
    {1, "全シート更新"},
    {2, "保有株管理"},
    {3, "損益管理"},
    {4, "買いウォッチ"},
    {5, "売りウォッチ"},
}};
inline constexpr const char* kRunButton = "実行";
inline constexpr const char* kCancelButton = "キャンセル";

inline constexpr const char* kUpdatingTitle = "更新中";
inline constexpr int kUpdatingWidth = 260;
inline constexpr int kUpdatingHeight = 80;
inline constexpr const char* kUpdatingText = "株価を更新中です...\nしばらくお待ちください";
inline constexpr int kUpdatingPadY = 20;
// The window of the same form shown at the start, while the rate is asked for (several seconds
// when the service is slow): it says what it waits for, so nobody clicks again. Both platforms'
// windows read this text.
inline constexpr const char* kPreparingTitle = "準備中";
inline constexpr const char* kPreparingText = "準備中です…\nドル円レートを取得しています";

struct Geometry {
    int width;
    int height;
    int x;
    int y;
    bool operator==(const Geometry&) const = default;
};

// The window moved to the centre of the screen, its size kept: offsets rounded down.
Geometry centred(int screen_width, int screen_height, int width, int height);
// The geometry as "{w}x{h}+{x}+{y}".
std::string geometry_text(const Geometry& g);

}  // namespace tarnivex::layout
