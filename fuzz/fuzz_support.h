#pragma once
// What the fuzz targets share: reading a fuzz input piece by piece, the check that stops the run
// on a broken invariant, a temporary unit root for the targets that load files, and the wait for
// the threads an input started.
//
// Each target is built two ways: with libFuzzer (make fuzz), and with replay_main.cpp, which runs
// the committed corpus through it as a regression pass of make test.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>

// Stops the run (the fuzzer keeps the input) when an invariant of the decoder does not hold.
#define FUZZ_CHECK(condition)                                                                          \
    do {                                                                                               \
        if (!(condition)) ::fuzz::fail(__FILE__, __LINE__, #condition);                                \
    } while (0)

namespace fuzz {

[[noreturn]] inline void fail(const char* file, int line, const char* what)
{
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}

// Takes an input apart from the front: numbers, byte runs, the rest. Past the end every number
// reads 0 and every run is empty, so a short input is still a valid one.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t remaining() const { return size_ - offset_; }
    bool empty() const { return remaining() == 0; }

    std::uint8_t byte()
    {
        return offset_ < size_ ? data_[offset_++] : 0;
    }
    std::uint16_t u16()
    {
        const std::uint16_t high = byte();
        return static_cast<std::uint16_t>((high << 8) | byte());
    }
    std::uint32_t u32()
    {
        const std::uint32_t high = u16();
        return (high << 16) | u16();
    }
    // At most n bytes (fewer at the end).
    std::span<const std::uint8_t> bytes(std::size_t n)
    {
        if (n > remaining()) n = remaining();
        const std::span<const std::uint8_t> run(data_ + offset_, n);
        offset_ += n;
        return run;
    }
    std::span<const std::uint8_t> rest() { return bytes(remaining()); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

// A fresh folder in memory (/dev/shm) or else under the system's temporary folder, made on first
// use, put in force as the host layer's unit root with the flash volume present, and removed when
// the process ends.
std::filesystem::path unitRoot();
// Writes bytes to a file of the flash volume ("\FlashFX Disk\<name>"); an empty name removes
// nothing. remove = true deletes the file instead.
void putFlashFile(const std::string& name, std::span<const std::uint8_t> bytes);
void removeFlashFile(const std::string& name);
// Starts an input with no damaged-file notice and none of these files' kept copies or their marks
// on the flash ("<name>.bad", "<name>.bad2", ... and their ".told" marks), so that each input
// loads as on a unit that never met damage and the notices do not pile up over a run.
void forgetDamagedFiles(std::initializer_list<const char*> names);

// How long, in real time, an input's threads may take to end once the input is done.
inline constexpr int kThreadEndLimitMs = 5000;

// The threads one input starts (a save in the background, a worker). A target that can start one
// makes this object at the top of LLVMFuzzerTestOneInput, after its one-time setup, and before
// anything that owns a thread. It notes how many threads the process has; when it goes, or at
// waitForEnd(), it waits until the process is back to that many: every thread started since has
// left the process, not only returned from its body, so that its own exit work (its thread_local
// destructors, the sanitizers' bookkeeping) is done too. No input then leaves a thread running
// into the next one, where it would run beside the next input and the leak check between inputs
// could meet it with its per-thread records still held. A thread still there after
// kThreadEndLimitMs stops the run, naming the process's threads: a save or worker that hangs is a
// finding.
//
// The count holds because the threads there when an input begins (libFuzzer's, threads the
// setup keeps for the whole run) live on through it.
class InputThreads {
public:
    InputThreads();
    ~InputThreads() { waitForEnd(); }
    InputThreads(const InputThreads&) = delete;
    InputThreads& operator=(const InputThreads&) = delete;

    void waitForEnd() const;

private:
    int before_;
};

}  // namespace fuzz
