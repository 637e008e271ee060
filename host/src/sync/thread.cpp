/*
 * Named threads with priorities applied as nice values and with lookup handles. start builds a
 * shared State and launches a std::thread. Its entry records the id, system name and nice value
 * and sets running, and start waits for that before registering a handle. When the body returns,
 * the entry gives back held locks as abandoned, marks the thread finished and wakes waiters; the
 * first wait or close to see it finished joins it. close joins a finished thread or detaches a
 * running one, counting it until it ends so waitForLetGoThreads can wait for the count to drain.
 * Threads not started here keep their name and priority in tCurrent.
 */
#include "host/thread.h"

#include "held_lock_log.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace host {

struct Thread::State {
    std::mutex m;
    std::condition_variable_any cv;
    std::string name;
    int priority = kPriorityNormal;
    // Zero until the thread sets it in its entry.
    ThreadId tid = 0;
    // Zero until start registers it after the thread is running.
    ThreadHandle handle = 0;
    bool running = false;   // the thread has taken its id and name
    bool finished = false;  // its body has returned
    bool letGo = false;     // its object was closed while the body ran (counted in letGoCount)
    std::thread thread;     // joined by whoever first sees it finished
};

namespace {

// Valid priorities lie from kPriorityTimeCritical to kPriorityIdle inclusive.
bool validPriority(int p) { return p >= kPriorityTimeCritical && p <= kPriorityIdle; }

int readNice(pid_t who)
{
    // getpriority can legitimately return -1, so errno is cleared first and any error reads as 0.
    errno = 0;
    const int n = getpriority(PRIO_PROCESS, static_cast<id_t>(who));
    return errno == 0 ? n : 0;
}

// The nice value of the process when the layer started; priorities are applied relative to it.
const int gBaseNice = readNice(0);

void applyNice(ThreadId tid, int priority)
{
    // Capped at 19: base 5 plus 19 for idle gives 19, and base 5 plus 10 gives 15.
    const int target = std::min(19, gBaseNice + niceOffsetForPriority(priority));
    // Already at the target: no system call.
    if (readNice(static_cast<pid_t>(tid)) == target) return;
    // Lowering the nice value needs privilege; without it the recorded number is all that changes.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(tid), target);
}

// What the calling thread is, when it was not started by a Thread (or before it knows).
struct Current {
    // Set only in threads started by Thread; their name and priority then live in the shared
    // state.
    std::shared_ptr<Thread::State> state;
    std::string name;
    int priority = kPriorityNormal;
    ThreadId tid = 0;
};
thread_local Current tCurrent;

// Threads let go while running whose bodies have not returned yet. Never destroyed: a let-go
// thread may still end while the process exits.
struct LetGoCount {
    std::mutex m;
    std::condition_variable_any ended;
    std::size_t running = 0;
};
LetGoCount& letGoCount()
{
    static LetGoCount* const count = new LetGoCount;
    return *count;
}

std::mutex gHandlesMutex;
std::map<ThreadHandle, std::weak_ptr<Thread::State>> gHandles;
ThreadHandle gNextHandle = 0x100;

ThreadHandle registerHandle(const std::shared_ptr<Thread::State>& st)
{
    std::lock_guard<std::mutex> lock(gHandlesMutex);
    ThreadHandle h;
    do {
        h = gNextHandle;
        gNextHandle += 4;
    } while (h == 0 || h == kCurrentThreadPseudoHandle || gHandles.count(h) != 0);
    // A weak_ptr, so the map never keeps a thread's state alive.
    gHandles[h] = st;
    return h;
}

void unregisterHandle(ThreadHandle h)
{
    std::lock_guard<std::mutex> lock(gHandlesMutex);
    gHandles.erase(h);
}

void setSystemName(std::string_view fullName)
{
    (void)pthread_setname_np(pthread_self(), systemThreadName(fullName).c_str());
}

bool setStatePriority(Thread::State& st, int priority)
{
    if (!validPriority(priority)) return false;
    std::lock_guard<std::mutex> lock(st.m);
    st.priority = priority;
    // While the body has not returned the thread (and so its id) is alive.
    if (st.running && !st.finished) applyNice(st.tid, priority);
    return true;
}

}  // namespace

