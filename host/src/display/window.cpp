/*
 * Runs the program's single window. create claims the one-window slot, copies the host options,
 * loads an optional input script, and opens an SDL screen or falls back to headless; run then
 * loops on its own thread. Each pass pumps input, applies due script steps, turns stop signals and
 * queued messages into close or destroy, paints (paced by fps when it is nonzero), writes
 * snapshots, and then sleeps until the next paint, script step, run end or wake. Other threads
 * reach the loop only by taking mutex_, queueing or flagging work, bumping wakes_ and calling
 * wake; screen_ and snapshots_ are guarded by screenMutex_.
 */
#include "host/window.h"

#include "host/input_script.h"
#include "host/shown_key_labels.h"
#include "host/options.h"
#include "host/time.h"
#include "screen_backend.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <filesystem>

namespace host {
namespace {

// A headless run given neither a frame limit nor a time limit gets this length, so it still ends.
constexpr std::uint64_t kHeadlessDefaultRunMs = 10000;
// Frames between the snapshots of a headless default run with unpaced painting (fps 0).
constexpr std::uint64_t kHeadlessDefaultSnapshotFrames = 30;
constexpr std::uint32_t kIdleWaitMs = 100;  // the longest the loop sleeps (signals are checked this often)

// Enforces one window per process: create claims it with an exchange, and the destructor frees it.
std::atomic<bool> gWindowOpen{false};
// Counts SIGINT and SIGTERM since StopSignals was installed; run compares this with how many it
// has already handled.
std::atomic<int> gSignals{0};

// The first signal only bumps the count, which run notices within kIdleWaitMs at most. From the
// second on, the default action is restored and the signal raised again, so the process ends as it
// would with no handler.
extern "C" void onStopSignal(int sig)
{
    if (gSignals.fetch_add(1) >= 1) {
        // A second signal: the person means it.
        std::signal(sig, SIG_DFL);
        std::raise(sig);
    }
}

// SIGINT and SIGTERM close the window while the loop runs.
class StopSignals {
public:
    // The count is reset so signals from an earlier run cannot close this one; the previous
    // handlers are saved and put back by the destructor.
    StopSignals()
    {
        gSignals.store(0);
        struct sigaction sa {};
        sa.sa_handler = onStopSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &oldInt_);
        sigaction(SIGTERM, &sa, &oldTerm_);
    }
    ~StopSignals()
    {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

// Makes a file-name stem from the title, e.g. "My App 2" gives "my_app_2"; an empty title gives
// "window".
std::string snapshotStem(const std::string& title)
{
    std::string s;
    for (char c : title) {
        const auto u = static_cast<unsigned char>(c);
        s += std::isalnum(u) ? static_cast<char>(std::tolower(u)) : '_';
    }
    return s.empty() ? "window" : s;
}

}  // namespace

// A one-shot reply that sendDestroy blocks on; the loop completes it with whether the window was
// still there, and finishPending completes leftovers with false.
struct Window::Pending {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool result = false;
    void complete(bool r)
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        result = r;
        cv.notify_all();
    }
};

Window::Window(WindowClass cls) : cls_(std::move(cls)), screen_(kScreenWidth, kScreenHeight, cls_.background.value_or(0)) {}

// Queued destroy requests are answered before the backend goes, so no sending thread waits
// forever; only then is the one-window slot freed.
Window::~Window()
{
    finishPending();
    backend_.reset();
    gWindowOpen.store(false);
}

std::unique_ptr<Window> Window::create(WindowClass cls, std::string& error)
{
    // Returning null anywhere after this destroys w, and its destructor frees the slot again.
    if (gWindowOpen.exchange(true)) {
        error = "a window is already open; a program has one window";
        return nullptr;
    }
    std::unique_ptr<Window> w(new Window(std::move(cls)));
    {
        // The window belongs to the thread that creates it (and runs its loop).
        std::lock_guard<std::mutex> lock(w->mutex_);
        w->loopThread_ = std::this_thread::get_id();
    }
    const HostOptions& o = options();
    w->fps_ = o.fps;
    w->frameLimit_ = o.frames;
    w->runMs_ = o.runMs;
    w->snapshotEvery_ = o.snapshotEvery;
    w->snapshotAt_ = o.snapshotAt;
    w->snapshotAtExit_ = o.snapshotAtExit;
    w->snapshotDir_ = o.snapshotDir();

    if (!o.inputScript.empty() && w->cls_.takesInputScript) {
        w->script_ = std::make_unique<InputScript>();
        if (!w->script_->load(o.inputScript, error)) {
            // Said the same headless or in a window: the script is what is wrong, not the screen.
            error += " (the host option \"input\" names it)";
            return nullptr;
        }
    }

    const std::string& title = w->cls_.title;
    // "window" insists on a window and fails without one; "auto" tries only when a display is
    // named, and falls back to headless with a message.
    if (o.display == "window" || (o.display == "auto" && displayAvailable())) {
        std::string why;
        w->backend_ = openSdlScreen(title, o.scale, why);
        if (!w->backend_) {
            if (o.display == "window") {
                error = "the window cannot be opened: " + why;
                return nullptr;
            }
            std::fprintf(stderr, "%s: %s; running headless\n", title.c_str(), why.c_str());
        }
    }
    // Headless with no limit would never end, so it runs kHeadlessDefaultRunMs, snapshots at exit,
    // and, unless snapshots were asked for, snapshots every fps frames (about once a second) or
    // every 30 frames when fps is 0.
    if (!w->backend_ && w->frameLimit_ == 0 && w->runMs_ == 0) {
        w->runMs_ = kHeadlessDefaultRunMs;
        w->snapshotAtExit_ = true;
        if (w->snapshotEvery_ == 0 && w->snapshotAt_.empty())
            w->snapshotEvery_ = w->fps_ > 0 ? static_cast<std::uint64_t>(w->fps_) : kHeadlessDefaultSnapshotFrames;
        std::printf("%s: no window; running headless for %llu ms, snapshots go to %s\n", title.c_str(),
                    static_cast<unsigned long long>(w->runMs_), w->snapshotDir_.c_str());
        std::fflush(stdout);
    }

    // onCreate runs last, when options, script and screen are all in place, and may refuse the
    // window.
    if (w->cls_.onCreate && !w->cls_.onCreate(*w)) {
        error = "the program refused its window";
        return nullptr;
    }
    return w;
}

int Window::run()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        loopThread_ = std::this_thread::get_id();
    }
    // The stop handlers live only as long as the loop; they are restored when run returns.
    StopSignals stopSignals;
    int signalsHandled = 0;
    Tick last = tick();
    std::uint64_t elapsed = 0;   // ms since the loop started (64-bit: the tick wraps after 49 days)
    // Counting in ms×fps makes one frame exactly 1000 units: at fps 30 a frame is 33.3 ms, and
    // elapsed 100 ms gives 3000 units.
    std::uint64_t dueUnits = 0;  // when the next paint may start, in ms x fps after the start
    std::vector<InputEvent> events;
    showScreen();

    for (;;) {
        const Tick now = tick();
        elapsed += ageMs(now, last);
        last = now;

        if (backend_) {
            events.clear();
            backend_->pump(0, events);
            for (const auto& e : events) handleInput(e);
        }
        applyScript(elapsed);
        // Each new signal acts once, like a close request from the window.
        if (const int s = gSignals.load(); s > signalsHandled) {
            signalsHandled = s;
            handleClose();
        }

        // Messages are swapped out under the lock and handled without it, since close and destroy
        // handlers may call quit or invalidate, which take mutex_.
        std::deque<Message> messages;
        std::uint64_t seenWakes = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            messages.swap(queue_);
            seenWakes = wakes_;
        }
        for (auto& m : messages) {
            if (m.request == Request::Close) {
                handleClose();
            } else {
                // The reply is true only when this request did the destroying; a second destroy
                // finds it already done.
                const bool wasThere = !destroyed_.load();
                destroyNow();
                if (m.done) m.done->complete(wasThere);
            }
        }

        bool wantPaint = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Checked after the messages, so a quit made by onDestroy in this pass ends the loop
            // before any paint.
            if (quitCode_) break;
            wantPaint = invalid_ && !destroyed_.load();
        }

        // The run's end moves later with the input script, by as long as its waits for the screen
        // held it (at most the run's length again), so that a loaded machine still plays it whole.
        const std::uint64_t endMs = runMs_ + std::min(runMs_, script_ ? script_->lateMs(elapsed) : 0);
        // limitClosed_ makes the limit close fire once; continue restarts the pass so a quit it
        // caused is seen before painting.
        if (runMs_ && elapsed >= endMs && !limitClosed_) {
            limitClosed_ = true;
            handleClose();
            continue;
        }

        const std::uint64_t nowUnits = elapsed * static_cast<std::uint64_t>(fps_);
        if (wantPaint && (fps_ == 0 || nowUnits >= dueUnits)) {
            paintOnce();
            if (fps_) {
                // Keep the rhythm when a frame is a little late; start afresh after a long pause.
                if (dueUnits + 1000 <= nowUnits) dueUnits = nowUnits + 1000;
                else dueUnits += 1000;
            }
            // Skips the wait so input and messages are checked straight after each paint.
            continue;
        }

        std::uint64_t waitMs = kIdleWaitMs;
        // fps is nonzero here, since with fps 0 a wanted paint has already happened; the division
        // rounds up: due 4000, now 3100, fps 30 gives (900+29)/30 = 30 ms.
        if (wantPaint) waitMs = std::min(waitMs, (dueUnits - nowUnits + fps_ - 1) / fps_);
        std::uint64_t next = 0;
        if (script_ && script_->nextDue(next)) waitMs = std::min(waitMs, next > elapsed ? next - elapsed : 0);
        // endMs is still ahead here, since a reached end has already closed above.
        if (runMs_ && !limitClosed_) waitMs = std::min(waitMs, endMs - elapsed);
        if (backend_) {
            events.clear();
            backend_->pump(static_cast<std::uint32_t>(waitMs), events);
            for (const auto& e : events) handleInput(e);
        } else if (waitMs > 0) {
            std::unique_lock<std::mutex> lock(mutex_);
            waitFor(cv_, lock, static_cast<std::uint32_t>(waitMs), [&] { return wakes_ != seenWakes; });
        }
    }

    int code = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        loopEnded_ = true;
        code = *quitCode_;
    }
    // Destroy requests that arrived after the last pass are answered false.
    finishPending();
    if (const ScriptStep* wait = script_ ? script_->waiting() : nullptr) {
        // A run limit or a close ended the run before the screen showed what the script waited for.
        std::fprintf(stderr, "%s: input script line %d: %s never showed \"%s\" (the run ended while it waited)\n",
                     cls_.title.c_str(), wait->line, controlName(wait->control).c_str(), wait->label.c_str());
        std::fflush(stderr);
    }
    if (snapshotAtExit_) writeSnapshot();
    const auto written = snapshots();
    if (!written.empty()) {
        std::printf("%s: %zu snapshot%s in %s (last %s)\n", cls_.title.c_str(), written.size(),
                    written.size() == 1 ? "" : "s", snapshotDir_.c_str(),
                    std::filesystem::path(written.back()).filename().c_str());
        std::fflush(stdout);
    }
    return code;
}

