// Game controllers over SDL. Devices are named by their SDL instance id + 1 and looked up at
// every use, so a handle of a controller that went away is simply "not attached". Controller
// events are switched off: the state is taken in by an explicit update at each poll, so nothing
// piles up in the event queue of a program that never pumps it.
#include "platform/joystick.h"

#include <SDL.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

// One opened controller. The haptic side is opened on demand by haptic_of; effects holds the ids
// of the constant-force effects created on it, so that platform_joystick_force_reset can destroy
// them.
struct Device {
    SDL_Joystick* joystick = nullptr;
    SDL_Haptic* haptic = nullptr;
    // Set on the first attempt whether or not it succeeded, so a controller without haptics is not
    // probed again at each force call.
    bool haptic_tried = false;
    std::vector<int> effects;
};

// A map keeps its elements in place, so a pointer from device_of stays good while other
// controllers are opened or closed, until its own entry is erased.
std::map<JoystickHandle, Device> devices;
bool service_started = false;
// A failed start is remembered: later calls return false at once instead of trying SDL again.
bool service_failed = false;

// Null for handle 0, for a handle never given out and for one already closed; callers turn that
// into their "no device" result.
Device* device_of(JoystickHandle handle) {
    auto it = devices.find(handle);
    return it == devices.end() ? nullptr : &it->second;
}

// Cuts the name to size - 1 bytes and terminates it: with size 4, "Gamepad" becomes "Gam". A null
// name gives an empty string; a null dst or a size below 1 writes nothing.
void copy_name(char* dst, int32_t size, const char* name) {
    if (!dst || size <= 0) return;
    if (!name) name = "";
    size_t n = strlen(name);
    if (n > size_t(size - 1)) n = size_t(size - 1);
    memcpy(dst, name, n);
    dst[n] = 0;
}

// SDL's -32768..32767 onto -32768..32768, so a full deflection either way has the same size.
int32_t scale_axis(int32_t v) {
    // Only the positive side is stretched: 32767 becomes 32768, 16384 stays 16384 after the
    // division truncates, and -32768 passes through unchanged.
    return v > 0 ? int32_t(int64_t(v) * 32768 / 32767) : v;
}

// A diagonal is one value with two direction bits set: up (1) and right (2) make 3,
// SDL_HAT_RIGHTUP, which gives 4500. No bits, or opposite directions together, fall to the default
// and count as centred.
uint32_t hat_hundredths(uint8_t bits) {
    switch (bits) {
        case SDL_HAT_UP: return 0;
        case SDL_HAT_RIGHTUP: return 4500;
        case SDL_HAT_RIGHT: return 9000;
        case SDL_HAT_RIGHTDOWN: return 13500;
        case SDL_HAT_DOWN: return 18000;
        case SDL_HAT_LEFTDOWN: return 22500;
        case SDL_HAT_LEFT: return 27000;
        case SDL_HAT_LEFTUP: return 31500;
        default: return PLATFORM_HAT_CENTRED;
    }
}

// A hat value of 0 means north, so zeroing alone would report every hat as pushed up; the hats get
// their centred value afterwards.
void neutral(PlatformJoystickReading* out) {
    memset(out, 0, sizeof *out);
    for (uint32_t& h : out->hats) h = PLATFORM_HAT_CENTRED;
}

// Opens the haptic side of the controller on first use and returns the stored result after that,
// null when there is none. SDL_JoystickIsHaptic can also return a negative error, hence the
// comparison with 1.
SDL_Haptic* haptic_of(Device* d) {
    if (!d->haptic_tried) {
        d->haptic_tried = true;
        if (SDL_WasInit(SDL_INIT_HAPTIC) && SDL_JoystickIsHaptic(d->joystick) == 1) {
            d->haptic = SDL_HapticOpenFromJoystick(d->joystick);
        }
    }
    return d->haptic;
}

