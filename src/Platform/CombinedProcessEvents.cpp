#include "Platform/CombinedProcessEvents.h"

#include "Module/Utility/Log.h"

namespace kor {
namespace {

std::string NameOf(const std::vector<std::unique_ptr<IProcessEvents>>& parts) {
    std::string name;
    for (const auto& part : parts)
        name += (name.empty() ? "" : "+") + std::string(part->Name());
    return name;
}

} // namespace

CombinedProcessEvents::CombinedProcessEvents(std::vector<std::unique_ptr<IProcessEvents>> parts) {
    for (auto& part : parts)
        if (part) m_parts.push_back(std::move(part));
    m_name = NameOf(m_parts);
}

CombinedProcessEvents::~CombinedProcessEvents() {
    CancelAll();
}

void CombinedProcessEvents::Drop(size_t index, const char* what) {
    LogLine(std::string("Process events: no ") + m_parts[index]->Name() + " " + what +
            ", going on without it");
    m_parts[index]->CancelAll();
    m_parts.erase(m_parts.begin() + static_cast<std::ptrdiff_t>(index));
    m_name = NameOf(m_parts);
}

bool CombinedProcessEvents::Connect() {
    for (size_t i = m_parts.size(); i-- > 0;)
        if (!m_parts[i]->Connect()) Drop(i, "connection");
    return !m_parts.empty();
}

bool CombinedProcessEvents::Subscribe(ProcessEventKind kind, ProcessEventHandler handler) {
    for (size_t i = m_parts.size(); i-- > 0;)
        if (!m_parts[i]->Subscribe(kind, handler)) Drop(i, "subscription");
    return !m_parts.empty();
}

void CombinedProcessEvents::Track(uint32_t pid) {
    for (auto& part : m_parts)
        part->Track(pid);
}

void CombinedProcessEvents::Flush() {
    for (auto& part : m_parts)
        part->Flush();
}

bool CombinedProcessEvents::SleepUntilEvent(uint32_t maxMs, Wakeup& wake, uint64_t seen) {
    for (auto& part : m_parts)
        if (auto* pacing = dynamic_cast<IEventPacing*>(part.get()))
            return pacing->SleepUntilEvent(maxMs, wake, seen);
    return false;
}

void CombinedProcessEvents::CancelAll() {
    for (auto& part : m_parts)
        part->CancelAll();
}

} // namespace kor
