/*
 * Tests the on-screen text editors: the auxiliary name, flight ID and Mode S address pages.
 * Soft-key panel events go through the menu engine, and the editor's NEXT, select, case and save
 * callbacks are called directly. The fixture makes a home list page current and registers the
 * flight-ID and Mode S editors in their globals, so opening an editor makes it the current page
 * and saving or answering the exit prompt returns to home. The cases cover letter groups, cursor
 * limits, case switching, trimming on save, the keep-changes prompt, padding and cutting, hex
 * entry and a golden drawing.
 */
#include "setup_pages/text_editor_pages.h"

#include "base/gdi_resources.h"
#include "host/draw_context.h"
#include "host/picture.h"
#include "menus/menu_engine.h"
#include "settings/integer_item.h"
#include "settings/item_list.h"
#include "settings/port_settings.h"
#include "settings/setting_name.h"
#include "settings/setup_list_page.h"
#include "settings/setup_menu_state.h"
#include "settings/setup_soft_keys.h"
#include "setup_pages/flight_id_item.h"
#include "setup_pages/mode_s_address_item.h"
#include "setup_pages/setup_menu_actions.h"
#include "setup_pages/setup_page_menus.h"

#include "support/golden.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

class TextEditors : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine is reset before the pages are installed and again after they are removed, so
        // no key state carries between tests.
        resetMenuEngine();
        gCurrentSetupPage.store(&home, std::memory_order_release);
        gFlightIdEditorPage = &flightId;
        gModeSAddressEditorPage = &modeS;
    }
    void TearDown() override
    {
        gCurrentSetupPage.store(nullptr, std::memory_order_release);
        gFlightIdEditorPage = nullptr;
        gModeSAddressEditorPage = nullptr;
        resetMenuEngine();
    }
    // A soft key pressed and released through the menu engine (key 0..4).
    static void press(int key, int times = 1)
    {
        // Key k is event 4 + 2k followed by 5 + 2k, so key 0 sends 4 and 5 and key 4 sends 12 and
        // 13.
        for (int i = 0; i < times; ++i) {
            handlePanelEvent(4 + 2 * key, 0);
            handlePanelEvent(5 + 2 * key, 0);
        }
    }

    SetupListPage home{new ItemList(true), 0, 0, 400, 240};
    AuxNameEditorPage aux{0, 0, 400, 240};
    FlightIdEditorPage flightId{0, 0, 400, 240};
    ModeSAddressEditorPage modeS{0, 0, 400, 240};
};

}  // namespace

TEST_F(TextEditors, GroupKeysStepThroughTheirLettersAndAnotherKeyMovesOn)
{
    SettingName name("OKU Aux1");
    aux.open(&name);
    ASSERT_EQ(gCurrentSetupPage.load(), &aux);
    EXPECT_EQ(aux.cells(), L"OKU Aux1   ");
    // Three presses of key 0 step through its group to its third letter, 'C', in cell 0. Key 1
    // then moves to cell 1 and writes its group's first letter.
    press(0, 3);
    EXPECT_EQ(aux.cells().substr(0, 2), L"CK");
    EXPECT_EQ(aux.cursor(), 0);
    press(1);
    EXPECT_EQ(aux.cursor(), 1);
    EXPECT_EQ(aux.cells().substr(0, 3), L"CIU");

    // NEXT: the first press writes into the new cell without moving again.
    editorNextKey(0);
    EXPECT_EQ(aux.cursor(), 2);
    press(1);
    // After NEXT has moved the cursor, the first group press writes in place.
    EXPECT_EQ(aux.cursor(), 2);
    EXPECT_EQ(aux.cells().substr(0, 3), L"CII");

    // SELECT back and forth holds within the cells.
    for (int i = 0; i < 15; ++i)
        onEditorSelectKnob(2);
    EXPECT_EQ(aux.cursor(), 0);
    for (int i = 0; i < 15; ++i)
        onEditorSelectKnob(1);
    EXPECT_EQ(aux.cursor(), 10);
    // In the last cell a new group overwrites it.
    press(2);
    // Key 3's first letter is 'Y'; with no cell left, the cursor stays at 10.
    press(3);
    EXPECT_EQ(aux.cursor(), 10);
    EXPECT_EQ(aux.cells()[10], L'Y');
}

TEST_F(TextEditors, CaseSwitchesTheFirstFourGroupsOnly)
{
    SettingName name("");
    aux.open(&name);
    onEditorCaseKnob(0);
    EXPECT_TRUE(aux.lowerCase());
    press(0, 2);
    EXPECT_EQ(aux.cells()[0], L'b');
    // Key 4's group is unaffected by case. Its first press moves to cell 1, and the six presses
    // walk 6, 7, 8, 9, blank, '-'.
    press(4, 6);
    EXPECT_EQ(aux.cells()[1], L'-');
    EXPECT_STREQ(aux.groupText(4), L"6789 -./");
    onEditorCaseKnob(0);
    press(3);
    EXPECT_EQ(aux.cells()[2], L'Y');
}