// The plain service's controllers, opened on first read and kept until released.
struct PlainEntry {
    SDL_Joystick* joystick = nullptr;
    // The instance id tells whether the controller now at this index is still the one that was
    // opened.
    SDL_JoystickID id = -1;
};
constexpr int32_t PLAIN_MAX = 16;
PlainEntry plain[PLAIN_MAX];

// Returns the open controller for an index, opening it if need be; null when the index is outside
// the attached list or the table, or when opening fails. The table owns the reference, so callers
// must not close the result.
SDL_Joystick* plain_joystick(int32_t index) {
    if (index < 0 || index >= PLAIN_MAX || index >= SDL_NumJoysticks()) return nullptr;
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    PlainEntry& e = plain[index];
    // Indexes shift when a controller leaves: if the one at 0 is unplugged, the one at 1 moves to
    // 0 under a different instance id. The stale entry is then closed and the newcomer opened
    // below.
    if (e.joystick && (e.id != id || !SDL_JoystickGetAttached(e.joystick))) {
        SDL_JoystickClose(e.joystick);
        e = PlainEntry();
    }
    if (!e.joystick) {
        e.joystick = SDL_JoystickOpen(index);
        e.id = e.joystick ? SDL_JoystickInstanceID(e.joystick) : -1;
    }
    return e.joystick;
}

// Virtual controllers of the tests, with the rumble they were last asked for.
struct VirtualEntry {
    // A null joystick marks the slot as free. The slots live in a static array, so the address
    // given to SDL as userdata stays valid.
    SDL_JoystickID id = -1;
    SDL_Joystick* joystick = nullptr;
    int32_t rumble = -1;
};
constexpr int32_t VIRTUAL_MAX = 16;
VirtualEntry virtuals[VIRTUAL_MAX];

// SDL calls this for a rumble on a virtual controller; userdata is its slot. The stronger of the
// two motors is kept, so a stop is recorded as 0, distinct from the initial -1. Returning 0
// reports success.
int SDLCALL virtual_rumble(void* userdata, Uint16 low, Uint16 high) {
    static_cast<VirtualEntry*>(userdata)->rumble = low > high ? low : high;
    return 0;
}

VirtualEntry* virtual_of(int32_t id) {
    for (VirtualEntry& v : virtuals) {
        // The joystick test keeps an id of -1 from matching a free slot, whose id is also -1.
        if (v.joystick && v.id == id) return &v;
    }
    return nullptr;
}

}  // namespace

bool platform_joystick_service_start() {
    if (service_started) return true;
    if (service_failed) return false;
    // Controllers are read whether or not one of our windows has the focus: otherwise SDL
    // freezes their state at whatever was held when the focus went.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // The hint is set before this call so that it already holds when the joystick layer comes up.
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
        service_failed = true;
        return false;
    }
    SDL_JoystickEventState(SDL_IGNORE);
    // The result is not checked here; haptic_of asks SDL_WasInit before it opens anything.
    SDL_InitSubSystem(SDL_INIT_HAPTIC);  // force feedback is optional
    service_started = true;
    return true;
}

// A visitor that returns 0 ends the walk early, and the result is still true. False also comes
// back for a null visit.
bool platform_joystick_enumerate(int (*visit)(const PlatformJoystickInfo* info, void* context),
                                 void* context) {
    if (!visit || !platform_joystick_service_start()) return false;
    SDL_JoystickUpdate();
    int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
        PlatformJoystickInfo info;
        memset(&info, 0, sizeof info);
        info.index = i;
        const char* name = SDL_JoystickNameForIndex(i);
        // SDL offers one name per controller here, so it fills both fields.
        copy_name(info.instance_name, PLATFORM_JOYSTICK_NAME_SIZE, name);
        copy_name(info.product_name, PLATFORM_JOYSTICK_NAME_SIZE, name);
        if (!visit(&info, context)) break;
    }
    return true;
}

