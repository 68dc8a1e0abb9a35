/*
 * Turns the core worker's notices into CoreDecision values that the window then carries out, so
 * the window itself does no branching on notice codes. HandleCoreEvent covers start-up failures
 * and the outcome of a configuration change. HandleCoreStatus covers splash progress and the end
 * of start-up. Both return a default decision (action None, every string empty) for any code they
 * do not handle. ReopenConfiguration is the portable half of ApplyNewConfig, and the order of its
 * calls matters.
 */
#include "Setup/Model/CoreMessageModel.h"

#include "Config/ConfigReader.h"
#include "Config/Startup.h"
#include "Enumeration/Scdenumengine.h"
#include "Module/Utility/Log.h"

namespace kor {

namespace {

// Only the action is set and every string stays empty, so decisions compare equal with operator==
// unless a field the action uses differs.
CoreDecision Reaction(CoreReaction action) {
    CoreDecision decision;
    decision.action = action;
    return decision;
}

CoreDecision StartupFailure(intptr_t lParam, const char* message, const std::string& caption) {
    // A non-zero lParam exits with nothing shown. Only lParam 0 shows the message, with the
    // executable's base name as the caption.
    if (lParam != 0) return Reaction(CoreReaction::ExitNow);
    CoreDecision decision = Reaction(CoreReaction::HideShowMessageAndExit);
    decision.message = message;
    decision.caption = caption;
    return decision;
}

CoreDecision Splash(const std::string& statusText, const char* outcome) {
    CoreDecision decision = Reaction(CoreReaction::SplashText);
    // For example, status "Checking drivers" with "done" gives "Checking drivers.....done".
    decision.splashText = statusText + "....." + outcome;
    return decision;
}

} // namespace

std::shared_ptr<TmiFile> ReopenConfiguration(const std::string& path) {
    // The reader is released first, so the next call reads the new path into a fresh memory copy.
    ReleaseConfigReader();
    std::shared_ptr<TmiFile> config = GetConfigReader(path);
    // The engine is released before the global path changes, so that GetEnumEngine builds it again
    // over the new path. A missing engine is only logged, and the configuration is still returned.
    ReleaseEnumEngine();
    SetGlobalConfigPath(path);
    if (!GetEnumEngine()) LogLine("ReopenConfiguration: no enumeration engine");
    return config;
}

CoreDecision HandleCoreEvent(const CoreNotice& notice, const std::string& exeBaseName) {
    switch (notice.code) {
    case UIMSG_LAN_DRIVER_NOT_READY:
        return StartupFailure(notice.lParam, "LAN Driver is NOT ready", exeBaseName);
    case UIMSG_CONFIG_NOT_FOUND:
        return StartupFailure(notice.lParam,
                              "Can not find configuration file, this program will close. Please download "
                              "file by BIOS",
                              exeBaseName);
    case UIMSG_LAN_DEVICE_NOT_READY:
        return StartupFailure(notice.lParam, "LAN Device is NOT ready", exeBaseName);
    case UIMSG_CHANGE_CONFIG_SUCCESS: {
        LogLine("Receive UIMSG_CHANGE_CONFIG_SUCCESS from CoreThread. LPARAM=" + notice.path);
        CoreDecision decision = Reaction(CoreReaction::ApplyNewConfig);
        decision.path = notice.path;
        // For example, a 600-character path keeps its first 512 characters here, while path keeps
        // the whole text. Shorter paths are identical in both fields.
        decision.corePath = notice.path.substr(0, kMaxCoreConfigPath);
        return decision;
    }
    case UIMSG_CHANGE_CONFIG_FAIL:
        return Reaction(CoreReaction::RestoreFileSource);
    default:
        return {};
    }
}

CoreDecision HandleCoreStatus(const CoreNotice& notice, const std::string& statusText) {
    switch (notice.code) {
    case UIMSG_STEP_DONE:
        return Splash(statusText, "done");
    case UIMSG_STEP_ERROR:
        return Splash(statusText, "error");
    case UIMSG_INIT_DONE: {
        // lParam 0 at the end of start-up restarts the program instead of showing the window.
        if (notice.lParam == 0) return Reaction(CoreReaction::RestartSecond);
        CoreDecision decision = Reaction(CoreReaction::ShowWindow);
        // An offline start-up: the window opens and tells why it has no network.
        if (!notice.text.empty()) {
            decision.message = notice.text;
            decision.caption = kOfflineCaption;
        }
        return decision;
    }
    default:
        return {};
    }
}

} // namespace kor
