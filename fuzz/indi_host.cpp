#include "fuzz/indi_host.hpp"

#include "indi/port_thread.hpp"

#include <chrono>
#include <eventloop.h>
#include <indidevapi.h>

#include <poll.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>

namespace ombrel::fuzz {

namespace {

// --- what the device sends --------------------------------------------------------------

bool recording = false;
std::map<std::string, PropertyDefinition> defined;
const char* watched = nullptr;
std::optional<IPState> answer;

// The message is formatted as the library would, so that a bad format or argument shows.
void format(const char* fmt, va_list args) {
    if (fmt == nullptr) return;
    char text[1024];
    std::vsnprintf(text, sizeof text, fmt, args);
}

void answered(const char* name, IPState state) {
    if (watched != nullptr && std::strcmp(name, watched) == 0) answer = state;
}

template <typename Vector, typename Element, typename Fill>
void define(char kind, const Vector* p, const Element* elements, int count, Fill fill) {
    answered(p->name, p->s);
    if (!recording) return;
    PropertyDefinition d;
    d.kind = kind;
    d.perm = p->p;
    for (int i = 0; i < count; ++i) {
        d.elements.emplace_back(elements[i].name);
        fill(d, elements[i]);
    }
    defined[p->name] = std::move(d);
}

void defineNumber(const INumberVectorProperty* p) {
    define('N', p, p->np, p->nnp,
           [](PropertyDefinition& d, const INumber& e) { d.numbers.push_back(e.value); });
}

void defineSwitch(const ISwitchVectorProperty* p) {
    define('S', p, p->sp, p->nsp,
           [](PropertyDefinition& d, const ISwitch& e) { d.switches.push_back(e.s); });
}

void defineText(const ITextVectorProperty* p) {
    define('T', p, p->tp, p->ntp, [](PropertyDefinition& d, const IText& e) {
        d.texts.emplace_back(e.text != nullptr ? e.text : "");
    });
}

void defineLight(const ILightVectorProperty* p) {
    answered(p->name, p->s);
    if (!recording) return;
    PropertyDefinition d;
    d.kind = 'L';
    d.perm = IP_RO;
    for (int i = 0; i < p->nlp; ++i)
        d.elements.emplace_back(p->lp[i].name);
    defined[p->name] = std::move(d);
}

void defineBlob(const IBLOBVectorProperty* p) {
    answered(p->name, p->s);
    if (!recording) return;
    PropertyDefinition d;
    d.kind = 'B';
    d.perm = p->p;
    for (int i = 0; i < p->nbp; ++i)
        d.elements.emplace_back(p->bp[i].name);
    defined[p->name] = std::move(d);
}

// --- the event loop ---------------------------------------------------------------------

struct Timer {
    int64_t due = 0;
    int period = 0; // 0: once
    IE_TCF* fn = nullptr;
    void* data = nullptr;
};

struct Callback {
    int fd = -1;
    IE_CBF* fn = nullptr;
    void* data = nullptr;
};

struct WorkProc {
    IE_WPF* fn = nullptr;
    void* data = nullptr;
};

int64_t clockMs = 0;
int nextId = 1;
std::map<int, Timer> timers;
std::map<int, Callback> callbacks;
std::map<int, WorkProc> workProcs;

// The timers a driver's loop has no reason to run more often than this within one stretch:
// more means that timers keep setting timers and the loop never comes to rest.
constexpr int kMaxSettleRounds = 64;
constexpr auto kMaxSettle = std::chrono::milliseconds(1500);
constexpr int kMaxFiringsPerStretch = 10000;

int startTimer(int ms, int period, IE_TCF* fn, void* data) {
    const int id = nextId++;
    timers[id] = Timer{clockMs + (ms > 0 ? ms : 0), period, fn, data};
    return id;
}

int watchDescriptor(int fd, IE_CBF* fn, void* data) {
    const int id = nextId++;
    callbacks[id] = Callback{fd, fn, data};
    return id;
}

int remainingMs(int id) {
    auto found = timers.find(id);
    if (found == timers.end()) return -1;
    const int64_t left = found->second.due - clockMs;
    return static_cast<int>(left > 0 ? left : 0);
}

// The driver's only descriptor callback is its port thread's wake-up pipe (port_thread.cpp):
// the thread is the callback's user data.
indi::PortThread* portThreadOf(const Callback& c) {
    return static_cast<indi::PortThread*>(c.data);
}

void runWorkProcs() {
    const auto procs = workProcs;
    for (const auto& [id, proc] : procs)
        if (workProcs.count(id) != 0) proc.fn(proc.data);
}

// One timer due by `until`: the earliest one-shot timer, or else nothing; periodic timers due
// before it fire on the way.
bool fireNext(int64_t until) {
    int next = 0;
    for (const auto& [id, t] : timers)
        if (t.period == 0 && t.due <= until && (next == 0 || t.due < timers[next].due)) next = id;
    const int64_t at = next != 0 ? timers[next].due : until;
    bool fired = false;
    std::vector<int> periodic;
    for (const auto& [id, t] : timers)
        if (t.period > 0 && t.due <= at) periodic.push_back(id);
    if (at > clockMs) clockMs = at;
    for (int id : periodic) {
        auto found = timers.find(id);
        if (found == timers.end()) continue;
        found->second.due = clockMs + found->second.period;
        const Timer t = found->second;
        t.fn(t.data);
        settlePortThreads();
        fired = true;
    }
    if (next != 0) {
        auto found = timers.find(next);
        if (found != timers.end()) {
            const Timer t = found->second;
            timers.erase(found);
            t.fn(t.data);
            settlePortThreads();
            fired = true;
        }
    }
    return fired;
}

int deferLoopFor(int maxms, const int* flag) {
    const int64_t until = clockMs + (maxms > 0 ? maxms : 0);
    int firings = 0;
    while (*flag == 0) {
        settlePortThreads();
        runWorkProcs();
        if (*flag != 0) break;
        if (!fireNext(until) || ++firings > kMaxFiringsPerStretch) break;
    }
    return *flag != 0 ? 0 : -1;
}

} // namespace

void recordDefinitions(bool on) {
    if (on && !recording) defined.clear();
    recording = on;
}

const std::map<std::string, PropertyDefinition>& definitions() {
    return defined;
}

void watchAnswers(const char* name) {
    watched = name;
    answer.reset();
}

std::optional<IPState> lastAnswer() {
    return answer;
}

void waitForPortThreads() {
    for (const auto& [id, c] : callbacks) {
        if (portThreadOf(c)->pending() == 0) continue;
        std::promise<void> ran;
        portThreadOf(c)->post([&ran] { ran.set_value(); });
        ran.get_future().wait();
    }
}

int portThreadCount() {
    return static_cast<int>(callbacks.size());
}

void postToPortThreads(const std::function<void()>& job) {
    for (const auto& [id, c] : callbacks)
        portThreadOf(c)->post(job);
}

int portJobsPending() {
    int pending = 0;
    for (const auto& [id, c] : callbacks)
        pending += portThreadOf(c)->pending();
    return pending;
}

void settlePortThreads() {
    // Until the port threads have nothing left to hand over, or a running video stream is seen to
    // keep them busy (each frame asks for the next): then the input goes on beside the stream, as
    // a client's requests do.
    const auto until = std::chrono::steady_clock::now() + kMaxSettle;
    for (int round = 0; round < kMaxSettleRounds && std::chrono::steady_clock::now() < until;
         ++round) {
        bool any = false;
        const auto current = callbacks;
        for (const auto& [id, c] : current) {
            if (callbacks.count(id) == 0 || portThreadOf(c)->pending() == 0) continue;
            any = true;
            pollfd ready{c.fd, POLLIN, 0};
            if (poll(&ready, 1, 1000) > 0) c.fn(c.fd, c.data);
        }
        if (!any) return;
    }
}

void runFor(int64_t ms) {
    const int64_t until = clockMs + (ms > 0 ? ms : 0);
    settlePortThreads();
    runWorkProcs();
    int firings = 0;
    while (fireNext(until)) {
        runWorkProcs();
        if (++firings > kMaxFiringsPerStretch) {
            std::fprintf(stderr, "The event loop does not come to rest: timers keep firing\n");
            std::abort();
        }
    }
    if (until > clockMs) clockMs = until;
}

bool timersPending() {
    return !timers.empty();
}

void forgetTimersOf(const void* data) {
    for (auto t = timers.begin(); t != timers.end();)
        t = t->second.data == data ? timers.erase(t) : std::next(t);
}

void restartClock() {
    if (timers.empty()) clockMs = 0;
}

void clearEventLoop() {
    timers.clear();
    callbacks.clear();
    workProcs.clear();
    clockMs = 0;
    nextId = 1;
}

} // namespace ombrel::fuzz

