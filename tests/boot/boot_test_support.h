#pragma once
// A unit root for the boot program's tests, under the build folder (a temporary folder may be
// mounted without execute rights, and the tests start programs from it), with the manual clock,
// the records of host.log kept for the test, and the boot program's globals put back afterwards.

#include "boot/boot_installer.h"
#include "boot/boot_sequence.h"
#include "boot/boot_state.h"
#include "boot/started_program.h"
#include "common/checksum_file.h"
#include "common/file_checksum.h"
#include "host/files.h"
#include "host/options.h"
#include "host/record.h"
#include "host/system.h"
#include "host/text.h"
#include "host/time.h"
#include "support/read_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class BootUnitFixture : public ::testing::Test {
protected:
    std::filesystem::path root;
    std::optional<host::ManualClock> clock;

    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        root = std::filesystem::path(RZ_BINARY_DIR) / "test-roots" / (std::string("boot-").append(std::to_string(::getpid())) + "-" + name);
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "fs" / "FlashFX Disk" / "CHECKSUM");
        std::filesystem::create_directories(root / "host");
        host::HostOptions o;
        o.unitRoot = root.string();
        o.display = "headless";
        host::setOptions(o);
        clock.emplace();
        host::setRecordHook([this](const std::string& line) {
            std::lock_guard lock(recordsMutex_);
            records_.push_back(line);
        });
        kelvo::gBootState.store(kelvo::BootState::Start);
        kelvo::resetBootStop();
        kelvo::gStartedProgram.reset();
    }

    void TearDown() override
    {
        kelvo::requestBootStop();
        if (thread_.joinable()) thread_.join();
        kelvo::gStartedProgram.endAndWait(host::kInfinite);
        kelvo::gStartedProgram.reset();
        kelvo::resetBootStop();
        host::setRecordHook(nullptr);
        host::setWriteBudget(host::Volume::flash, std::nullopt);
        host::resetMemoryDivision();
        clock.reset();
        host::setOptions(host::HostOptions{});
        std::filesystem::remove_all(root);
    }

    std::filesystem::path unitFile(const std::string& relative) const { return root / "fs" / relative; }

    void put(const std::string& relative, const std::string& bytes) const
    {
        std::filesystem::create_directories(unitFile(relative).parent_path());
        std::ofstream(unitFile(relative), std::ios::binary) << bytes;
    }

    std::string get(const std::string& relative) const
    {
        return testsupport::readWholeFile(unitFile(relative));
    }

    // A program and its ChecksumFile on a volume ("FlashFX Disk", "Storage Card", "Hard Disk").
    // A damaged pair has a program one byte different from what its ChecksumFile says.
    void putProgramPair(const std::string& volume, const std::string& program, bool damaged = false) const
    {
        put(volume + "/Riduzeru.exe", program);
        const std::wstring unit = L"\\" + host::widen(volume) + L"\\Riduzeru.exe";
        const FileChecksum sum(unit);
        ASSERT_TRUE(sum.isValid());
        std::filesystem::create_directories(unitFile(volume + "/CHECKSUM"));
        ASSERT_TRUE(writeChecksumFile(L"\\" + host::widen(volume) + L"\\CHECKSUM\\Riduzeru.exe", sum.length(),
                                      sum.sum() + (damaged ? 1u : 0u), 0));
    }

    // The heartbeat child's program bytes, and what it does when started.
    static std::string heartbeatChild()
    {
        return testsupport::readWholeFile(std::string(RZ_BINARY_DIR) + "/tests/boot/boot_heartbeat_child");
    }
    void setChildMode(const std::string& mode) const { std::ofstream(root / "host" / "heartbeat-child.txt") << mode << "\n"; }

    // The boot states recorded so far, in order.
    std::vector<int> states() const
    {
        std::vector<int> out;
        std::lock_guard lock(recordsMutex_);
        for (const std::string& line : records_)
            if (line.rfind("boot: state ", 0) == 0) out.push_back(std::stoi(line.substr(12)));
        return out;
    }
    std::size_t recordsStartingWith(const std::string& prefix) const
    {
        std::lock_guard lock(recordsMutex_);
        std::size_t n = 0;
        for (const std::string& line : records_) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    void runOnBootThread(std::function<void()> body) { thread_ = std::thread(std::move(body)); }

    // Puts the package on the hard disk as VUpgrade.dat and installs it on the boot thread, the
    // manual clock moving through the installer's pause: the installer's status, nothing when the
    // install did not end.
    std::optional<std::uint32_t> installOnBootThread(const std::vector<std::uint8_t>& package)
    {
        put("Hard Disk/VUpgrade.dat", std::string(package.begin(), package.end()));
        struct Outcome {
            std::atomic<bool> done{false};
            std::atomic<std::uint32_t> status{0};
        };
        const auto outcome = std::make_shared<Outcome>();  // the thread may outlive a failed wait
        runOnBootThread([outcome] {
            host::File file = host::File::open(L"\\Hard Disk\\VUpgrade.dat", host::Access::read,
                                               host::Share::read, host::Disposition::openExisting);
            outcome->status = kelvo::installUpgradePackage(file);
            outcome->done = true;
        });
        if (!advanceUntil([&] { return outcome->done.load(); })) return std::nullopt;
        return outcome->status.load();
    }

    // Advances the manual clock in small steps, giving the boot thread and started programs real
    // time between them, until done() holds. False when it did not within the limits (which are
    // generous: a slow machine only makes the test take longer).
    bool advanceUntil(const std::function<bool()>& done, std::uint32_t stepMs = 50, std::uint64_t maxManualMs = 1200000)
    {
        const auto realLimit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (std::uint64_t advanced = 0; advanced <= maxManualMs; advanced += stepMs) {
            if (done()) return true;
            if (std::chrono::steady_clock::now() > realLimit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            clock->advance(stepMs);
        }
        return done();
    }
    // Waits in real time, the clock standing still, until done() holds (generous limit).
    static bool waitUntil(const std::function<bool()>& done)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // True once the sequence shows `pattern` as a contiguous run of its states.
    bool statesContain(const std::vector<int>& pattern) const
    {
        const std::vector<int> s = states();
        return std::search(s.begin(), s.end(), pattern.begin(), pattern.end()) != s.end();
    }

private:
    mutable std::mutex recordsMutex_;
    std::vector<std::string> records_;
    std::thread thread_;
};
