#pragma once
// Set-up pages over a fresh unit root (no Settings.dat): the set-up tree built for a 400x240
// screen, drawing with the GDI resources into a picture of the test's own.

#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/picture.h"
#include "settings/settings_menu.h"
#include "settings/setup_menu_state.h"
#include "settings/setup_tree.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class SetupPageFixture : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc);
        ASSERT_FALSE(initSetup(0, 0, 399, 239)) << "a fresh unit: no Settings.dat";
    }
    void TearDown() override
    {
        closeSetup();
        UnitRootFixture::TearDown();
    }
    // Takes the set-up tree, the picture and the GDI resources down (TearDown does).
    void closeSetup()
    {
        shutdownSetup();
        dc.reset();
        deleteGdiResources();
    }

    // Opens the settings menu's page with that title, as knob 1 turned to it and pushed would.
    void open(const std::wstring& title)
    {
        const std::vector<int> listed = gSettingsMenu->listedPages();
        int row = -1;
        for (int i = 0; i < static_cast<int>(listed.size()); ++i)
            if (gSettingsMenu->title(listed[static_cast<std::size_t>(i)]) == title) row = i;
        ASSERT_GE(row, 0) << "no such page listed";
        while (gSettingsMenu->cursor() < row) gSettingsMenu->selectNext();
        gSettingsMenu->openSelected();
        ASSERT_EQ(currentPage(), PageId::SetupPage);
    }

    std::unique_ptr<host::DrawContext> dc;
};
