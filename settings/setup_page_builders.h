#pragma once
// The page builders that declare the settings of each set-up page. Not built yet: each leaves
// its page's list empty, so every setting keeps the default its global was given.

struct SetupBuildContext;

void buildGeneralSetupPages(SetupBuildContext& context);
void buildMovingMapPage(SetupBuildContext& context);
void buildPfdPage(SetupBuildContext& context);
void buildEngineDisplayPages(SetupBuildContext& context);
void buildEngineLimitsPage(SetupBuildContext& context);
void buildUnitMaintenancePages(SetupBuildContext& context);
void buildAhrsMaintenancePage(SetupBuildContext& context);
void buildAltimeterCalibrationPage(SetupBuildContext& context);
void buildAutopilotMaintenancePage(SetupBuildContext& context);
// Clears the item pointers the builders of the flight, engine and maintenance pages set (the
// items are deleted with their pages at shut-down).
void forgetBuiltItems();
