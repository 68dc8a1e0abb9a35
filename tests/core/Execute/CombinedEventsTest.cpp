// Process event sources combined: every part's events reach the handler and every call reaches
// every part; a part that cannot connect or subscribe is dropped and the rest go on.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Platform/CombinedProcessEvents.h"
#include "Platform/EventPacing.h"
#include "TestSupport.h"

namespace {

using kor::ProcessEvent;
using kor::ProcessEventHandler;
using kor::ProcessEventKind;

// What the test sees of one part, kept beyond the part's life.
struct PartState {
    // The two flags choose what Connect and Subscribe return, so a case can make one part fail at
    // either step while the other stays healthy.
    bool connects = true, subscribes = true;
    int flushes = 0, cancels = 0;
    // Every pid passed to Track, in call order; an empty list after a Track call shows the part
    // had already been dropped.
    std::vector<uint32_t> tracked;
    // Filled by Subscribe and called directly by the tests to act as the part raising an event;
    // CancelAll empties both, so a null handler marks a cancelled part.
    ProcessEventHandler onStart, onStop;
};

// Writes everything into a PartState the test owns, so results can still be read after the
// combined object has dropped or destroyed the part.
class FakePart : public kor::IProcessEvents {
public:
    FakePart(const char* name, PartState& state) : m_name(name), m_state(state) {}
    const char* Name() const override { return m_name; }
    bool Connect() override { return m_state.connects; }
    bool Subscribe(ProcessEventKind kind, ProcessEventHandler handler) override {
        // A refused subscription stores no handler, so the test cannot fire events through that
        // part.
        if (!m_state.subscribes) return false;
        (kind == ProcessEventKind::Start ? m_state.onStart : m_state.onStop) = std::move(handler);
        return true;
    }
    void Track(uint32_t pid) override { m_state.tracked.push_back(pid); }
    void Flush() override { ++m_state.flushes; }
    void CancelAll() override {
        ++m_state.cancels;
        m_state.onStart = m_state.onStop = nullptr;
    }

private:
    const char* m_name;
    // Held by reference, so the PartState must outlive the part.
    PartState& m_state;
};

std::unique_ptr<kor::CombinedProcessEvents> Combine(PartState& job, PartState& list) {
    std::vector<std::unique_ptr<kor::IProcessEvents>> parts;
    parts.push_back(std::make_unique<FakePart>("job", job));
    // The empty slot adds nothing to the combined name, which is "job+snapshot" in the first test.
    parts.push_back(nullptr); // a machine without a source of that kind
    parts.push_back(std::make_unique<FakePart>("snapshot", list));
    return std::make_unique<kor::CombinedProcessEvents>(std::move(parts));
}

ProcessEvent Event(ProcessEventKind kind, uint32_t pid) {
    ProcessEvent e;
    e.kind = kind;
    e.pid = pid;
    return e;
}

TEST(CombinedEvents, EveryPartFeedsTheHandlerAndHearsEveryCall) {
    PartState job, list;
    auto combined = Combine(job, list);
    EXPECT_STREQ(combined->Name(), "job+snapshot");
    ASSERT_TRUE(combined->Connect());
    std::vector<std::pair<ProcessEventKind, uint32_t>> heard;
    auto record = [&](const ProcessEvent& e) { heard.emplace_back(e.kind, e.pid); };
    ASSERT_TRUE(combined->Subscribe(ProcessEventKind::Start, record));
    ASSERT_TRUE(combined->Subscribe(ProcessEventKind::Stop, record));
    // The handlers are fired in a mixed order across both parts, and the same pid 10 arrives from
    // each; heard must match that order with both duplicates kept.
    job.onStart(Event(ProcessEventKind::Start, 10));
    list.onStart(Event(ProcessEventKind::Start, 10));
    list.onStop(Event(ProcessEventKind::Stop, 11));
    job.onStop(Event(ProcessEventKind::Stop, 10));
    const std::vector<std::pair<ProcessEventKind, uint32_t>> expected = {{ProcessEventKind::Start, 10},
                                                                         {ProcessEventKind::Start, 10},
                                                                         {ProcessEventKind::Stop, 11},
                                                                         {ProcessEventKind::Stop, 10}};
    EXPECT_EQ(heard, expected);

    combined->Track(42);
    combined->Flush();
    for (PartState* part : {&job, &list}) {
        EXPECT_EQ(part->tracked, std::vector<uint32_t>{42});
        EXPECT_EQ(part->flushes, 1);
    }
    combined->CancelAll();
    EXPECT_EQ(job.cancels, 1);
    EXPECT_EQ(list.cancels, 1);
    // Both parts' handlers test false after CancelAll because FakePart clears them there.
    EXPECT_FALSE(job.onStart);
    EXPECT_FALSE(list.onStop);
}

TEST(CombinedEvents, APartThatFailsIsDroppedAndTheRestGoOn) {
    // remaining is the name expected after the failing parts are dropped, and logged is a line the
    // log capture must hold.
    const struct {
        const char* name;
        bool jobConnects, jobSubscribes, listConnects;
        bool works;
        const char* remaining;
        const char* logged;
    } cases[] = {
        {"job cannot connect", false, true, true, true, "snapshot", "no job connection, going on without it"},
        {"job cannot subscribe", true, false, true, true, "snapshot",
         "no job subscription, going on without it"},
        {"list cannot connect", true, true, false, true, "job",
         "no snapshot connection, going on without it"},
        {"nothing connects", false, true, false, false, "", "no snapshot connection, going on without it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PartState job, list;
        job.connects = c.jobConnects;
        job.subscribes = c.jobSubscribes;
        list.connects = c.listConnects;
        auto combined = Combine(job, list);
        kortest::LogCapture log;
        int heard = 0;
        // Subscribe runs only after Connect succeeds, so in the "nothing connects" case no
        // subscription is attempted.
        bool works = combined->Connect() &&
                     combined->Subscribe(ProcessEventKind::Start, [&](const ProcessEvent&) { ++heard; });
        EXPECT_EQ(works, c.works);
        EXPECT_STREQ(combined->Name(), c.remaining);
        EXPECT_TRUE(log.Contains(c.logged));
        // A dropped part is cancelled once and hears nothing more.
        EXPECT_EQ(job.cancels, c.jobConnects && c.jobSubscribes ? 0 : 1);
        combined->Track(7);
        // Track reaches only the parts still kept, so job's list is empty exactly when job was
        // dropped.
        EXPECT_EQ(job.tracked.empty(), !(c.jobConnects && c.jobSubscribes));
        EXPECT_EQ(list.tracked.empty(), !c.listConnects);
        if (c.works) {
            // The event is fired through a part that survived: list when it connected, otherwise
            // job.
            PartState& kept = c.listConnects ? list : job;
            kept.onStart(Event(ProcessEventKind::Start, 5));
            EXPECT_EQ(heard, 1);
        }
    }
}

} // namespace

namespace {

// A part that can pace its subscriber: it notes the sleep it was asked for.
class PacingPart : public FakePart, public kor::IEventPacing {
public:
    PacingPart(const char* name, PartState& state, uint32_t& askedMs)
        : FakePart(name, state), m_asked(askedMs) {}
    // Records the requested wait and reports true without touching the wakeup or the count.
    bool SleepUntilEvent(uint32_t maxMs, kor::Wakeup&, uint64_t) override {
        m_asked = maxMs;
        return true;
    }

private:
    uint32_t& m_asked;
};

TEST(CombinedProcessEvents, PacedByThePartThatCanPaceOrNotAtAll) {
    for (bool pacingPart : {false, true}) {
        SCOPED_TRACE(pacingPart ? "the second part paces" : "no part paces");
        PartState job, list;
        uint32_t asked = 0;
        std::vector<std::unique_ptr<kor::IProcessEvents>> parts;
        // The pacing part is put second, so the combination has to look past a first part that
        // cannot pace.
        parts.push_back(std::make_unique<FakePart>("snapshot", list));
        if (pacingPart)
            parts.push_back(std::make_unique<PacingPart>("job", job, asked));
        else
            parts.push_back(std::make_unique<FakePart>("job", job));
        kor::CombinedProcessEvents combined(std::move(parts));
        kor::Wakeup wake;
        // With no pacing part the combined call returns false; with one, it returns that part's
        // true.
        EXPECT_EQ(combined.SleepUntilEvent(150, wake, wake.Count()), pacingPart);
        // 150 ms reaches the pacing part unchanged, and asked stays 0 when nothing paces.
        EXPECT_EQ(asked, pacingPart ? 150u : 0u);
    }
}

} // namespace
