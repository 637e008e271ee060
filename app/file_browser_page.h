#pragma once
// The USB file chooser's page as the frame draws it. Not built yet: no browser is ever active.

#include <atomic>

namespace host { class DrawContext; }

class FileBrowser {
public:
    virtual ~FileBrowser() = default;
    void drawFileBrowserPage(host::DrawContext&, int /*left*/, int /*top*/, int /*right*/, int /*bottom*/) {}
};

extern std::atomic<FileBrowser*> gActiveFileBrowser;
