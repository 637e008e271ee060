#pragma once
// The lines and sub-pages of the "AHRS Maintenance" page: the status lines (ahrs_status_items.h),
// the orientation and magnetometer pages, and the software load lines.

#include "settings/item_list.h"
#include "settings/setup_list_page.h"
#include "settings/submenu_item.h"
#include "setup_pages/ahrs_adjustment_page.h"
#include "setup_pages/ahrs_status_items.h"
#include "setup_pages/magnetometer_setup_page.h"
#include "setup_pages/software_load_items.h"
