/*
 * Six builders add nothing to the context; the autopilot maintenance builder passes the context to
 * buildServoDirectionItems for the servo direction settings.
 */
#include "settings/setup_page_builders.h"

#include "settings/autopilot_servo_settings.h"

void buildMovingMapPage(SetupBuildContext&) {}
void buildPfdPage(SetupBuildContext&) {}
void buildEngineDisplayPages(SetupBuildContext&) {}
void buildEngineLimitsPage(SetupBuildContext&) {}
void buildAhrsMaintenancePage(SetupBuildContext&) {}
void buildAltimeterCalibrationPage(SetupBuildContext&) {}
void buildAutopilotMaintenancePage(SetupBuildContext& context) { buildServoDirectionItems(context); }
