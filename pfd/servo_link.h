#pragma once
// The autopilot servo link. Not built yet: an empty object that reports no servos present.

class ServoLink {
public:
    ServoLink() = default;
    virtual ~ServoLink() = default;
    ServoLink(const ServoLink&) = delete;
    ServoLink& operator=(const ServoLink&) = delete;

    // True when the servo link is present (never yet).
    bool isPresent() const { return false; }
    // Its input and output ports (none yet).
    bool hasInputPort() const { return false; }
    bool hasOutputPort() const { return false; }
    // True while that servo (0 Throttle, 1 Yaw, 2 Pitch, 3 Roll) is engaged (never yet).
    bool isServoEngaged(int servo) const
    {
        (void)servo;
        return false;
    }
};

extern ServoLink* gServoLink;

// Once per frame while the link is present.
void updateAutopilotEngageState(ServoLink* link);
