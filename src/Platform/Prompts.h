#pragma once
// Message boxes: the core's own (the reconnect prompt, the network warning) and the install
// queue's. Both run without an owner window of the core's to hang on.
#include <cstdint>
#include <string>

namespace kor {

// Button sets, icons and answers as Windows numbers them.
enum PromptButtons : uint32_t {
    kPromptOk = 0x0,
    kPromptOkCancel = 0x1,
    kPromptAbortRetryIgnore = 0x2,
    kPromptYesNo = 0x4,
    kPromptRetryCancel = 0x5,
};
// The icon bits; the system-modal flag travels with them to the box.
enum PromptIcon : uint32_t {
    kPromptNoIcon = 0x0,
    kPromptError = 0x10,
    kPromptWarning = 0x30,
    kPromptInformation = 0x40,
    kPromptSystemModal = 0x1000,
};
enum PromptAnswer : int32_t {
    kAnswerNone = 0,
    kAnswerOk = 1,
    kAnswerCancel = 2,
    kAnswerAbort = 3,
    kAnswerRetry = 4,
    kAnswerIgnore = 5,
    kAnswerYes = 6,
    kAnswerNo = 7,
};

struct PromptRequest {
    std::string text;
    std::string caption;
    uint32_t buttons = kPromptOk;
    uint32_t icon = kPromptNoIcon;
    bool serviceNotification = false; // shown on the active desktop even without a session window
    bool ownedByApplication = false;  // owned by the application window when one exists
    std::string key;                  // the string-table key of the text, to list the boxes of a run
};

class IPrompts {
public:
    virtual ~IPrompts() = default;
    // Shows the box and returns the button pressed; kAnswerNone when it could not be shown.
    virtual int32_t Show(const PromptRequest& request) = 0;
};

} // namespace kor
