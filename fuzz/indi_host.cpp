#include "fuzz/indi_host.hpp"

#include "indi/port_thread.hpp"

#include <chrono>
#include <cmath>
#include <eventloop.h>
#include <indidevapi.h>
#include <stream/gammalut16.h>

#include <poll.h>

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

namespace ombrel::fuzz {

namespace {

// --- what the device sends --------------------------------------------------------------

bool recording = false;
std::map<std::string, PropertyDefinition> defined;
// The stream's own threads send updates too (its frame rate, a recording's end).
std::mutex answerMutex;
const char* watched = nullptr; // under answerMutex
std::optional<IPState> answer; // under answerMutex

// The message is formatted as the library would, so that a bad format or argument shows.
void format(const char* fmt, va_list args) {
    if (fmt == nullptr) return;
    char text[1024];
    std::vsnprintf(text, sizeof text, fmt, args);
}

void answered(const char* name, IPState state) {
    const std::lock_guard<std::mutex> lock(answerMutex);
    if (watched != nullptr && std::strcmp(name, watched) == 0) answer = state;
}

// INDI's stream sends updates from threads of its own (the frame rate, the preview's time), one
// of them never waited for: it may send after its device is gone, from properties freed with it.
// What those threads send answers no request, and is not looked at.
const std::thread::id eventLoopThread = std::this_thread::get_id();

bool fromEventLoop() {
    return std::this_thread::get_id() == eventLoopThread;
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

// Read by the port threads' waits on the clock, moved on only by the event loop.
std::atomic<int64_t> clockMs = 0;
int nextId = 1;
std::map<int, Timer> timers;
std::map<int, Callback> callbacks;
std::map<int, WorkProc> workProcs;

// The timers a driver's loop has no reason to run more often than this within one stretch:
// more means that timers keep setting timers and the loop never comes to rest.
constexpr int kMaxFiringsPerStretch = 10000;
// A port job that runs longer than this is not waited for (the target's timeout catches a job
// that never ends).
constexpr auto kMaxSettle = std::chrono::milliseconds(1500);
// The waits on the clock that end one by one within a stretch; past this many the clock goes
// straight on to the stretch's timers and end, and a wait due by then ends there: a stream's
// frames over a long stretch are not all read (each is a whole readout on the simulator, and
// the fifth reads as the first did).
constexpr int kMaxWakesPerStretch = 4;

// --- port threads waiting on the clock (a video stream's exposure) ------------------------

// A port thread's wait: when it ends, and the last round of the event loop's questions it has
// looked at its condition in (see nextWake).
struct ClockWait {
    int64_t due = 0;
    std::atomic<uint64_t> seen{0};
};

std::mutex clockWaitMutex;
std::set<ClockWait*> clockWaits; // under clockWaitMutex
std::atomic<uint64_t> askRound{0};
int wakesLeft = kMaxWakesPerStretch;

// The earliest end of a wait still ahead of the clock, or the largest time there is. What the
// event loop did before asking (a stream stopped) may have ended a wait that has not left yet:
// each wait looks at its condition again first, which takes a fraction of a millisecond.
int64_t nextWake() {
    const uint64_t round = ++askRound;
    const auto until = std::chrono::steady_clock::now() + kMaxSettle;
    for (;;) {
        int64_t next = std::numeric_limits<int64_t>::max();
        bool allSeen = true;
        {
            const std::lock_guard<std::mutex> lock(clockWaitMutex);
            for (const ClockWait* w : clockWaits) {
                if (w->seen < round) allSeen = false;
                if (w->due > clockMs && w->due < next) next = w->due;
            }
        }
        if (allSeen || std::chrono::steady_clock::now() > until) return next;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
}

// A port thread waits for time to pass: nothing more runs on it until the clock moves.
bool portWaitsOnClock() {
    return nextWake() != std::numeric_limits<int64_t>::max();
}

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
    int64_t at = next != 0 ? timers[next].due : until;
    bool fired = false;
    // A wait on the clock ending before the timer: the clock stops there, and the port thread
    // goes on before anything later fires.
    if (const int64_t wake = nextWake(); wakesLeft > 0 && wake <= at && wake <= until) {
        --wakesLeft;
        at = wake;
        next = 0;
        fired = true;
    }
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
    if (fired && next == 0) settlePortThreads();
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
    wakesLeft = kMaxWakesPerStretch;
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
    const std::lock_guard<std::mutex> lock(answerMutex);
    watched = name;
    answer.reset();
}

std::optional<IPState> lastAnswer() {
    const std::lock_guard<std::mutex> lock(answerMutex);
    return answer;
}

void waitForPortThreads() {
    for (const auto& [id, c] : callbacks) {
        if (portThreadOf(c)->pending() == 0) continue;
        auto ran = std::make_shared<std::promise<void>>();
        std::future<void> done = ran->get_future();
        portThreadOf(c)->post([ran] { ran->set_value(); });
        while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            if (portWaitsOnClock()) break; // what follows the wait runs once time passes
    }
}

void waitForClockWait() {
    const auto until = std::chrono::steady_clock::now() + kMaxSettle;
    while (!portWaitsOnClock() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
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
    // Until the port threads have nothing left to hand over and nothing running, or wait on the
    // clock (a video stream's frame): then nothing more happens on them until time passes.
    const auto until = std::chrono::steady_clock::now() + kMaxSettle;
    while (std::chrono::steady_clock::now() < until) {
        std::vector<pollfd> busy;
        const auto current = callbacks;
        for (const auto& [id, c] : current) {
            if (callbacks.count(id) == 0) continue;
            pollfd ready{c.fd, POLLIN, 0};
            if (poll(&ready, 1, 0) > 0) {
                c.fn(c.fd, c.data);
                busy.push_back(ready);
            } else if (portThreadOf(c)->pending() != 0 && !portWaitsOnClock()) {
                busy.push_back(ready);
            }
        }
        if (busy.empty()) return;
        poll(busy.data(), busy.size(), 5);
    }
}

void runFor(int64_t ms) {
    const int64_t until = clockMs + (ms > 0 ? ms : 0);
    wakesLeft = kMaxWakesPerStretch;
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
    settlePortThreads(); // a wait on the clock that ended with the stretch goes on

}

bool waitForClock(double seconds, std::unique_lock<std::mutex>& lock,
                  std::condition_variable& wake, const std::function<bool()>& stopped) {
    const double ms = std::ceil(seconds * 1000.0);
    ClockWait wait;
    wait.due = clockMs + (ms >= 1 ? static_cast<int64_t>(std::min(ms, 1e12)) : int64_t{1});
    {
        const std::lock_guard<std::mutex> guard(clockWaitMutex);
        clockWaits.insert(&wait);
    }
    bool wasStopped = false;
    for (;;) {
        const uint64_t round = askRound;
        if ((wasStopped = stopped()) || clockMs >= wait.due) break;
        wait.seen = round;
        wake.wait_for(lock, std::chrono::microseconds(50));
    }
    const std::lock_guard<std::mutex> guard(clockWaitMutex);
    clockWaits.erase(&wait);
    return wasStopped;
}

bool timersPending() {
    return !timers.empty();
}

void forgetTimersOf(const void* data) {
    for (auto t = timers.begin(); t != timers.end();)
        t = t->second.data == data ? timers.erase(t) : std::next(t);
}

int64_t clockWaitLeftMs() {
    const int64_t wake = nextWake();
    return wake == std::numeric_limits<int64_t>::max() ? 0 : wake - clockMs;
}

void restartClock() {
    bool waiting = false;
    {
        const std::lock_guard<std::mutex> lock(clockWaitMutex);
        waiting = !clockWaits.empty();
    }
    if (timers.empty() && !waiting) clockMs = 0;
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
OMBREL_TAKE_IN(IDSetNumber, INumberVectorProperty, if (fromEventLoop()) answered(p->name, p->s))
OMBREL_TAKE_IN(IDSetSwitch, ISwitchVectorProperty, if (fromEventLoop()) answered(p->name, p->s))
OMBREL_TAKE_IN(IDSetText, ITextVectorProperty, if (fromEventLoop()) answered(p->name, p->s))
OMBREL_TAKE_IN(IDSetLight, ILightVectorProperty, if (fromEventLoop()) answered(p->name, p->s))
OMBREL_TAKE_IN(IDSetBLOB, IBLOBVectorProperty, if (fromEventLoop()) answered(p->name, p->s))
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

// --- INDI's stream manager's gamma table --------------------------------------------------

// Every device's stream manager builds a table of 65,536 gamma-corrected values (for the 8-bit
// preview of a 16-bit stream), the same each time: a sixth of the target's time, with devices
// made anew as often as here. The table is built once per set of parameters, as the library
// builds it, and copied.
GammaLut16::GammaLut16(double gamma, double a, double b, double Ii) {
    static std::mutex tablesMutex;
    static std::map<std::array<double, 4>, std::vector<uint8_t>> tables;
    const std::lock_guard<std::mutex> lock(tablesMutex);
    std::vector<uint8_t>& table = tables[{gamma, a, b, Ii}];
    if (table.empty()) {
        table.resize(65536);
        for (size_t i = 0; i < table.size(); ++i) {
            const double I = static_cast<double>(i) / 65535.0;
            const double p = I <= Ii ? a * I : (1 + b) * powf(I, 1.0 / gamma) - b;
            table[i] = static_cast<uint8_t>(round(255.0 * p));
        }
    }
    mLookUpTable = table;
}
