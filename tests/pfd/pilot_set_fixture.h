#pragma once
// What the pilot-set value and climb/descent target tests share: the menus registered on the
// flight display, the manual clock, a display link that notes its dirty bits, a recorder that
// keeps the state records of a running recording, and a state saver on a temporary unit root.
#include "support/demo_records.h"
#include "support/unit_root_fixture.h"

#include "app/menus/main_menu.h"
#include "app/menus/menu_tables.h"
#include "base/frame_flags.h"
#include "base/page_id.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "host/time.h"
#include "menus/menu_engine.h"
#include "menus/menu_services.h"
#include "pfd/climb_descent_targets.h"
#include "pfd/navigation_source.h"
#include "pfd/pfd_menu_actions.h"
#include "pfd/pilot_set_values.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/steering_outputs.h"
#include "settings/autopilot_function_settings.h"
#include "settings/autopilot_state.h"
#include "settings/general_settings.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"
#include "settings/state_saver.h"

#include <memory>
#include <string>
#include <vector>

// Notes every dirty mark.
class MarkingLink : public DULink {
public:
    void markDirty(unsigned bits) override { marks.push_back(bits); }
    int count(unsigned bits) const
    {
        int n = 0;
        for (unsigned b : marks) n += b == bits;
        return n;
    }
    std::vector<unsigned> marks;
};

// The real recorder; reads back the state records ("key=value") of a running recording.
class KeepingRecorder : public DemoRecorder {
public:
    std::vector<std::string> records() { return demoTextRecords(*this, kDemoState); }
    // The keys of the records in order.
    std::vector<int> keys()
    {
        std::vector<int> out;
        for (const std::string& r : records()) out.push_back(std::stoi(r.substr(0, r.find('='))));
        return out;
    }
    void clear()
    {
        std::lock_guard lock(mutex());
        freeChunks();
    }
};

class PilotSetFixture : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        clock_ = std::make_unique<host::ManualClock>(100000);
        resetMenuEngine();
        registerMenuTables();
        setCurrentPage(PageId::Pfd);
        showPageMenu();
        gAltimeterSetting = 29.92f;
        gBarosetUnits = 0;
        gSelectedAltitude = 0;
        gTargetAltitude = 0;
        gBaroAltitude = 0;
        gMissedApproachState = 0;
        gVerticalRateSelection = 1;
        gVerticalHoldMode = 0;
        for (auto& p : gAltitudePresets) p = kAltitudePresetUnset;
        for (auto& t : gVerticalTargets) t = 0;
        gLateralAutopilotFunctions = 1;
        gVerticalAutopilotFunctions = 1;
        gDistanceUnit = 0;
        gAhrsCurrent = 0;
        gTargetEntryOpen = kNoTargetEntry;
        gSapState = 0;
        gRunwayChoiceState = 0;
        resetPilotSetEditState();
        syncUsePresetKey();
        saver_ = std::make_unique<StateSaver>(L"\\FlashFX Disk\\State.dat", L"\\FlashFX Disk\\State.bak");
        gStateSaver = saver_.get();
        gDULink.store(&link_);
        gDemoRecorder = &recorder_;
        gDemoRecording = 1;
    }
    void TearDown() override
    {
        gDemoRecording = 0;
        gDemoRecorder = nullptr;
        gDULink.store(nullptr);
        gStateSaver = nullptr;
        saver_.reset();
        resetPilotSetEditState();
        gTargetEntryOpen = kNoTargetEntry;
        resetMenuEngine();
        clock_.reset();
        UnitRootFixture::TearDown();
    }
public:
    void advance(std::uint32_t ms) { clock_->advance(ms); }

protected:
    MenuItem* vrateKeys() const { return gMenuServices.verticalTargetMenu; }

    std::unique_ptr<host::ManualClock> clock_;
    std::unique_ptr<StateSaver> saver_;
    MarkingLink link_;
    KeepingRecorder recorder_;
};