int niceOffsetForPriority(int priority)
{
    switch (priority) {
    // Normal and every higher priority map to 0, so the nice value is never set below the base.
    case kPriorityBelowNormal: return 2;
    case kPriorityLowest: return 5;
    case kPriorityAboveIdle: return 10;
    case kPriorityIdle: return 19;
    default: return 0;
    }
}

std::string systemThreadName(std::string_view fullName)
{
    // The name is cut to kSystemThreadNameMax characters.
    std::string s(fullName.substr(0, kSystemThreadNameMax));
    // The system name ends at the first NUL.
    std::replace(s.begin(), s.end(), '\0', ' ');
    return s;
}

ThreadId currentThreadId()
{
    // The id is fetched once per thread and cached.
    if (tCurrent.tid == 0) tCurrent.tid = static_cast<ThreadId>(gettid());
    return tCurrent.tid;
}

std::string currentThreadName()
{
    if (tCurrent.state) {
        std::lock_guard<std::mutex> lock(tCurrent.state->m);
        return tCurrent.state->name;
    }
    return tCurrent.name;
}

void setCurrentThreadName(std::string_view name)
{
    if (tCurrent.state) {
        std::lock_guard<std::mutex> lock(tCurrent.state->m);
        tCurrent.state->name = std::string(name);
    } else {
        tCurrent.name = std::string(name);
    }
    setSystemName(name);
}

std::string currentThreadSystemName()
{
    char buf[64] = {};
    // A failed query gives an empty name.
    if (pthread_getname_np(pthread_self(), buf, sizeof buf) != 0) return {};
    return buf;
}

int currentThreadPriority()
{
    if (tCurrent.state) {
        std::lock_guard<std::mutex> lock(tCurrent.state->m);
        return tCurrent.state->priority;
    }
    return tCurrent.priority;
}

bool setCurrentThreadPriority(int priority)
{
    if (tCurrent.state) return setStatePriority(*tCurrent.state, priority);
    if (!validPriority(priority)) return false;
    tCurrent.priority = priority;
    applyNice(currentThreadId(), priority);
    return true;
}

bool setThreadPriority(ThreadHandle handle, int priority)
{
    if (handle == kCurrentThreadPseudoHandle) return setCurrentThreadPriority(priority);
    std::shared_ptr<Thread::State> st;
    {
        std::lock_guard<std::mutex> lock(gHandlesMutex);
        const auto it = gHandles.find(handle);
        // An unknown handle, or one whose state is gone, makes the call return false.
        if (it != gHandles.end()) st = it->second.lock();
    }
    return st && setStatePriority(*st, priority);
}

// ---- Thread ----

Thread::Thread(std::string name, std::function<void()> body, int priority)
{
    start(std::move(name), std::move(body), priority);
}

Thread::~Thread() { close(); }

Thread::Thread(Thread&& other) noexcept : state_(std::move(other.state_)) {}

Thread& Thread::operator=(Thread&& other) noexcept
{
    if (this != &other) {
        close();
        state_ = std::move(other.state_);
    }
    return *this;
}

