#pragma once
// The five soft keys and two knobs, read as panel bytes on multiplexer channel 0 ("Panel") by the
// "Panel" thread, translated to menu engine events and handed to handlePanelEvent one at a time,
// in the order received.
#include "base/serial_port.h"

#include "host/thread.h"

#include <atomic>
#include <cstdint>

class WatchdogClient;

// Panel byte to menu engine event: 1..10 soft keys (even pressed, odd released), 11..14 knob
// turns, 15..18 knob pushes and releases; 0 and 19..255 give 18 (ignored).
int panelByteToEvent(std::uint8_t byte);

class KeyPanel {
public:
    using EventHandler = void (*)(int event, int previous);

    // handler: where events go (the menu engine's handlePanelEvent unless a test says otherwise).
    explicit KeyPanel(EventHandler handler = nullptr);
    virtual ~KeyPanel();
    KeyPanel(const KeyPanel&) = delete;
    KeyPanel& operator=(const KeyPanel&) = delete;

    void attachReader(SerialPort* port);
    void detachReader();
    void attachWriter(SerialPort* port);
    void detachWriter();

    bool running() const { return running_.load(std::memory_order_acquire); }
    // Turns of the thread's loop (a silent panel turns once per read time-out).
    std::uint32_t turns() const { return turns_.load(std::memory_order_relaxed); }

private:
    void run();
    void loop(WatchdogClient& client);

    EventHandler handler_;
    std::atomic<bool> running_{false};
    host::Thread thread_;
    SerialPort* input_ = nullptr;
    SerialPort* output_ = nullptr;
    std::atomic<std::uint32_t> turns_{0};
};

// Published by start-up (release store once the object is whole) and cleared by shut-down
// (exchanged for null before the object is deleted, after the threads that use it have stopped);
// every reader, on any thread, loads it once with acquire and uses that copy.
extern std::atomic<KeyPanel*> gKeyPanel;
void createKeyPanel();
void destroyKeyPanel();
