/*
 * Saves the setting of one CRTC and the screen size before a full-screen switch, and puts them
 * back afterwards. RememberDesktopMode reads the current setting, weighs it against the record on
 * the root window and leaves the result in desktop; RestoreDesktopMode compares the screen with
 * desktop, applies it if they differ and deletes the record. The two share the connection, the
 * atom and desktop under one lock, and remembered tells whether there is anything to restore. Each
 * swaps in an error handler that ignores X errors and syncs with the server before putting the
 * previous one back.
 */
#include "platform/sdl/x11_desktop_mode.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <pthread.h>
#include <signal.h>

namespace sdl {
namespace {

// Bounds both the outputs array and the record: with 13 fixed fields the longest record is 13 + 8
// = 21 items.
constexpr int kMaxOutputs = 8;
constexpr const char* kRecordName = "_ZEMT_DESKTOP_MODE";
// The record: the size switched to, then the desktop's setting.
enum RecordField {
    kSetWidth,
    kSetHeight,
    kScreenWidth,
    kScreenHeight,
    kScreenMmWidth,
    kScreenMmHeight,
    kCrtc,
    kMode,
    kCrtcX,
    kCrtcY,
    kCrtcWidth,
    kCrtcHeight,
    kRotation,
    // The outputs fill the tail, so their number is not stored but follows from the length: 15
    // items mean 2 outputs. A new fixed field belongs before this one, and changes the layout
    // other running viewers read.
    kFirstOutput,
    kRecordLength = kFirstOutput + kMaxOutputs,
};

// The screen is the whole root window, while x, y, width and height are the part of it the one
// CRTC shows; with two monitors side by side the screen is wider than the CRTC.
struct DesktopSetting {
    long screenWidth;
    long screenHeight;
    long screenMmWidth;
    long screenMmHeight;
    RRCrtc crtc;
    RRMode mode;
    int x;
    int y;
    unsigned width;
    unsigned height;
    Rotation rotation;
    int outputCount;
    RROutput outputs[kMaxOutputs];
};

// Guards the four variables below; the helpers that use them expect the caller to hold it.
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
Display* display = nullptr;
Atom recordAtom = None;
// True while desktop holds a setting to go back to. It is set only after Connect succeeded, so it
// also vouches for display.
bool remembered = false;
DesktopSetting desktop;

// The lock, taken with signals blocked on this thread: a signal handler that
// ran here while the lock is held would wait for the watcher, which would
// wait for the lock.
class Held {
  public:
    Held() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous_);
        pthread_mutex_lock(&lock);
    }
    // Unlocks before the old mask returns: a signal that was pending is delivered as soon as it is
    // unblocked, and must find the lock free.
    ~Held() {
        pthread_mutex_unlock(&lock);
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

  private:
    sigset_t previous_;
};

// A refused request must not end the program through Xlib's default
// handler: the mode then simply stays as it is.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Opens the connection once and keeps it; after a failure the next call tries again.
bool Connect() {
    if (!display) {
        display = XOpenDisplay(nullptr);
        if (display) {
            recordAtom = XInternAtom(display, kRecordName, False);
        }
    }
    return display != nullptr;
}

// Reads through display, so it needs a successful Connect first.
Window Root() { return DefaultRootWindow(display); }

void ReadScreenSize(DesktopSetting& setting) {
    Window root;
    int x;
    int y;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border;
    unsigned depth;
    // Asks the server for the size as it is now; DisplayWidth and its like give what Xlib stored
    // when the connection was opened.
    XGetGeometry(display, Root(), &root, &x, &y, &width, &height, &border, &depth);
    const int screen = DefaultScreen(display);
    setting.screenWidth = width;
    setting.screenHeight = height;
    // Scales the stored millimetres to the present size, which keeps the pixel density: 508 mm for
    // 1920 pixels become 1280 * 508 / 1920 = 338 mm at 1280 pixels. A stored width of zero gives 0
    // instead of a division by zero.
    setting.screenMmWidth =
        DisplayWidth(display, screen) > 0
            ? width * DisplayWidthMM(display, screen) / DisplayWidth(display, screen)
            : 0;
    setting.screenMmHeight =
        DisplayHeight(display, screen) > 0
            ? height * DisplayHeightMM(display, screen) / DisplayHeight(display, screen)
            : 0;
}

// The CRTC of the primary output, or of the first output that has one.
RRCrtc ChosenCrtc(XRRScreenResources* resources) {
    RROutput primary = XRRGetOutputPrimary(display, Root());
    // The first pass considers the primary output alone, the second takes the outputs in the
    // server's order. Where no primary is set the first pass matches nothing and the second
    // decides.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < resources->noutput; ++i) {
            if (pass == 0 && resources->outputs[i] != primary) {
                continue;
            }
            XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
            const RRCrtc crtc = output ? output->crtc : None;
            if (output) {
                XRRFreeOutputInfo(output);
            }
            if (crtc != None) {
                return crtc;
            }
        }
    }
    return None;
}

