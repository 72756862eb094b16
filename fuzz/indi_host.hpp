// What an INDI driver process has around its device, for a fuzz target that drives the device
// directly: INDI's event loop on a virtual clock (timers fire when the target lets time pass,
// never by themselves), and INDI's output to the server (the definitions and updates written
// to stdout as XML) taken in instead of written: the target learns what the device defines and
// how it answered a request, and the run is not slowed by megabytes of XML and BLOBs.
//
// Both replace the driver library's own functions of the same names (IEAddTimer, IDSetNumber,
// ...) for the whole process: the library calls them through its procedure linkage table, so the
// definitions exported by the fuzz target win.
#pragma once

#include <indiapi.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ombrel::fuzz {

// A property as the device defined it, with its elements' values at the time.
struct PropertyDefinition {
    char kind = 'N'; // N number, S switch, T text, L light, B BLOB
    IPerm perm = IP_RW;
    std::vector<std::string> elements;
    std::vector<double> numbers;
    std::vector<ISState> switches;
    std::vector<std::string> texts;
};

// While on, every definition is kept by property name (the last one of each name wins); turned
// on, it forgets what it kept before.
void recordDefinitions(bool on);
const std::map<std::string, PropertyDefinition>& definitions();

// The state of the last update or definition of the property `name` sent since this call, or
// nothing when none was sent. `name` must outlive the watch; nullptr ends it.
void watchAnswers(const char* name);
std::optional<IPState> lastAnswer();

// --- the event loop ---------------------------------------------------------------------

// Waits until every job posted to a port thread so far has run (what follows each job stays
// queued for the event loop), so that the port traffic seen afterwards is all there will be;
// or until a port thread waits on the clock, when what is queued behind the wait runs only
// once time passes.
void waitForPortThreads();
// Waits until a port thread waits on the clock (a running video stream's next frame has come to
// its exposure), or for at most a second and a half.
void waitForClockWait();
// The port threads there are (one per device that has connected).
int portThreadCount();
// Posts `job` to every port thread, to run after the jobs posted before it.
void postToPortThreads(const std::function<void()>& job);
// Jobs posted to the port threads whose follow-up has not run on the event loop yet.
int portJobsPending();
// Runs the follow-ups of finished port jobs, waiting for the jobs still running, until none is
// left but those behind a wait on the clock.
void settlePortThreads();
// Lets `ms` of virtual time pass: the port threads settle, then each timer due by then fires in
// order of its time, the port threads settling after each. A periodic timer fires once however
// long the stretch, and then again one period later. A port thread's wait on the clock ends at
// its own time among the timers (up to 4 waits a stretch; a later one ends with the stretch).
void runFor(int64_t ms);
// On a port thread: waits until the clock has moved `seconds` on (at least a millisecond), or
// `stopped` holds, checked with `lock` held and woken through `wake`; true when it was stopped.
// While it waits, settling and waiting for the port threads count the thread as at rest, and
// letting time pass stops the clock at the wait's end before anything later fires.
bool waitForClock(double seconds, std::unique_lock<std::mutex>& lock,
                  std::condition_variable& wake, const std::function<bool()>& stopped);

// The virtual time until the earliest wait on the clock ends, 0 when there is none.
int64_t clockWaitLeftMs();

// Timers set and not yet fired or removed.
bool timersPending();
// Forgets the timers set with `data` (a device that set them is gone).
void forgetTimersOf(const void* data);
// With no timer set and no port thread waiting on the clock, sets the clock back to where it
// started (a wait's end stays where it was on the clock, so it would move away).
void restartClock();
// Forgets every timer and callback (the device that set them is gone) and sets the clock back.
void clearEventLoop();

} // namespace ombrel::fuzz
