#include "app/program_lifecycle.h"

#include "pfd/approach_runway.h"
#include "pfd/pfd_runways.h"
#include "pfd/runway_advisory.h"

#include "app/menus/main_menu.h"
#include "app/page_dispatch.h"
#include "app/paint_frame.h"
#include "base/back_buffer.h"
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/test_hooks.h"
#include "base/watchdog/main_watchdog.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "dulink/logbook.h"
#include "engine/alarm_manager.h"
#include "engine/checklists.h"
#include "engine/engine_monitor_reader.h"
#include "engine/engine_page.h"
#include "host/memory_order.h"
#include "host/thread.h"
#include "host/time.h"
#include "io/analog_input_board.h"
#include "io/arinc.h"
#include "io/co_guardian_link.h"
#include "io/key_panel.h"
#include "io/peripheral_drivers.h"
#include "io/pic_controller.h"
#include "io/pic_programmer.h"
#include "io/radio_link.h"
#include "io/serial_ports.h"
#include "io/vpower.h"
#include "io/vspeed_writer.h"
#include "map/map_renderer.h"
#include "map/map_view.h"
#include "menus/soft_key_bar.h"
#include "menus/status_window.h"
#include "pfd/navigation_source.h"
#include "pfd/pfd_geometry.h"
#include "pfd/servo_link.h"
#include "sensors/ahrs_units.h"
#include "sensors/air_data_values.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_state.h"
#include "settings/navigation_settings.h"
#include "settings/setup_tree.h"
#include "settings/state_saver.h"
#include "setup_pages/maintenance_pages.h"
#include "setup_pages/upgrade_console.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/gtx330_link.h"
#include "traffic_wx/weather.h"
#include "traffic_wx/wx500.h"
#include "traffic_wx/zaon_link.h"

#include <new>


namespace {

// A heap singleton: null when the allocation fails.
template <class T>
T* makeSingleton(std::string_view name)
{
    traceCall(name);
    if (!singletonAllocationAllowed(name)) return nullptr;
    return new (std::nothrow) T;
}

// Deletes a singleton and nulls its pointer.
template <class T>
void deleteSingleton(T*& pointer, std::string_view name)
{
    if (!pointer) return;
    traceCall(name);
    T* object = pointer;
    pointer = nullptr;
    delete object;
}

// The same for one that device threads read: nulled (published) before the object goes.
template <class T>
void deleteSingleton(std::atomic<T*>& pointer, std::string_view name)
{
    T* object = pointer.exchange(nullptr, std::memory_order_acq_rel);
    if (!object) return;
    traceCall(name);
    delete object;
}

}  // namespace

