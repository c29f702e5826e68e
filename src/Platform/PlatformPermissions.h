#pragma once

// What the desktop lets this process do, as the permission models ask it.
// The checks never prompt and cannot fail: they only answer yes or no.
class PlatformPermissions {
public:
    virtual ~PlatformPermissions() = default;
    // Screen contents can be read (Screen Recording).
    virtual bool canCaptureScreen() = 0;
    // Synthetic input can be posted and global input watched (Accessibility).
    virtual bool canControlInput() = 0;

    // The process-wide backend for this session.
    static PlatformPermissions& system();
};

// A Wayland session, where X11 screen reads and synthetic input reach only
// X clients.
bool isWaylandSession();

// X11: the screen is readable when a 1×1 GetImage of the root window succeeds
// (never in a Wayland session); input control needs XTEST and XInput 2.
class X11PlatformPermissions final : public PlatformPermissions {
public:
    bool canCaptureScreen() override;
    bool canControlInput() override;
    // Whether the server behind `connection` offers XTEST and XInput 2.
    static bool offersInputControl(struct xcb_connection_t* connection);
};