using namespace ombrel::fuzz;

// --- INDI's event loop, both its driver API and the loop's own names ------------------------

extern "C" {

int IEAddCallback(int fd, IE_CBF* fn, void* data) {
    return watchDescriptor(fd, fn, data);
}
void IERmCallback(int id) {
    callbacks.erase(id);
}
int IEAddTimer(int ms, IE_TCF* fn, void* data) {
    return startTimer(ms, 0, fn, data);
}
int IEAddPeriodicTimer(int ms, IE_TCF* fn, void* data) {
    return startTimer(ms, ms > 0 ? ms : 1, fn, data);
}
int IERemainingTimer(int id) {
    return remainingMs(id);
}
int IENSecsRemainingTimer(int id) {
    const int ms = remainingMs(id);
    return ms < 0 ? -1 : ms * 1000000;
}
void IERmTimer(int id) {
    timers.erase(id);
}
int IEAddWorkProc(IE_WPF* fn, void* data) {
    const int id = nextId++;
    workProcs[id] = WorkProc{fn, data};
    return id;
}
void IERmWorkProc(int id) {
    workProcs.erase(id);
}
int IEDeferLoop(int maxms, int* flag) {
    return deferLoopFor(maxms, flag);
}
int IEDeferLoop0(int maxms, int* flag) {
    return deferLoopFor(maxms, flag);
}

int addCallback(int fd, CBF* fn, void* data) {
    return IEAddCallback(fd, fn, data);
}
void rmCallback(int id) {
    IERmCallback(id);
}
int addTimer(int ms, TCF* fn, void* data) {
    return IEAddTimer(ms, fn, data);
}
int addPeriodicTimer(int ms, TCF* fn, void* data) {
    return IEAddPeriodicTimer(ms, fn, data);
}
int remainingTimer(int id) {
    return IERemainingTimer(id);
}
int nsecRemainingTimer(int id) {
    return IENSecsRemainingTimer(id);
}
void rmTimer(int id) {
    IERmTimer(id);
}
int addWorkProc(WPF* fn, void* data) {
    return IEAddWorkProc(fn, data);
}
void rmWorkProc(int id) {
    IERmWorkProc(id);
}
void addImmediateWork(TCF* fn, void* data) {
    IEAddTimer(0, fn, data);
}
int deferLoop(int maxms, int* flag) {
    return deferLoopFor(maxms, flag);
}
int deferLoop0(int maxms, int* flag) {
    return deferLoopFor(maxms, flag);
}

// --- INDI's output to the server ----------------------------------------------------------

#define OMBREL_TAKE_IN(Fn, Type, defineOrAnswer)                                                   \
    void Fn##VA(const Type* p, const char* fmt, va_list args) {                                    \
        defineOrAnswer;                                                                            \
        format(fmt, args);                                                                         \
    }                                                                                              \
    void Fn(const Type* p, const char* fmt, ...) {                                                 \
        va_list args;                                                                              \
        va_start(args, fmt);                                                                       \
        Fn##VA(p, fmt, args);                                                                      \
        va_end(args);                                                                              \
    }

