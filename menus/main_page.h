#pragma once
// The main page the pilot returns to from the start-up, upgrade, limits and other full-screen
// pages: the "Default page" setting's page, which its page family (flight display, engine, map)
// also remembers as its last page.

void restoreMainPage();