// Ignores malformed frames; copies only the top-left overlap, so a frame larger than the screen
// loses its right and bottom parts. Nothing is marked for repaint or shown here.
void Window::present(const FrameView& frame)
{
    if (!frame.pixels || frame.width <= 0 || frame.height <= 0 || frame.stridePixels < frame.width) return;
    std::lock_guard<std::mutex> lock(screenMutex_);
    const int w = std::min(frame.width, screen_.width);
    const int h = std::min(frame.height, screen_.height);
    for (int y = 0; y < h; ++y)
        std::copy_n(frame.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.stridePixels), w,
                    &screen_.at(0, y));
}

// Erase requests accumulate until the next paint takes them. On the loop thread no wake is needed,
// since the loop reads invalid_ again before it sleeps.
void Window::invalidate(bool erase)
{
    bool fromLoop = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        invalid_ = true;
        eraseRequested_ = eraseRequested_ || erase;
        ++wakes_;
        fromLoop = loopThread_ == std::this_thread::get_id();
    }
    if (!fromLoop) wake();
}

void Window::postClose() { post({Request::Close, nullptr}); }

// On the loop thread it destroys directly; elsewhere it queues the request and blocks until the
// loop or finishPending answers. False when the loop has ended or the window is already gone.
bool Window::sendDestroy()
{
    bool onLoop = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        onLoop = loopThread_ == std::this_thread::get_id();
    }
    if (onLoop) {
        if (destroyed_.load()) return false;
        destroyNow();
        return true;
    }
    auto pending = std::make_shared<Pending>();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Checked under the same lock finishPending takes, so each request is either refused here
        // or answered later.
        if (loopEnded_ || destroyed_.load()) return false;
        queue_.push_back({Request::Destroy, pending});
        ++wakes_;
    }
    wake();
    std::unique_lock<std::mutex> lock(pending->mutex);
    pending->cv.wait(lock, [&] { return pending->done; });
    return pending->result;
}

