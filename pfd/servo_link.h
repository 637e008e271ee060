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
};

extern ServoLink* gServoLink;

// Once per frame while the link is present.
void updateAutopilotEngageState(ServoLink* link);
