#pragma once
// The state saver as the start-up, the frame and the shut-down use it. Not built yet: no saver
// exists (gStateSaver is null), so nothing is saved.

class StateSaver {
public:
    virtual ~StateSaver() = default;
    void markDirty() {}
    bool isDirty() const { return false; }
    bool hasSaveNowRequest() const { return false; }
    // Saves the state (background 1: on the "StateSaver" thread; onlyIfChanged 1).
    void save(int background, int onlyIfChanged) { (void)background; (void)onlyIfChanged; }
};

extern StateSaver* gStateSaver;

void initStateSaver();
void shutdownStateSaver();
