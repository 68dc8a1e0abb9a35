// Placeholder until the install procedure and the app-store launcher land; never merged.
#include "Install/InstallItem.h"
#include "Network/Dockyardexecuter.h"
namespace kor {
void InstallItem(TKorNetCore& core, int32_t item, int32_t, CoreDone onDone) {
    core.m_nCurItem = item;
    core.m_LastResult = 0;
    if (onDone) core.Completions()->Post([onDone] { onDone(0); });
}
void RebootAfterInitInstall() {}
std::string ResolveDownloadedCommand(const TKorNetCore&, TCustomIniFile&, int32_t, bool) {
    return "";
}
bool StartDockyardExecuter(const std::string&, CoreDone, MainThreadQueue*) {
    return false;
}
} // namespace kor