int startupApplication(host::Window& window)
{
    // 1-2.
    RZ_TRACED_STEP(checkProgramIntegrity);
    RZ_TRACED_STEP(startMainWatchdog);

    // 3. The back buffer and the drawing table.
    RZ_TRACED_STEP(createBackBuffer, &window, 400, 240);
    const int width = gBackBuffer.width;
    const int height = gBackBuffer.height;
    if (gBackBuffer.dc) RZ_TRACED_STEP(createGdiResources, *gBackBuffer.dc);
    host::DrawContext scratch;  // stands in when the back buffer could not be made
    host::DrawContext& dc = gBackBuffer.dc ? *gBackBuffer.dc : scratch;

    // 4-5. The serial port table, with the UI thread watched for the long step.
    RZ_TRACED_STEP(createArinc);
    watchMainThread();
    RZ_TRACED_STEP(createSerialPorts);
    unwatchMainThread();

    // 6-8.
    RZ_TRACED_STEP(createPicController);
    RZ_TRACED_STEP(initSetup, 0, 0, width - 1, height - 1);
    gPfdLayoutFlag.store(gPfdDefaultLayout.load(kRelaxed), kRelaxed);

    // 9-15.
    RZ_TRACED_STEP(createAlarmManager);
    RZ_TRACED_STEP(initPfdGeometry, dc);
    gFlightSumsMutex.store(new (std::nothrow) host::Mutex, kRelaxed);
    RZ_TRACED_STEP(createEnginePage);
    RZ_TRACED_STEP(initMapView, dc, 0, 0, width - 1, height - 1);
    gAppliedMapLayout.store(0, kRelaxed);
    RZ_TRACED_STEP(initSoftKeyBar, width, height - 1);
    gStateMarkTick.store(host::tick(), kRelaxed);

    // 16-18.
    RZ_TRACED_STEP(initStateSaver);
    RZ_TRACED_STEP(createPicProgrammer);
    RZ_TRACED_STEP(createKeyPanel);
    RZ_TRACED_STEP(createAltEncOutputs);
    RZ_TRACED_STEP(createFuelAirWriter);
    RZ_TRACED_STEP(createAhrsUnits);
    gPositionValidEvent.store(new (std::nothrow) host::Event(host::EventReset::Manual, false), kRelaxed);
    RZ_TRACED_STEP(createAutopilotGpsWriter);
    RZ_TRACED_STEP(initGps);
    RZ_TRACED_STEP(createEngineMonitorReader);
    RZ_TRACED_STEP(createAnalogInputBoard);
    if (EnginePage* page = gEnginePage) {
        traceCall("EnginePage::bindInputChannels");
        page->bindInputChannels();
    }
    RZ_TRACED_STEP(createRadioLinks);
    RZ_TRACED_STEP(setupRadioFlipLines);

    // 19. The heap singletons; a failed allocation leaves its pointer null.
    gDULink.store(makeSingleton<DULink>("DULink"), std::memory_order_release);
    gWeather = makeSingleton<Weather>("Weather");
    if (Weather* weather = gWeather) {
        traceCall("Weather::initDrawing");
        weather->initDrawing(dc, width, height);
    }
    gZaonLink = makeSingleton<ZaonLink>("ZaonLink");
    gCoGuardianLink = makeSingleton<CoGuardianLink>("CoGuardianLink");
    gGtx330Link = makeSingleton<Gtx330Link>("Gtx330Link");
    gVSpeedWriter = makeSingleton<VSpeedWriter>("VSpeedWriter");
    gVPower = makeSingleton<VPower>("VPower");
    gWX500 = makeSingleton<WX500>("WX500");
    gAdsb = makeSingleton<ADSB>("ADSB");
    gServoLink.store(makeSingleton<ServoLink>("ServoLink"), std::memory_order_release);
    // Discrete outputs with a servo-engaged function follow the servo link's engage flags.
    gPicThreadSources.rollServoEngaged = &rollServoEngagedHere;
    gPicThreadSources.pitchServoEngaged = &pitchServoEngagedHere;
    // The co-processor's alarm output follows the alarm display's overall state. (Its backlight
    // sources, this display's analog dimmer and the level another display's dimmer sends over the
    // link, sit below the co-processor's folder and are its entries from the start.)
    gPicThreadSources.alarmOverallState = [] { return gAlarmState.load(std::memory_order_relaxed); };
    gLogbook = makeSingleton<Logbook>("Logbook");

    // 20-23.
    RZ_TRACED_STEP(loadChecklists);
    RZ_TRACED_STEP(createDemoRecorder);
    watchMainThread();
    RZ_TRACED_STEP(initSerialBindings);
    unwatchMainThread();
    RZ_TRACED_STEP(startMapRenderThread, width, height);
    gRunwayAdvisoryMutex.store(new (std::nothrow) host::Mutex, kRelaxed);

    // 24. Virtual GPS2 navigates the display's own plan.
    if (gVirtualGps2.load(kRelaxed)) gGps2PlanSource.store(1, kRelaxed);

    // 25. The selected course of the navigation source, and the OBS of the NAV radios.
    const int source = gNavSource.load(kRelaxed);
    int slot = -1;
    switch (source) {
    case 0: slot = kCourseSlotGps1; break;
    case 2: slot = kCourseSlotNav1; break;
    case 3: slot = kCourseSlotNav2; break;
    case 4: slot = kCourseSlotGps2; break;
    default: break;
    }
    if (slot >= 0) gSelectedCourse.store(gNavSourceCourses[slot].load(kRelaxed), kRelaxed);
    const float obsCourse = gNavSourceCourses[source == 3 ? kCourseSlotNav2 : kCourseSlotNav1].load(kRelaxed);
    RZ_TRACED_STEP(sendCourseToNavRadio, source, obsCourse);

    // 26. The position source.
    const int gps = source == 4 ? 1 : 0;
    gPositionSource.store(source == 4 ? 4 : 0, kRelaxed);
    GpsReceiver* receiver = gGpsReceivers[gps];
    GpsNavRecord* nav = receiver ? &receiver->nav : nullptr;
    GpsWaypoint* waypoint = receiver ? &receiver->waypoint : nullptr;
    RZ_TRACED_STEP(publishGpsNav, nav, waypoint);
    RZ_TRACED_STEP(publishGpsDestination, nav, waypoint);

    // 27-28.
    gAutopilotTargetAltitude.store(gSelectedAltitude.load(kRelaxed), kRelaxed);
    RZ_TRACED_STEP(setupMainMenu);
    if (EnginePage* page = gEnginePage) {
        traceCall("EnginePage::layout");
        page->layout(dc);
    }
    RZ_TRACED_STEP(layoutPfdSideIndicators, gPfdFullGeometry);
    RZ_TRACED_STEP(rebuildTasCorrectionTable);
    return 0;
}

