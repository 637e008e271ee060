#pragma once
// Hide predicates of the set-up pages that ask a device's driver whether it is bound, or its data
// whether it is live.

// Unless the power-distribution unit driver exists, has its reader or writer port attached and
// runs variant 0 (the VP-200).
int hideUnlessVPowerPort();
// While "Angle of Attack (AOA)" is off, or 2000 ms or more have passed since the last AOA data.
int hideWithoutLiveAoa();
// While no WX-500 driver exists or it has no input port.
int hideWithoutWx500();
// While no carbon-monoxide detector link exists or it has no input port.
int hideWithoutCoDetector();
// While no ADS-B receiver driver exists or it has no input port; the GPS type item also while
// the receiver is not assigned as a GPS (gAdsbGpsAssignment 0).
int isAdsbReceiverDetached();
int isAdsbGpsTypeHidden();

// Installs hideUnlessVPowerPort on the item and returns it, so that a declaration can wrap its
// constructor.
template <class Item>
Item* withVPowerPredicate(Item* item)
{
    item->setHidePredicate(hideUnlessVPowerPort);
    return item;
}