// Opens whatever is at info->index now, so the info must come from an enumeration made since the
// attached list last changed.
JoystickHandle platform_joystick_open(const PlatformJoystickInfo* info) {
    if (!info || !platform_joystick_service_start()) return 0;
    SDL_Joystick* j = SDL_JoystickOpen(info->index);
    if (!j) return 0;
    // Instance ids start at 0 and handle 0 means no device, hence the + 1.
    JoystickHandle handle = JoystickHandle(SDL_JoystickInstanceID(j)) + 1;
    Device* old = device_of(handle);
    if (old) {
        // Opening a controller twice gives the same SDL object with its reference count raised.
        // Dropping the extra reference lets a single platform_joystick_close release it.
        SDL_JoystickClose(j);  // already ours: keep the one reference
        return handle;
    }
    devices[handle].joystick = j;
    return handle;
}

void platform_joystick_close(JoystickHandle joystick) {
    Device* d = device_of(joystick);
    if (!d) return;
    // The haptic device was opened from the joystick, so it is closed first. Closing it also frees
    // its effects, which is why the id list is not walked here.
    if (d->haptic) {
        SDL_HapticStopAll(d->haptic);
        SDL_HapticClose(d->haptic);
    }
    SDL_JoystickClose(d->joystick);
    devices.erase(joystick);
}

int32_t platform_joystick_axis_count(JoystickHandle joystick) {
    Device* d = device_of(joystick);
    if (!d) return 0;
    int n = SDL_JoystickNumAxes(d->joystick);
    // SDL reports an error as a negative count.
    return n < 0 ? 0 : n;
}

bool platform_joystick_poll(JoystickHandle joystick) {
    Device* d = device_of(joystick);
    if (!d) return false;
    // Refreshes all opened controllers, not just this one. A detached controller keeps its entry
    // until platform_joystick_close.
    SDL_JoystickUpdate();
    return SDL_JoystickGetAttached(d->joystick) == SDL_TRUE;
}

bool platform_joystick_read(JoystickHandle joystick, PlatformJoystickReading* out) {
    // Done before the checks so that the caller has a complete neutral reading even on failure;
    // out must not be null. Nothing is refreshed here, so a poll has to come first.
    neutral(out);
    Device* d = device_of(joystick);
    if (!d || !SDL_JoystickGetAttached(d->joystick)) return false;
    SDL_Joystick* j = d->joystick;
    int axes = SDL_JoystickNumAxes(j);
    // Bounded by both the device and the reading: of ten axes the first eight are kept, and with
    // two the other six stay 0. Hats and buttons follow the same pattern.
    for (int i = 0; i < axes && i < PLATFORM_JOYSTICK_AXES; ++i) {
        out->axes[i] = scale_axis(SDL_JoystickGetAxis(j, i));
    }
    int hats = SDL_JoystickNumHats(j);
    for (int i = 0; i < hats && i < PLATFORM_JOYSTICK_HATS; ++i) {
        out->hats[i] = hat_hundredths(SDL_JoystickGetHat(j, i));
    }
    int buttons = SDL_JoystickNumButtons(j);
    for (int i = 0; i < buttons && i < PLATFORM_JOYSTICK_BUTTONS; ++i) {
        out->buttons[i] = SDL_JoystickGetButton(j, i) ? 0x80 : 0;
    }
    return true;
}

bool platform_joystick_has_force(JoystickHandle joystick) {
    Device* d = device_of(joystick);
    if (!d || !SDL_JoystickGetAttached(d->joystick)) return false;
    // The first call may open the haptic device. Without a constant force there, rumble motors are
    // enough for a yes, matching the two paths of platform_joystick_constant_force.
    SDL_Haptic* h = haptic_of(d);
    if (h && (SDL_HapticQuery(h) & SDL_HAPTIC_CONSTANT)) return true;
    return SDL_JoystickHasRumble(d->joystick) == SDL_TRUE;
}