TEST_F(TextEditors, NameSaveDropsOuterBlanksAndKeepsInnerOnes)
{
    struct Case {
        const wchar_t* cells;
        const char* saved;
    };
    const Case cases[] = {
        {L"  AB C  ", "AB C"},
        {L"           ", ""},
        {L"ABCDEFGHIJK", "ABCDEFGHIJK"},
        {L" X", "X"},
    };
    for (const Case& c : cases) {
        SettingName name("old");
        aux.open(&name);
        // Type the cells through the groups' letters.
        for (int i = 0; i < 11; ++i) {
            // Shorter case strings are typed up to their terminator, which is entered as one blank
            // before the loop stops.
            const wchar_t ch = c.cells[i] == 0 ? L' ' : c.cells[i];
            if (i > 0)
                editorNextKey(0);
            for (int g = 0; g < 5; ++g) {
                const wchar_t* text = aux.groupText(g);
                if (const wchar_t* at = std::wcschr(text, ch)) {
                    // Each cell is typed by finding which group holds the character and entering
                    // it at that index.
                    aux.enterLetter(g, static_cast<int>(at - text));
                    break;
                }
            }
            if (c.cells[i] == 0)
                break;
        }
        onEditorSaveKnob(0);
        EXPECT_EQ(name.get(), c.saved);
        EXPECT_EQ(gCurrentSetupPage.load(), &home);
    }
    // An empty name reopens as eleven blank cells.
    SettingName empty("");
    aux.open(&empty);
    EXPECT_EQ(aux.cells(), std::wstring(11, L' '));
}

TEST_F(TextEditors, ExitThenNoChangesNothingAndThePromptsExitResumesEntry)
{
    SettingName name("OIL T");
    aux.open(&name);
    press(0);
    showKeepAuxNamePrompt();
    EXPECT_TRUE(isKeepAuxNamePrompt());
    resumeEditedText();
    EXPECT_FALSE(isKeepAuxNamePrompt());
    // One press of key 0 turned 'O' into 'A', and returning from the prompt keeps that edit with
    // no group in progress.
    EXPECT_EQ(aux.cells().substr(0, 2), L"AI");
    EXPECT_EQ(aux.lastGroup(), -1);
    showKeepAuxNamePrompt();
    press(1);  // NO
    EXPECT_EQ(name.get(), "OIL T");
    EXPECT_EQ(gCurrentSetupPage.load(), &home);

    aux.open(&name);
    press(0);
    showKeepAuxNamePrompt();
    press(0);  // YES
    EXPECT_EQ(name.get(), "AIL T");
}

TEST_F(TextEditors, FlightIdPadsCutsAndEditsEightCells)
{
    FlightIdItem item(1062, L"Flight ID");
    // The value is padded with blanks to eight characters or cut to eight.
    item.parseValue("N123");
    EXPECT_EQ(item.valueText(), "N123    ");
    item.parseValue("ABCDEFGHIJK");
    EXPECT_EQ(item.valueText(), "ABCDEFGH");
    item.parseValue("N1");
    // select() returns 1 and opens the flight-ID editor on the item's value.
    EXPECT_EQ(item.select(), 1);
    ASSERT_EQ(gCurrentSetupPage.load(), &flightId);
    EXPECT_EQ(flightId.cells(), L"N1      ");
    for (int i = 0; i < 7; ++i)
        editorNextKey(0);
    // Seven NEXTs reach cell 7.
    press(3, 11);  // "0123456789": the eleventh press wraps back to 0
    EXPECT_EQ(flightId.cells(), L"N1     0");
    // Key 4's first entry here is a blank, so cell 7 clears.
    press(4);
    EXPECT_EQ(flightId.cells(), L"N1      ");
    press(2, 3);
    onEditorSaveKnob(0);
    // Three presses of key 2 write 'U', and save copies the cells back into the item.
    EXPECT_EQ(item.valueText(), "N1     U");
}

TEST_F(TextEditors, ModeSAddressEditsSixHexDigits)
{
    ModeSAddressItem item(1063, L"Mode S Address");
    item.parseValue("ABC");
    // Short values are zero-padded on the left to six hex digits.
    EXPECT_EQ(item.valueText(), "000ABC");
    // increment opens the Mode S editor.
    item.increment();
    ASSERT_EQ(gCurrentSetupPage.load(), &modeS);
    EXPECT_EQ(modeS.cells(), L"000ABC");
    press(4, 3);  // F
    // The first press of key 0 moves to cell 1 and writes '0', and the second press steps to '1'.
    press(0, 2);  // next cell, 1
    EXPECT_EQ(modeS.cells(), L"F10ABC");
    showKeepModeSAddressPrompt();
    press(0);
    // YES on the prompt stores the six cells as one number in gModeSAddress and updates the item.
    EXPECT_EQ(gModeSAddress.load(), 0xF10ABCu);
    EXPECT_EQ(item.valueText(), "F10ABC");
}

TEST_F(TextEditors, AuxNameEditorGolden)
{
    SettingName name("EGT  2");
    aux.open(&name);
    editorNextKey(0);
    editorNextKey(0);
    host::DrawContext dc{host::Picture::makeRgb32(400, 240)};
    // GDI resources are created for this context before drawing and deleted after.
    createGdiResources(dc);
    dc.fillArea({0, 0, 400, 240}, host::AreaOp::Black);
    showKeepAuxNamePrompt();
    aux.draw(dc);
    EXPECT_TRUE(golden::matches(dc.picture()->view(), "setup_pages/aux-name-editor"));
    deleteGdiResources();
}
