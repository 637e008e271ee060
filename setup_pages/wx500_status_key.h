#pragma once
// "WX500 MENU" of the lightning page's menu: opens "Display Unit Maintenance", then its
// "WX-500 Status" page on top of it, so that leaving the status page returns to
// "Display Unit Maintenance". Nothing happens before the set-up tree is built.
int openWx500StatusKey(int = 0);