int shutdownApplication(ProgramInstance, int exitCode)
{
    // 1. Let a waiting upgrade thread finish; it deletes the console, so the pointer is forgotten.
    if (UpgradeConsole* console = gUpgradeConsole.exchange(nullptr, std::memory_order_acq_rel)) {
        traceCall("UpgradeConsole::release");
        console->semaphore.release();
    }
    // 2-3. The flight display's airport records go back before the advisory mutex.
    releasePfdRunwayAirports();
    resetRunwayAdvisory();
    releaseApproachAirport();
    delete gRunwayAdvisoryMutex.exchange(nullptr);
    RZ_TRACED_STEP(stopMapRenderThread);

    // 4-6. Drivers and their threads.
    RZ_TRACED_STEP(destroyKeyPanel);
    RZ_TRACED_STEP(destroyAhrsUnits);
    RZ_TRACED_STEP(destroyAltEncOutputs);
    RZ_TRACED_STEP(shutdownGps);
    RZ_TRACED_STEP(destroyAutopilotGpsWriter);
    delete gPositionValidEvent.exchange(nullptr);
    RZ_TRACED_STEP(destroyFuelAirWriter);
    RZ_TRACED_STEP(destroyEngineMonitorReader);
    RZ_TRACED_STEP(destroyAnalogInputBoard);
    RZ_TRACED_STEP(destroyRadioLinks);

    // Every driver and device thread stops before any shared object is deleted: the router
    // detaches every active code (the device readers and writers, the ARINC module's threads),
    // and the co-processor's "PIC" thread, which reads the servo link and the display link, ends.
    RZ_TRACED_STEP(detachAllActiveCodes);
    if (PicController* pic = gPicController.load(std::memory_order_acquire)) {
        traceCall("PicController::detach");
        pic->detachReader();
        pic->detachWriter();
    }

    // 7-8. The heap singletons, each pointer nulled before its object goes.
    deleteSingleton(gDULink, "delete DULink");
    deleteSingleton(gWeather, "delete Weather");
    deleteSingleton(gZaonLink, "delete ZaonLink");
    deleteSingleton(gCoGuardianLink, "delete CoGuardianLink");
    deleteSingleton(gGtx330Link, "delete Gtx330Link");
    deleteSingleton(gVSpeedWriter, "delete VSpeedWriter");
    deleteSingleton(gVPower, "delete VPower");
    deleteSingleton(gWX500, "delete WX500");
    deleteSingleton(gAdsb, "delete ADSB");
    deleteSingleton(gServoLink, "delete ServoLink");
    RZ_TRACED_STEP(freeChecklists);
    deleteSingleton(gLogbook, "delete Logbook");

    // 9-10.
    RZ_TRACED_STEP(destroyPicController);
    RZ_TRACED_STEP(destroyPicProgrammer);
    // 2000 ms at most for threads that were told to stop and let go to finish their last turn:
    // the drivers above join their own threads, so the wait ends as soon as no let-go thread
    // runs, rather than always lasting the full time.
    traceCall("sleep");
    host::waitForLetGoThreads(2000);

    // 11-13.
    RZ_TRACED_STEP(destroyBackBuffer);
    RZ_TRACED_STEP(freeMapView);
    RZ_TRACED_STEP(destroyEnginePage);
    delete gFlightSumsMutex.exchange(nullptr);
    RZ_TRACED_STEP(shutdownSoftKeyBar);
    RZ_TRACED_STEP(clearStatusMessages);
    RZ_TRACED_STEP(destroyAlarmManager);
    RZ_TRACED_STEP(destroyDemoRecorder);
    RZ_TRACED_STEP(freePfdTapeRegions);
    RZ_TRACED_STEP(freeAttitudeClipRegions);

    // 14-16.
    RZ_TRACED_STEP(deleteGdiResources);
    RZ_TRACED_STEP(shutdownStateSaver);
    RZ_TRACED_STEP(shutdownSetup);
    RZ_TRACED_STEP(destroySerialPorts);
    RZ_TRACED_STEP(destroyArinc);
    RZ_TRACED_STEP(stopMainWatchdog);
    return exitCode;
}
