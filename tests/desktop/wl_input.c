/* Real input for the desktop tests on a wlroots compositor: a virtual
 * keyboard with the standard evdev US keymap (key codes arrive as they would
 * from a real keyboard, unlike tools that make up a keymap of their own) and
 * a virtual pointer. Reads one command a line on stdin and answers "ok" on
 * stdout once the compositor has taken it, so that a test waits for nothing
 * else:
 *   click X Y      move the pointer to X,Y of the output and click the left button
 *   key CODE...    press and release each evdev key code in turn
 *   chord CODE...  press the codes in order, then release them in reverse
 * The input devices stay for the whole run: a seat that loses its last
 * keyboard or pointer takes them away from the windows too. */
#define _GNU_SOURCE
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

/* Set by the registry and output listeners during the first round trips; main refuses to run while
   any of them is still missing or the width is zero. */
static struct wl_seat* seat;
static struct wl_output* output;
static struct zwp_virtual_keyboard_manager_v1* keyboards;
static struct zwlr_virtual_pointer_manager_v1* pointers;
static int32_t output_width, output_height;

/* Only the mode flagged as current is kept, because its size is the extent for absolute pointer
   motion. */
static void on_mode(void* data, struct wl_output* o, uint32_t flags, int32_t w, int32_t h, int32_t refresh) {
    (void)data, (void)o, (void)refresh;
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        output_width = w;
        output_height = h;
    }
}
/* wl_output requires a handler for every event, so the unused events get no-op handlers. */
static void on_geometry(void* d, struct wl_output* o, int32_t x, int32_t y, int32_t pw, int32_t ph,
                        int32_t sp, const char* make, const char* model, int32_t transform) {
    (void)d, (void)o, (void)x, (void)y, (void)pw, (void)ph, (void)sp, (void)make, (void)model,
        (void)transform;
}
static void on_done(void* d, struct wl_output* o) {
    (void)d, (void)o;
}
static void on_scale(void* d, struct wl_output* o, int32_t s) {
    (void)d, (void)o, (void)s;
}
/* The handlers are given in the order the listener struct declares them: geometry, mode, done,
   scale. */
static const struct wl_output_listener output_listener = {on_geometry, on_mode, on_done, on_scale};

static void on_global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                      uint32_t version) {
    (void)data, (void)version;
    /* Only the first seat and the first output are bound; later ones are ignored, so all input
       goes to one seat and coordinates refer to one output. */
    if (!seat && strcmp(interface, wl_seat_interface.name) == 0)
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (!output && strcmp(interface, wl_output_interface.name) == 0) {
        /* Binding version 2 means only the four events in output_listener are sent, and the mode
           events arrive on the next round trip. */
        output = wl_registry_bind(registry, name, &wl_output_interface, 2);
        wl_output_add_listener(output, &output_listener, NULL);
    } else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        keyboards = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
    else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        pointers = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
}
static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

/* CLOCK_MONOTONIC in milliseconds, cut to 32 bits as the protocol's timestamps are, so the value
   wraps after about 49 days. */
static uint32_t now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint32_t)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

/* Builds the evdev, pc105, us keymap with libxkbcommon, writes its text form with the terminating
   NUL into a memfd and passes that fd and size to the compositor; returns nonzero only if the
   keymap was sent. */
static int send_keymap(struct zwp_virtual_keyboard_v1* keyboard) {
    struct xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    struct xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    struct xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, &names, 0) : NULL;
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : NULL;
    if (!text)
        return 0;
    size_t size = strlen(text) + 1;
    int fd = memfd_create("keymap", MFD_CLOEXEC);
    int written = fd >= 0 && write(fd, text, size) == (ssize_t)size;
    if (written)
        zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
    if (fd >= 0)
        close(fd);
    free(text);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return written;
}

int main(void) {
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "wl_input: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    /* The first round trip delivers the globals and binds them; the second delivers the mode
       events of the output bound during the first. */
    wl_display_roundtrip(display);
    wl_display_roundtrip(display);
    if (!seat || !keyboards || !pointers || !output_width) {
        fprintf(stderr, "wl_input: the compositor offers no virtual keyboard or pointer\n");
        return 1;
    }
    struct zwp_virtual_keyboard_v1* keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboards, seat);
    struct zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointers, seat);
    if (!send_keymap(keyboard)) {
        fprintf(stderr, "wl_input: cannot make the keymap\n");
        return 1;
    }
    /* This round trip makes sure the compositor has the keymap before the test is told "ready", so
       no key arrives without one. */
    wl_display_roundtrip(display);
    /* Line buffering sends each answer through the pipe at once; a fully buffered stdout would
       leave the test waiting. */
    setvbuf(stdout, NULL, _IOLBF, 0);
    printf("ready\n");

    char line[256];
    /* fgets reads at most 255 characters, so a longer line arrives split into several commands. */
    while (fgets(line, sizeof line, stdin)) {
        char* save = NULL;
        const char* command = strtok_r(line, " \t\n", &save);
        if (!command)
            continue;
        if (strcmp(command, "click") == 0) {
            const char* x = strtok_r(NULL, " \t\n", &save);
            const char* y = strtok_r(NULL, " \t\n", &save);
            if (!x || !y) {
                printf("error: click X Y\n");
                continue;
            }
            /* The output's width and height are the extent, so X and Y are output pixels; each
               frame closes one group of pointer events. */
            zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), (uint32_t)atoi(x), (uint32_t)atoi(y),
                                                    (uint32_t)output_width, (uint32_t)output_height);
            zwlr_virtual_pointer_v1_frame(pointer);
            zwlr_virtual_pointer_v1_button(pointer, now_ms(), BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
            zwlr_virtual_pointer_v1_frame(pointer);
            zwlr_virtual_pointer_v1_button(pointer, now_ms(), BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (strcmp(command, "key") == 0 || strcmp(command, "chord") == 0) {
            /* Codes after the sixteenth are dropped, and atoi turns a word that is not a number
               into 0. */
            uint32_t codes[16];
            int count = 0;
            for (const char* c; count < 16 && (c = strtok_r(NULL, " \t\n", &save));)
                codes[count++] = (uint32_t)atoi(c);
            const int chord = strcmp(command, "chord") == 0;
            for (int i = 0; i < count; ++i) {
                zwp_virtual_keyboard_v1_key(keyboard, now_ms(), codes[i], WL_KEYBOARD_KEY_STATE_PRESSED);
                if (!chord)
                    zwp_virtual_keyboard_v1_key(keyboard, now_ms(), codes[i], WL_KEYBOARD_KEY_STATE_RELEASED);
            }
            /* A chord releases its keys in reverse order, after all of them have been pressed. */
            for (int i = count - 1; chord && i >= 0; --i)
                zwp_virtual_keyboard_v1_key(keyboard, now_ms(), codes[i], WL_KEYBOARD_KEY_STATE_RELEASED);
        } else {
            /* Errors are answered without a round trip because nothing was sent to the compositor. */
            printf("error: unknown command %s\n", command);
            continue;
        }
        /* The round trip returns after the compositor has processed every request sent so far,
           which is what "ok" promises. */
        if (wl_display_roundtrip(display) < 0) {
            fprintf(stderr, "wl_input: the compositor closed the connection\n");
            return 1;
        }
        printf("ok\n");
    }
    wl_display_disconnect(display);
    return 0;
}