void platform_joystick_force_reset(JoystickHandle joystick) {
    Device* d = device_of(joystick);
    if (!d) return;
    // Reads the field rather than calling haptic_of, so a reset does not open a haptic device that
    // was never used.
    if (d->haptic) {
        SDL_HapticStopAll(d->haptic);
        for (int id : d->effects) SDL_HapticDestroyEffect(d->haptic, id);
    }
    d->effects.clear();
    if (SDL_JoystickHasRumble(d->joystick) == SDL_TRUE) SDL_JoystickRumble(d->joystick, 0, 0, 0);
}

// Prefers a real constant-force effect and falls back to rumble, which ignores the direction. Each
// effect created stays on the device until platform_joystick_force_reset or close.
bool platform_joystick_constant_force(JoystickHandle joystick, uint32_t iterations,
                                      uint32_t duration_ms, int32_t dir_x, int32_t dir_y,
                                      int32_t magnitude) {
    Device* d = device_of(joystick);
    if (!d || !SDL_JoystickGetAttached(d->joystick)) return false;
    if (magnitude < 0) magnitude = 0;
    if (magnitude > 10000) magnitude = 10000;
    SDL_Haptic* h = haptic_of(d);
    if (h && (SDL_HapticQuery(h) & SDL_HAPTIC_CONSTANT)) {
        SDL_HapticEffect effect;
        SDL_zero(effect);
        effect.type = SDL_HAPTIC_CONSTANT;
        effect.constant.direction.type = SDL_HAPTIC_CARTESIAN;
        effect.constant.direction.dir[0] = dir_x;
        effect.constant.direction.dir[1] = dir_y;
        effect.constant.length = duration_ms;
        // Scales 0..10000 onto SDL's signed level: 10000 gives 32767 and 5000 gives 16383.
        effect.constant.level = Sint16(int64_t(magnitude) * 32767 / 10000);
        int id = SDL_HapticNewEffect(h, &effect);
        if (id < 0) return false;
        // Recorded before it is run, so a reset destroys the effect even if starting it fails.
        d->effects.push_back(id);
        return SDL_HapticRunEffect(h, id, iterations) == 0;
    }
    if (SDL_JoystickHasRumble(d->joystick) != SDL_TRUE) return false;
    // Rumble has no repeat count, so the repeats are folded into one duration: 500 ms three times
    // is 1500 ms, and 0 iterations count as one. The 64-bit product is capped to fit SDL's 32-bit
    // duration.
    uint64_t total = uint64_t(duration_ms) * (iterations ? iterations : 1);
    if (total > 0xFFFFFFFFu) total = 0xFFFFFFFFu;
    Uint16 strength = Uint16(int64_t(magnitude) * 65535 / 10000);
    return SDL_JoystickRumble(d->joystick, strength, strength, Uint32(total)) == 0;
}

int32_t platform_joystick_plain_count() {
    if (!platform_joystick_service_start()) return 0;
    SDL_JoystickUpdate();
    int n = SDL_NumJoysticks();
    return n < 0 ? 0 : n;
}

bool platform_joystick_plain_name(int32_t index, char* name, int32_t size) {
    // Empties the name first, so the failure return below leaves no old text in the buffer.
    copy_name(name, size, "");
    if (!platform_joystick_service_start() || index < 0 || index >= SDL_NumJoysticks()) {
        return false;
    }
    copy_name(name, size, SDL_JoystickNameForIndex(index));
    return true;
}

