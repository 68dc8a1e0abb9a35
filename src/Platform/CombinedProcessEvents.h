#pragma once
// Several process event sources as one: every event of each is passed on, so what one cannot see
// another may. A part that cannot connect or subscribe is dropped (logged); the whole works while one
// part does. An event that more than one part sees arrives once from each, on that part's thread.
#include <memory>
#include <string>
#include <vector>

#include "Platform/EventPacing.h"
#include "Platform/Processes.h"

namespace kor {

class CombinedProcessEvents : public IProcessEvents, public IEventPacing {
public:
    explicit CombinedProcessEvents(std::vector<std::unique_ptr<IProcessEvents>> parts);
    ~CombinedProcessEvents() override;
    CombinedProcessEvents(const CombinedProcessEvents&) = delete;
    CombinedProcessEvents& operator=(const CombinedProcessEvents&) = delete;

    // The names of the parts still in use, joined by "+".
    const char* Name() const override { return m_name.c_str(); }
    bool Connect() override;
    bool Subscribe(ProcessEventKind kind, ProcessEventHandler handler) override;
    void Track(uint32_t pid) override;
    void Flush() override;
    void CancelAll() override;
    // Paced by the first part that can pace: the subscriber's wake-up hears every part's events.
    bool SleepUntilEvent(uint32_t maxMs, Wakeup& wake, uint64_t seen) override;

private:
    void Drop(size_t index, const char* what);

    std::vector<std::unique_ptr<IProcessEvents>> m_parts;
    std::string m_name;
};

} // namespace kor
