#pragma once
// A temporary unit root for one test: <tmp>/rz-<tag>-<pid>-<test>/fs with the flash volume, put in
// force as the host options' unit root, removed again at the end.

#include "host/files.h"
#include "host/options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class UnitRootFixture : public ::testing::Test {
protected:
    std::filesystem::path root;

    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        root = std::filesystem::temp_directory_path() / (std::string("rz-wd-").append(std::to_string(::getpid())) + "-" + name);
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "fs" / "FlashFX Disk");
        host::HostOptions o;
        o.unitRoot = root.string();
        host::setOptions(o);
    }

    void TearDown() override
    {
        host::setWriteBudget(host::Volume::flash, std::nullopt);
        std::filesystem::remove_all(root);
    }

    std::filesystem::path flash(const std::string& name) const { return root / "fs" / "FlashFX Disk" / name; }
    // The USB drive ("\Hard Disk"), made by the tests that use it.
    std::filesystem::path usb() const { return root / "fs" / "Hard Disk"; }

    void put(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(flash(name), std::ios::binary) << bytes;
    }

    std::string get(const std::string& name) const { return readAll(flash(name)); }
    std::string usbFile(const std::string& name) const { return readAll(usb() / name); }

    static std::string readAll(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};