// Leaves the setting untouched when it returns false, which includes the case that no output has a
// CRTC.
bool ReadCurrent(DesktopSetting& setting) {
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, Root());
    if (!resources) {
        return false;
    }
    const RRCrtc crtc = ChosenCrtc(resources);
    XRRCrtcInfo* info = crtc != None ? XRRGetCrtcInfo(display, resources, crtc) : nullptr;
    XRRFreeScreenResources(resources);
    if (!info) {
        return false;
    }
    ReadScreenSize(setting);
    setting.crtc = crtc;
    setting.mode = info->mode;
    setting.x = info->x;
    setting.y = info->y;
    setting.width = info->width;
    setting.height = info->height;
    setting.rotation = info->rotation;
    // Outputs beyond the eighth are dropped so that the copy stays inside the array.
    setting.outputCount = info->noutput < kMaxOutputs ? info->noutput : kMaxOutputs;
    for (int i = 0; i < setting.outputCount; ++i) {
        setting.outputs[i] = info->outputs[i];
    }
    XRRFreeCrtcInfo(info);
    return true;
}

bool ReadRecord(DesktopSetting& setting, long& setWidth, long& setHeight) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length asked for caps count at 21, and so outputCount below at 8, whatever another
    // client stored. A missing property still returns Success, with type None and no items.
    if (XGetWindowProperty(display, Root(), recordAtom, 0, kRecordLength, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) != Success) {
        return false;
    }
    // Xlib hands over format 32 items as longs, even where a long has 64 bits.
    const long* field = reinterpret_cast<const long*>(data);
    // At least one output is required, so a record of 13 items or fewer is refused, and the
    // results then stay as the caller set them.
    const bool valid = data && type == XA_CARDINAL && format == 32 && count > kFirstOutput;
    if (valid) {
        setWidth = field[kSetWidth];
        setHeight = field[kSetHeight];
        setting.screenWidth = field[kScreenWidth];
        setting.screenHeight = field[kScreenHeight];
        setting.screenMmWidth = field[kScreenMmWidth];
        setting.screenMmHeight = field[kScreenMmHeight];
        setting.crtc = static_cast<RRCrtc>(field[kCrtc]);
        setting.mode = static_cast<RRMode>(field[kMode]);
        setting.x = static_cast<int>(field[kCrtcX]);
        setting.y = static_cast<int>(field[kCrtcY]);
        setting.width = static_cast<unsigned>(field[kCrtcWidth]);
        setting.height = static_cast<unsigned>(field[kCrtcHeight]);
        setting.rotation = static_cast<Rotation>(field[kRotation]);
        setting.outputCount = static_cast<int>(count - kFirstOutput);
        for (int i = 0; i < setting.outputCount; ++i) {
            setting.outputs[i] = static_cast<RROutput>(field[kFirstOutput + i]);
        }
    }
    if (data) {
        XFree(data);
    }
    return valid;
}

