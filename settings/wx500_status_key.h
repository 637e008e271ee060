#pragma once
// "WX500 MENU" of the lightning page's menu. The WX-500 status page is not built yet: the key
// does nothing.
int openWx500StatusKey(int = 0);