void Window::quit(int code)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The first quit code wins; later calls only wake the loop.
        if (!quitCode_) quitCode_ = code;
        ++wakes_;
    }
    wake();
}

// Named by stem and frame count, e.g. title "Demo" at frame 42 gives "<dir>/demo-000042.png". A
// second snapshot of the same frame overwrites the file and is listed once. Returns an empty path
// on failure.
std::string Window::writeSnapshot()
{
    std::error_code ec;
    std::filesystem::create_directories(snapshotDir_, ec);
    char number[32];
    std::snprintf(number, sizeof number, "%06llu", static_cast<unsigned long long>(frames_.load()));
    const std::string path = snapshotDir_ + "/" + snapshotStem(cls_.title) + "-" + number + ".png";
    std::string error;
    bool ok = false;
    {
        std::lock_guard<std::mutex> lock(screenMutex_);
        ok = writePng(screen_.view(), path, error);
        if (ok && std::find(snapshots_.begin(), snapshots_.end(), path) == snapshots_.end()) snapshots_.push_back(path);
    }
    if (!ok) {
        std::fprintf(stderr, "%s: snapshot not written: %s\n", cls_.title.c_str(), error.c_str());
        return {};
    }
    return path;
}

Image Window::screen() const
{
    std::lock_guard<std::mutex> lock(screenMutex_);
    return screen_;
}