OMBREL_TAKE_IN(IDDefNumber, INumberVectorProperty, defineNumber(p))
OMBREL_TAKE_IN(IDDefSwitch, ISwitchVectorProperty, defineSwitch(p))
OMBREL_TAKE_IN(IDDefText, ITextVectorProperty, defineText(p))
OMBREL_TAKE_IN(IDDefLight, ILightVectorProperty, defineLight(p))
OMBREL_TAKE_IN(IDDefBLOB, IBLOBVectorProperty, defineBlob(p))
OMBREL_TAKE_IN(IDSetNumber, INumberVectorProperty, answered(p->name, p->s))
OMBREL_TAKE_IN(IDSetSwitch, ISwitchVectorProperty, answered(p->name, p->s))
OMBREL_TAKE_IN(IDSetText, ITextVectorProperty, answered(p->name, p->s))
OMBREL_TAKE_IN(IDSetLight, ILightVectorProperty, answered(p->name, p->s))
OMBREL_TAKE_IN(IDSetBLOB, IBLOBVectorProperty, answered(p->name, p->s))
#undef OMBREL_TAKE_IN

void IDMessageVA(const char*, const char* fmt, va_list args) {
    format(fmt, args);
}
void IDMessage(const char* dev, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    IDMessageVA(dev, fmt, args);
    va_end(args);
}
void IDDeleteVA(const char*, const char*, const char* fmt, va_list args) {
    format(fmt, args);
}
void IDDelete(const char* dev, const char* name, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    IDDeleteVA(dev, name, fmt, args);
    va_end(args);
}
void IDLogVA(const char* fmt, va_list args) {
    format(fmt, args);
}
void IDLog(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    IDLogVA(fmt, args);
    va_end(args);
}
// The new limits of a number property, sent as an update.
void IUUpdateMinMax(const INumberVectorProperty* p) {
    answered(p->name, p->s);
}
void IDSnoopDevice(const char*, const char*) {}
void IDSnoopBLOBs(const char*, const char*, BLOBHandling) {}

} // extern "C"
