// Message boxes for the core. The owner, when asked for, is the application window the main
// thread created; a box on the service-notification path must have none.
#include "Platform/Win32/Win32Machine.h"

#include "Module/Utility/Log.h"
#include "Platform/Win32/WinApi.h"
#include "Platform/Win32/WinText.h"

namespace kor {
namespace {

constexpr wchar_t kApplicationClass[] = L"TApplication";
constexpr wchar_t kApplicationTitle[] = L"Korvel Internet Setup";

class Win32Prompts final : public IPrompts {
public:
    int32_t Show(const PromptRequest& request) override {
        UINT style = request.buttons | request.icon;
        HWND owner = nullptr;
        if (request.serviceNotification)
            style |= MB_SERVICE_NOTIFICATION;
        else if (request.ownedByApplication)
            owner = FindWindowW(kApplicationClass, kApplicationTitle);
        const int answer =
            MessageBoxW(owner, ToWide(request.text).c_str(), ToWide(request.caption).c_str(), style);
        if (answer == 0) LogApiError("MessageBoxW", request.caption, GetLastError());
        return answer;
    }
};

} // namespace

std::unique_ptr<IPrompts> MakeWin32Prompts() {
    return std::make_unique<Win32Prompts>();
}

} // namespace kor
