/* A small library for the routine! and struct! tests: one function for each
   way a value crosses into C and back. */
#include <stddef.h>
#include <string.h>

int tl_add(int a, int b) { return a + b; }

int tl_negative(void) { return -5; }

/* Returns more than a byte: a [char] result keeps the low one. */
int tl_wide_char(void) { return 0x141; }

char tl_next_char(char c) { return (char)(c + 1); }

int tl_is_set(int flag) { return flag != 0; }

double tl_scale(double x, int n) { return x * n; }

/* Each argument weighted by its position, so an argument passed in the
   wrong place changes the result. */
int tl_sum16(int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10, int a11, int a12,
             int a13, int a14, int a15, int a16) {
    return a1 * 1 + a2 * 2 + a3 * 3 + a4 * 4 + a5 * 5 + a6 * 6 + a7 * 7 + a8 * 8 + a9 * 9 + a10 * 10 + a11 * 11 +
           a12 * 12 + a13 * 13 + a14 * 14 + a15 * 15 + a16 * 16;
}

const char* tl_greeting(void) { return "hello from C"; }

const char* tl_no_text(void) { return NULL; }

int tl_count_char(const char* s, char c) {
    int n = 0;
    for (; *s; s++)
        if (*s == c) n++;
    return n;
}

/* Writes into the caller's buffer. */
void tl_fill_text(char* buffer) { memcpy(buffer, "xyz", 3); }

/* Laid out as a packed struct! spec lays it out: no padding, and a
   pointer field of 8 bytes. */
struct __attribute__((packed)) tl_point {
    char tag;
    int x;
    double w;
    const char* name;
};

int tl_point_sum(const struct tl_point* p) {
    if (!p) return -1;
    return p->tag + p->x + (int)p->w + (p->name ? (int)strlen(p->name) : 100);
}

void tl_fill_point(struct tl_point* p) {
    p->tag = 'Z';
    p->x = 42;
    p->w = 2.5;
    p->name = "filled";
}

static struct tl_point made;

struct tl_point* tl_make_point(int x) {
    made.tag = 'M';
    made.x = x;
    made.w = x / 2.0;
    made.name = "made";
    return &made;
}

struct tl_point* tl_no_point(void) { return NULL; }

struct __attribute__((packed)) tl_outer {
    int id;
    struct tl_point* inner;
};

int tl_outer_inner_x(const struct tl_outer* o) { return o && o->inner ? o->id * 1000 + o->inner->x : -1; }