std::vector<std::string> Window::snapshots() const
{
    std::lock_guard<std::mutex> lock(screenMutex_);
    return snapshots_;
}

void Window::post(Message m)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(m));
        ++wakes_;
    }
    wake();
}

// Notifies both the headless wait and the SDL pump, so it reaches the loop whichever one it sleeps
// in.
void Window::wake()
{
    cv_.notify_all();
    if (backend_) backend_->wake();
}

// onClose may keep the window open; without it, a close destroys.
void Window::handleClose()
{
    if (destroyed_.load()) return;
    if (cls_.onClose) cls_.onClose(*this);
    else destroyNow();
}

void Window::destroyNow()
{
    // The exchange lets onDestroy run only once; without onDestroy, destroying the window quits
    // with 0.
    if (destroyed_.exchange(true)) return;
    if (cls_.onDestroy) cls_.onDestroy(*this);
    else quit(0);
    if (backend_) backend_->hide();
}

// After any handled event except a close or a wake the screen is shown again, so the lit controls
// follow what is held.
void Window::handleInput(const InputEvent& e)
{
    using K = InputEvent::Kind;
    switch (e.kind) {
    case K::Key: {
        const BezelAction a = actionForKey(e.key, e.down, e.repeat);
        switch (a.kind) {
        case BezelAction::Kind::Press: bezel_.press(a.control); break;
        case BezelAction::Kind::Release: bezel_.release(a.control); break;
        case BezelAction::Kind::Turn: bezel_.turn(a.control, a.detents); break;
        case BezelAction::Kind::Snapshot:
            if (const auto p = writeSnapshot(); !p.empty()) {
                std::printf("%s: snapshot %s\n", cls_.title.c_str(), p.c_str());
                std::fflush(stdout);
            }
            break;
        case BezelAction::Kind::None: return;
        }
        break;
    }
    case K::MouseDown:
        if (const auto c = bezelControlAt(e.x, e.y)) {
            bezel_.press(*c);
            // Remembered so the release reaches the pressed control even if the pointer has left
            // it.
            mouseHeld_ = c;
        }
        break;
    case K::MouseUp:
        if (mouseHeld_) bezel_.release(*mouseHeld_);
        mouseHeld_.reset();
        break;
    case K::Wheel:
        if (const auto c = bezelControlAt(e.x, e.y); c && isKnob(*c)) bezel_.turn(*c, e.wheel);
        break;
    case K::CloseRequest: handleClose(); return;
    case K::FocusLost:
        // Releases everything, since key-ups that go to another window never arrive here.
        bezel_.releaseAll();
        mouseHeld_.reset();
        break;
    case K::Exposed: break;
    case K::Wake: return;
    }
    showScreen();
}

