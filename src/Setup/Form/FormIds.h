#pragma once
// Control ids of the main window: stable, so that tests and tools find the controls.
namespace kor {

enum FormControlId : int {
    kIdTabControl = 100,
    kIdLabelTabName = 101,
    kIdLabelOSName = 102,
    kIdLabelStatus = 103,
    kIdDescription = 104,
    kIdContactAddress = 105,
    kIdContactEmail = 106,
    kIdContactWeb = 107,
    kIdFatScrollBar = 108,
    kIdLiveUpdate = 109,
    kIdFileSrcLabel = 110,
    kIdFileSrcCombo = 111,
    kIdFileSrcLocal = 112,
    kIdFileSrcServer = 113,
    kIdDebugStatus = 114,
    kIdSplash = 115,
    kIdHtmlDescription = 116,
    kIdChangeBox = 117,
    kIdItem1 = 1001, // Item1 ... Item10: 1001 ... 1010
};

// The debug panel's controls, children of ChangeBox.
enum DebugPanelId : int {
    kIdModelNameEdit = 201,
    kIdMBVendorEdit = 202,
    kIdCPUVendorEdit = 203,
    kIdChipsetVendorEdit = 204,
    kIdBackgroundEdit = 205,
    kIdBackgroundButton = 206,
    kIdCDTitleEdit = 207,
    kIdOSList = 208,
    kIdLanguageList = 209,
    kIdServicePackEdit = 210,
    kIdMceCheck = 211,
    kIdHwidCheck = 212,
    kIdInIFileButton = 213,
    kIdChangeButton = 214,
    kIdCancelButton = 215,
    kIdPanelLabels = 230, // the labels of the labelled edits, in the order above
};
inline constexpr int kChangeBoxWidth = 617;
inline constexpr int kChangeBoxHeight = 377;

// The fonts the window keeps, one per styled label.
enum FontSlot : int {
    kFontTab,
    kFontTabName,
    kFontDescription,
    kFontOsName,
    kFontStatus,
    kFontContactAddress,
    kFontContactEmail,
    kFontContactWeb,
    kFontFileSrcLabel,
    kFontFileSrcLocal,
    kFontFileSrcServer,
    kFontFileSrcCombo,
    kFontPlain,
    kFontSlots,
};

// Timers of the main window.
enum FormTimerId : unsigned {
    kTimerInstallDriver = 1,
    kTimerInternet = 2,
    kTimerBringToFront = 3,
};

// The window's own messages.
enum FormMessage : unsigned {
    kMsgEndApplication = 0x8000 + 0x301, // the end an install-all asked for, after its handler returned
    kMsgResumeCheck = 0x8000 + 0x302,    // the resize check after the first showing
    kMsgFormKeyDown = 0x8000 + 0x303,    // a key for FormKeyDown: WPARAM key, LPARAM 1 Ctrl | 2 Alt | 4 Shift
};

} // namespace kor