bool Thread::start(std::string name, std::function<void()> body, int priority)
{
    // Refused when already started, for an invalid priority or for an empty body.
    if (state_ || !validPriority(priority) || !body) return false;
    auto st = std::make_shared<State>();
    st->name = std::move(name);
    st->priority = priority;

    // The entry holds its own share of st, so a detached thread keeps its state after its Thread
    // object is closed.
    auto entry = [st, body = std::move(body)]() mutable {
        const ThreadId tid = currentThreadId();
        // From here on, the current-thread functions read and write the shared state.
        tCurrent.state = st;
        {
            std::lock_guard<std::mutex> lock(st->m);
            setSystemName(st->name);
            st->tid = tid;
            applyNice(tid, st->priority);
            st->running = true;
        }
        st->cv.notify_all();
        body();
        body = nullptr;  // what the body captured goes before anyone sees the thread end
        // Locks the body left held are released as abandoned before finished is set, so a waiter
        // never sees the thread end while it still owns a mutex.
        detail::abandonHeldLocks();
        bool letGo = false;
        {
            std::lock_guard<std::mutex> lock(st->m);
            st->finished = true;
            letGo = st->letGo;
        }
        st->cv.notify_all();
        if (letGo) {
            LetGoCount& c = letGoCount();
            {
                std::lock_guard<std::mutex> lock(c.m);
                --c.running;
            }
            c.ended.notify_all();
        }
        // Drops the thread's own reference; a detached thread's state may be freed here.
        tCurrent.state.reset();
    };

    try {
        // If the thread cannot be created, the system_error is caught and start returns false with
        // nothing registered.
        std::thread t(std::move(entry));
        std::unique_lock<std::mutex> lock(st->m);
        // Stored under st->m, so wait and close find the thread object once start returns.
        st->thread = std::move(t);
        // start returns only after the thread has set its id and name.
        st->cv.wait(lock, [&] { return st->running; });
    } catch (const std::system_error&) {
        return false;
    }
    st->handle = registerHandle(st);
    state_ = std::move(st);
    return true;
}

WaitResult Thread::wait(std::uint32_t timeoutMs)
{
    if (!state_) return WaitResult::Failed;
    State& st = *state_;
    std::thread ended;
    {
        std::unique_lock<std::mutex> lock(st.m);
        if (!waitFor(st.cv, lock, timeoutMs, [&st] { return st.finished; })) return WaitResult::TimedOut;
        // Moving the thread out lets exactly one caller join it, and the join happens outside
        // st.m.
        if (st.thread.joinable()) ended = std::move(st.thread);
    }
    // The body has returned; what is left of the thread is its exit.
    if (ended.joinable()) ended.join();
    return WaitResult::Signalled;
}

bool Thread::finished() const
{
    if (!state_) return false;
    std::lock_guard<std::mutex> lock(state_->m);
    return state_->finished;
}

bool Thread::setPriority(int priority) { return state_ && setStatePriority(*state_, priority); }

int Thread::priority() const
{
    // -1 means no thread.
    if (!state_) return -1;
    std::lock_guard<std::mutex> lock(state_->m);
    return state_->priority;
}

std::string Thread::name() const
{
    if (!state_) return {};
    std::lock_guard<std::mutex> lock(state_->m);
    return state_->name;
}

ThreadId Thread::id() const
{
    if (!state_) return 0;
    std::lock_guard<std::mutex> lock(state_->m);
    return state_->tid;
}

ThreadHandle Thread::handle() const { return state_ ? state_->handle : 0; }

void Thread::close()
{
    if (!state_) return;
    unregisterHandle(state_->handle);
    std::thread t;
    bool ended = false;
    {
        std::lock_guard<std::mutex> lock(state_->m);
        t = std::move(state_->thread);
        ended = state_->finished;
        // A thread is counted as let go once, and only while its body is still running.
        if (!ended && !state_->letGo) {
            state_->letGo = true;
            LetGoCount& c = letGoCount();
            std::lock_guard<std::mutex> count(c.m);
            ++c.running;
        }
    }
    if (t.joinable()) {
        if (ended) t.join();  // only its exit is left
        else t.detach();      // it runs on, owning its state
    }
    // Drops only this object's share; a detached thread keeps its own.
    state_.reset();
}

bool waitForLetGoThreads(std::uint32_t timeoutMs)
{
    LetGoCount& c = letGoCount();
    std::unique_lock<std::mutex> lock(c.m);
    // True if every let-go thread ended within timeoutMs.
    return waitFor(c.ended, lock, timeoutMs, [&c] { return c.running == 0; });
}

}  // namespace host