void WriteRecord(const DesktopSetting& setting, long setWidth, long setHeight) {
    long field[kRecordLength] = {};
    field[kSetWidth] = setWidth;
    field[kSetHeight] = setHeight;
    field[kScreenWidth] = setting.screenWidth;
    field[kScreenHeight] = setting.screenHeight;
    field[kScreenMmWidth] = setting.screenMmWidth;
    field[kScreenMmHeight] = setting.screenMmHeight;
    field[kCrtc] = static_cast<long>(setting.crtc);
    field[kMode] = static_cast<long>(setting.mode);
    field[kCrtcX] = setting.x;
    field[kCrtcY] = setting.y;
    field[kCrtcWidth] = setting.width;
    field[kCrtcHeight] = setting.height;
    field[kRotation] = setting.rotation;
    for (int i = 0; i < setting.outputCount; ++i) {
        field[kFirstOutput + i] = static_cast<long>(setting.outputs[i]);
    }
    // Only the outputs in use are written, since ReadRecord takes their number from the length.
    XChangeProperty(display, Root(), recordAtom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(field), kFirstOutput + setting.outputCount);
}

// Millimetres and the list of outputs are not compared, so a difference in those alone does not
// cause a switch.
bool InDesktopSetting(const DesktopSetting& now) {
    return now.crtc == desktop.crtc && now.mode == desktop.mode && now.x == desktop.x &&
           now.y == desktop.y && now.rotation == desktop.rotation &&
           now.screenWidth == desktop.screenWidth && now.screenHeight == desktop.screenHeight;
}

// As a mode switch does: the CRTC off, the screen resized, the CRTC on in
// the desktop's mode, with the server grabbed so that no client sees the
// steps between.
void ApplyDesktopSetting() {
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, Root());
    if (!resources) {
        return;
    }
    XGrabServer(display);
    // A CRTC in use must lie within the screen, or the server refuses the new size; hence it is
    // off during the resize and comes on only once the screen can hold it.
    XRRSetCrtcConfig(display, resources, desktop.crtc, CurrentTime, 0, 0, None, RR_Rotate_0,
                     nullptr, 0);
    XRRSetScreenSize(display, Root(), static_cast<int>(desktop.screenWidth),
                     static_cast<int>(desktop.screenHeight),
                     static_cast<int>(desktop.screenMmWidth),
                     static_cast<int>(desktop.screenMmHeight));
    XRRSetCrtcConfig(display, resources, desktop.crtc, CurrentTime, desktop.x, desktop.y,
                     desktop.mode, desktop.rotation, desktop.outputs, desktop.outputCount);
    // Merely queued here; the XSync in RestoreDesktopMode sends it and so frees the other clients.
    XUngrabServer(display);
    XRRFreeScreenResources(resources);
}

}  // namespace

bool RememberDesktopMode(int width, int height) {
    const Held held;
    if (!Connect()) {
        return false;
    }
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    DesktopSetting current;
    DesktopSetting recorded;
    long setWidth = 0;
    long setHeight = 0;
    if (ReadCurrent(current)) {
        // The screen in the size a viewer switched to, with that viewer's
        // record: the desktop's mode is the recorded one.
        if (ReadRecord(recorded, setWidth, setHeight) && recorded.crtc == current.crtc &&
            current.width == setWidth && current.height == setHeight) {
            // The record is left as it stands, since it already describes the desktop.
            desktop = recorded;
        } else {
            desktop = current;
            WriteRecord(desktop, width, height);
        }
        remembered = true;
    }
    // Errors arrive later than the requests that cause them; the sync brings them in while
    // IgnoreXError is still installed.
    XSync(display, False);
    XSetErrorHandler(previous);
    // Compares sizes only: from a 1920 x 1080 desktop, 800 x 600 gives true and 1920 x 1080 false.
    // If this read failed, an earlier remembered setting still counts.
    return remembered && (desktop.width != static_cast<unsigned>(width) ||
                          desktop.height != static_cast<unsigned>(height));
}

void RestoreDesktopMode() {
    const Held held;
    if (!remembered) {
        return;
    }
    // Cleared first, so a second call, from either thread, finds nothing to do.
    remembered = false;
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    DesktopSetting now;
    // A setting that cannot be read counts as changed, and the restore is tried anyway.
    if (!ReadCurrent(now) || !InDesktopSetting(now)) {
        ApplyDesktopSetting();
    }
    // Removed even when no switch was needed, or a later viewer could take an outdated record for
    // the desktop's mode.
    XDeleteProperty(display, Root(), recordAtom);
    XSync(display, False);
    XSetErrorHandler(previous);
}

}  // namespace sdl