void Window::applyScript(std::uint64_t elapsedMs)
{
    if (!script_) return;
    // Loops so that steps due at the same time as a wait's end run in this same pass.
    for (;;) {
        for (const auto& step : script_->takeDue(elapsedMs)) {
            switch (step.kind) {
            case ScriptStep::Kind::Snapshot: writeSnapshot(); break;
            case ScriptStep::Kind::Close: handleClose(); break;
            default: applyToBezel(step, bezel_); break;
            }
        }
        // A wait holds the script until the key shows its label, or the knob's column frames it
        // (checked again after each frame).
        const ScriptStep* wait = script_->waiting();
        if (!wait) return;
        std::wstring shown;
        if (isKnob(wait->control)) {
            // Knob1 reads column 0 and the other knob column 1.
            shown = shownKnobLabels()[wait->control == BezelControl::Knob1 ? 0 : 1];
        } else {
            const auto key = static_cast<std::size_t>(static_cast<int>(wait->control) - static_cast<int>(BezelControl::Key1));
            const ShownKeyLabels labels = shownKeyLabels();
            // A key beyond the published labels keeps the script waiting.
            if (key >= labels.size()) return;
            shown = labels[key];
        }
        if (!keyLabelMatches(shown, wait->label)) return;
        script_->endWait(elapsedMs);
    }
}

void Window::paintOnce()
{
    bool erase = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Cleared before onPaint, so an invalidate made while painting asks for another paint.
        invalid_ = false;
        erase = eraseRequested_;
        eraseRequested_ = false;
    }
    if (erase && cls_.background) {
        std::lock_guard<std::mutex> lock(screenMutex_);
        std::fill(screen_.pixels.begin(), screen_.pixels.end(), *cls_.background);
    }
    if (cls_.onPaint) cls_.onPaint(*this, erase);
    // n counts frames from 1, so snapshotEvery 30 snapshots frames 30, 60 and so on.
    const std::uint64_t n = frames_.fetch_add(1) + 1;
    showScreen();
    if ((snapshotEvery_ && n % snapshotEvery_ == 0) ||
        std::find(snapshotAt_.begin(), snapshotAt_.end(), n) != snapshotAt_.end())
        writeSnapshot();
    if (frameLimit_ && n >= frameLimit_ && !limitClosed_) {
        limitClosed_ = true;
        // Posted rather than handled here, so the close runs in the next pass with the rest of the
        // messages.
        postClose();
    }
}

void Window::showScreen()
{
    if (!backend_ || destroyed_.load()) return;
    bool held[kBezelControlCount];
    // Held states are copied before screenMutex_ is taken, so the lock covers only the drawing.
    for (int i = 0; i < kBezelControlCount; ++i) held[i] = bezel_.held(static_cast<BezelControl>(i));
    std::lock_guard<std::mutex> lock(screenMutex_);
    backend_->show(screen_.view(), held);
}

void Window::finishPending()
{
    std::deque<Message> left;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Setting loopEnded_ under the lock makes later sendDestroy calls refuse instead of
        // queueing.
        loopEnded_ = true;
        left.swap(queue_);
    }
    for (auto& m : left)
        if (m.done) m.done->complete(false);
}

}  // namespace host
