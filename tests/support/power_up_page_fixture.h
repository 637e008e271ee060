#pragma once
// The power-up status page drawn into the 400x240 back buffer over a unit root of the test's own,
// with every drawing call recorded: the lines it draws and their colours.

#include "base/back_buffer.h"
#include "base/gdi_resources.h"
#include "base/persist/damaged_files.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "setup_pages/maintenance_pages.h"
#include "support/recorded_lines.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class PowerUpPageFixture : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        ASSERT_TRUE(createBackBuffer(nullptr, 400, 240));
        createGdiResources(*gBackBuffer.dc);
        gBackBuffer.dc->attachRecorder(recorder_);
        resetPowerUpStatusPage();
        clearDamagedFileNotices();  // none noted by an earlier test of the program
    }
    void TearDown() override
    {
        closePage();
        UnitRootFixture::TearDown();
    }
    // Takes the recorder, the GDI resources and the back buffer down (TearDown does).
    void closePage()
    {
        gBackBuffer.dc->attachRecorder(nullptr);
        deleteGdiResources();
        destroyBackBuffer();
    }

    // The page drawn once more: the lines it drew.
    std::vector<std::wstring> drawLines()
    {
        recorder_->clear();
        drawPowerUpStatusPage(*gBackBuffer.dc);
        return testsupport::recordedLines(*recorder_);
    }
    // The text colour of the last drawing of a line (0 when it was not drawn).
    host::Colour colourOf(const std::wstring& text) const { return testsupport::recordedTextColour(*recorder_, text); }

    std::shared_ptr<host::DrawRecorder> recorder_ = std::make_shared<host::DrawRecorder>();
};
