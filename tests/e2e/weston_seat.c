/* A weston module for the end-to-end tests. Weston's headless backend has no
 * seat, and so no keyboard; this module gives it one, typed from a FIFO, and
 * writes the output's pixels to a file when asked. The FIFO is named by
 * VORNADELI_WESTON_FIFO; its commands, one a line:
 *   key CODE STATE   a key (its evdev code) pressed (1) or released (0)
 *   shot PATH        the first output's pixels to PATH: its width and height as
 *                    two 32-bit numbers, then the pixels, 32-bit xRGB, top row
 *                    first; written beside it and renamed, so PATH appears whole
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <libweston/libweston.h>
#include <wayland-server-core.h>

/* Exported by libweston for its backends, declared in a header it does not
 * install. */
void weston_seat_init(struct weston_seat *seat, struct weston_compositor *ec, const char *seat_name);
int weston_seat_init_keyboard(struct weston_seat *seat, struct xkb_keymap *keymap);
void notify_key(struct weston_seat *seat, const struct timespec *time, uint32_t key,
                enum wl_keyboard_key_state state, enum weston_key_state_update update_state);

struct keys {
    struct weston_compositor *compositor;
    struct weston_seat seat;
    int fd;
    char line[4096];
    size_t length;
};

static void shot(struct keys *k, const char *path)
{
    struct weston_output *output;
    if (wl_list_empty(&k->compositor->output_list)) return;
    output = wl_container_of(k->compositor->output_list.next, output, link);
    uint32_t size[2] = {(uint32_t)output->current_mode->width, (uint32_t)output->current_mode->height};
    size_t bytes = (size_t)size[0] * size[1] * 4;
    uint32_t *pixels = malloc(bytes);
    if (!pixels) return;
    if (k->compositor->renderer->read_pixels(output, PIXMAN_x8r8g8b8, pixels, 0, 0, size[0], size[1]) == 0) {
        char part[4200];
        snprintf(part, sizeof part, "%s.part", path);
        FILE *f = fopen(part, "wb");
        if (f) {
            int ok = fwrite(size, sizeof size, 1, f) == 1 && fwrite(pixels, bytes, 1, f) == 1;
            if (fclose(f) == 0 && ok) rename(part, path);
        }
    }
    free(pixels);
}

static void command(struct keys *k, const char *line)
{
    unsigned code, state;
    if (sscanf(line, "key %u %u", &code, &state) == 2) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        notify_key(&k->seat, &now, code, state ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED,
                   STATE_UPDATE_AUTOMATIC);
    } else if (strncmp(line, "shot ", 5) == 0) {
        shot(k, line + 5);
    }
}

static int readable(int fd, uint32_t mask, void *data)
{
    struct keys *k = data;
    (void)mask;
    for (;;) {
        ssize_t n = read(fd, k->line + k->length, sizeof k->line - 1 - k->length);
        if (n <= 0) break;
        k->length += (size_t)n;
        char *end;
        while ((end = memchr(k->line, '\n', k->length))) {
            *end = 0;
            command(k, k->line);
            size_t used = (size_t)(end - k->line) + 1;
            memmove(k->line, end + 1, k->length - used);
            k->length -= used;
        }
        if (k->length == sizeof k->line - 1) k->length = 0;
    }
    return 0;
}

WL_EXPORT int wet_module_init(struct weston_compositor *compositor, int *argc, char *argv[])
{
    (void)argc;
    (void)argv;
    const char *path = getenv("VORNADELI_WESTON_FIFO");
    if (!path) return -1;
    struct keys *k = calloc(1, sizeof *k);
    if (!k) return -1;
    k->compositor = compositor;
    /* Opened for writing too, so that the FIFO never reads as ended. */
    k->fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (k->fd < 0) return -1;
    weston_seat_init(&k->seat, compositor, "default");
    if (weston_seat_init_keyboard(&k->seat, NULL) < 0) return -1;
    wl_event_loop_add_fd(wl_display_get_event_loop(compositor->wl_display), k->fd, WL_EVENT_READABLE, readable, k);
    return 0;
}