bool platform_joystick_plain_read(int32_t index, PlatformJoystickPosition* out) {
    // On failure the caller is left with axes at 0, no buttons and a centred hat, since these
    // defaults are set before the checks.
    memset(out, 0, sizeof *out);
    out->pov = 65535;
    if (!platform_joystick_service_start()) return false;
    SDL_JoystickUpdate();
    SDL_Joystick* j = plain_joystick(index);
    if (!j) return false;
    uint32_t* axes[3] = {&out->x, &out->y, &out->z};
    int n = SDL_JoystickNumAxes(j);
    // Shifts SDL's signed range up by 32768: -32768 becomes 0, 0 becomes 32768 and 32767 becomes
    // 65535. An axis the controller lacks reads as centred.
    for (int i = 0; i < 3; ++i) {
        *axes[i] = i < n ? uint32_t(int32_t(SDL_JoystickGetAxis(j, i)) + 32768) : 32768;
    }
    if (SDL_JoystickNumHats(j) > 0) {
        uint32_t pov = hat_hundredths(SDL_JoystickGetHat(j, 0));
        // The two forms mark a centred hat differently, 0xFFFFFFFF there and 65535 here.
        out->pov = pov == PLATFORM_HAT_CENTRED ? 65535 : pov;
    }
    int buttons = SDL_JoystickNumButtons(j);
    for (int i = 0; i < buttons && i < 32; ++i) {
        if (SDL_JoystickGetButton(j, i)) out->buttons |= 1u << i;
    }
    return true;
}

// Drops only the plain table's references; a controller also opened by handle stays open. The next
// plain read opens its controller again.
void platform_joystick_plain_release() {
    for (PlainEntry& e : plain) {
        if (e.joystick) SDL_JoystickClose(e.joystick);
        e = PlainEntry();
    }
}

// Returns the SDL instance id, or -1 on failure. The handle platform_joystick_open gives for the
// same controller is this id + 1.
int32_t platform_joystick_attach_virtual(const char* name, int32_t axes, int32_t buttons,
                                         int32_t hats, bool rumble) {
    if (!platform_joystick_service_start()) return -1;
    // The slot is chosen before attaching because its address goes into the description as the
    // rumble callback's userdata.
    VirtualEntry* slot = nullptr;
    for (VirtualEntry& v : virtuals) {
        if (!v.joystick) {
            slot = &v;
            break;
        }
    }
    if (!slot) return -1;
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;  // a game pad would rest its triggers at -32768
    desc.naxes = Uint16(axes);
    desc.nbuttons = Uint16(buttons);
    desc.nhats = Uint16(hats);
    desc.name = name;
    desc.userdata = slot;
    if (rumble) desc.Rumble = virtual_rumble;
    int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) return -1;
    SDL_Joystick* j = SDL_JoystickOpen(index);
    if (!j) {
        // Without an open joystick the slot could not be driven, so the attachment is undone.
        SDL_JoystickDetachVirtual(index);
        return -1;
    }
    slot->joystick = j;
    slot->id = SDL_JoystickInstanceID(j);
    slot->rumble = -1;
    return slot->id;
}

void platform_joystick_detach_virtual(int32_t id) {
    VirtualEntry* v = virtual_of(id);
    if (!v) return;
    // SDL detaches by list index, while callers hold an instance id, so the index is looked up
    // afresh.
    int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
    }
    SDL_JoystickClose(v->joystick);
    *v = VirtualEntry();
    SDL_JoystickUpdate();
}

// Takes effect at the next SDL_JoystickUpdate, so a test must poll before it reads the value;
// buttons and hats behave alike. An unknown id is ignored.
void platform_joystick_virtual_set_axis(int32_t id, int32_t axis, int32_t value) {
    if (VirtualEntry* v = virtual_of(id)) SDL_JoystickSetVirtualAxis(v->joystick, axis, Sint16(value));
}

void platform_joystick_virtual_set_button(int32_t id, int32_t button, bool down) {
    if (VirtualEntry* v = virtual_of(id)) {
        SDL_JoystickSetVirtualButton(v->joystick, button, down ? SDL_PRESSED : SDL_RELEASED);
    }
}

void platform_joystick_virtual_set_hat(int32_t id, int32_t hat, int32_t hat_bits) {
    if (VirtualEntry* v = virtual_of(id)) {
        // Keeps the four direction bits only.
        SDL_JoystickSetVirtualHat(v->joystick, hat, Uint8(hat_bits & 15));
    }
}

// An unknown id also gives -1.
int32_t platform_joystick_virtual_rumble(int32_t id) {
    VirtualEntry* v = virtual_of(id);
    return v ? v->rumble : -1;
}
