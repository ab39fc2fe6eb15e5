"""Random program generator for the differential test.

Programs are built from a seeded random.Random, so the same seed always gives
the same text.  They aim at the shapes the evaluator's fast paths care about:
blocks run many times, words whose meaning changes between runs and during
them, code blocks edited while they run, and natives rebound mid-loop.

Every program is meant to terminate on its own: loops have small literal
counts or counters that only their own loop touches, recursion is bounded by
an argument that only natives never rebound here count down, and the runner
also sets the loop limit as a safety net.  Nothing time-, address- or
randomness-dependent is ever printed.
"""

import random

INT_VARS = ["a", "b", "c", "d"]
CMP_OPS = ["<", ">", "<=", ">=", "=", "<>"]
ARITH_OPS = ["+", "-", "*", "+", "-", "*", "//"]
LOGIC_OPS = ["and", "or", "xor"]

# Natives and operators the generator may rebind.  Words used to keep
# programs terminating (lesser?, subtract, greater?, add on loop counters via
# the add native, loop/repeat/while/until themselves, print and probe) are
# left alone so every program still ends.
REBINDABLE_SAME_ARITY = [
    ("min", ["max", "multiply"]),
    ("max", ["min", "subtract"]),
    ("negate", ["abs", "even?", "odd?"]),
    ("abs", ["negate"]),
    ("+", ["-", "*"]),
    ("-", ["+", "*"]),
    ("*", ["+", "-"]),
    ("even?", ["odd?", "zero?"]),
    ("odd?", ["even?"]),
    ("length?", ["index?", "empty?"]),
    ("pick", ["select", "find"]),
    ("either", []),
    ("if", ["unless"]),
    ("unless", ["if"]),
    ("any", ["all"]),
    ("all", ["any"]),
]

# Natives of the table declared again: the handler stays, the declared
# arguments change, so the same call text gathers differently.
NATIVE_REDECLARATIONS = {
    "if": ["[c b extra]", "[c]", "[c b /else e]", "[cond]", "[c b x y]"],
    "either": ["[c t]", "[c t f extra]", "[c t f /x n]"],
    "any": ["[block /x n]", "[block extra]", "[]"],
    "all": ["[block /x n]", "[block extra]"],
    "unless": ["[c b extra]", "[c]"],
    "multiply": ["[a]", "[a b c]", "[a b /x n]"],
    "negate": ["[v extra]", "[]"],
    "pick": ["[s]", "[s i extra]"],
    "length?": ["[s extra]"],
    "min": ["[a b c]", "[a]"],
}


# Tags of shapes that --avoid can leave out (to look past known faults).
SHAPE_TAGS = {0: "do-make", 1: "redeclare", 2: "redeclare", 3: "while-rebind", 8: "redeclare"}
AVOID_TAGS = sorted(set(SHAPE_TAGS.values()) | {"while-op"})


class Gen:
    def __init__(self, rng: random.Random, avoid=()):
        self.r = rng
        self.avoid = set(avoid)
        self.budget = 0
        self.loop_words = []      # counters in use by enclosing loops
        self.counter_ix = 0
        self.in_body = False

    # -- small helpers ---------------------------------------------------
    def ch(self, seq):
        return self.r.choice(seq)

    def p(self, prob):
        return self.r.random() < prob

    def small(self, lo=-3, hi=12):
        return str(self.r.randint(lo, hi))

    def count(self):
        return str(self.r.randint(0, 4) if self.p(0.2) else self.r.randint(2, 4))

    def fresh_counter(self):
        self.counter_ix += 1
        return "w%d" % self.counter_ix

    # -- expressions -----------------------------------------------------
    def int_term(self, depth, params=()):
        r = self.r.random()
        pool = INT_VARS + list(params) + self.loop_words
        if depth <= 0 or r < 0.35:
            if self.p(0.45):
                return self.ch(pool)
            if self.p(0.05):
                return self.ch(["1.5", "-0.5", "2.0", "0.25"])
            return self.small()
        if r < 0.5:
            return "(" + self.int_expr(depth - 1, params) + ")"
        call = self.int_call(depth - 1, params)
        # A call whose last argument is not itself an integer expression
        # would swallow a following operator into that argument.
        open_tail = call.split(" ")[0] in ("abs", "negate", "f1", "sq", "o/m", "g", "h", "o/x")
        if open_tail and self.p(0.6):
            return call
        return "(" + call + ")"

    def int_call(self, depth, params=()):
        e = lambda: self.int_expr(depth, params)
        t = lambda: self.int_term(depth, params)
        k = self.r.randint(0, 33)
        while self.in_body and k in (8, 9, 10, 12, 13, 14, 15, 22):
            # bodies of the program's own functions call no other of them,
            # so no call chain can recurse without a bound
            k = self.r.randint(0, 33)
        if k == 0: return "abs " + e()
        if k == 1: return "negate " + t()
        if k == 2: return "min %s %s" % (t(), t())
        if k == 3: return "max %s %s" % (t(), t())
        if k == 4: return "remainder %s %s" % (t(), self.ch(["3", "7", "-4", "5"]))
        if k == 5: return "length? bk"
        if k == 6: return "length? s"
        if k == 7: return "any [pick bk %s 0]" % self.small(0, 6)
        if k == 8: return "f1 " + e()
        if k == 9: return "f2 %s %s" % (t(), t())
        if k == 10: return "f3 " + t() if self.p(0.5) else "f3/r %s %s" % (t(), t())
        if k == 11: return "rec-sum %s" % self.small(0, 8)
        if k == 12: return "sq " + t()
        if k == 13: return "g"
        if k == 14: return "h"
        if k == 15: return "o/m " + t()
        if k == 16: return "o/x"
        if k == 17: return "either %s [%s] [%s]" % (self.cond(depth, params), e(), e())
        if k == 18: return "any [none %s]" % e()
        if k == 19: return "any [all [%s %s] 0]" % (self.cond(depth, params), e())
        if k == 20: return "to-integer %s" % self.ch(['"12"', "3.7", "-2.5", t()])
        if k == 21: return "round/to %s %s" % (t(), self.ch(["2", "5", "3"]))
        if k == 22: return "do cb"
        if k == 23: return "switch/default %s [1 [%s] 2 3 [%s]] [%s]" % (t(), e(), e(), e())
        if k == 24: return "case [%s [%s] true [%s]]" % (self.cond(depth, params), e(), e())
        if k == 25: return "any [attempt [%s / %s] 0]" % (t(), t())
        if k == 26: return "%s // %s" % (t(), self.ch(["3", "4", "-5"]))
        if k == 27: return "fib %s" % self.small(0, 9)
        if k == 28: return "to-integer form %s" % t()
        if k == 29: return "index? any [find bk %s tail bk]" % self.small(0, 6)
        if k == 30: return "first reduce [%s %s]" % (t(), t())
        if k == 31: return "add %s %s" % (t(), t())
        if k == 32: return "multiply %s %s" % (t(), t())
        return "do [%s]" % e()

    def int_expr(self, depth, params=()):
        s = self.int_term(depth, params)
        n = self.r.choice([0, 0, 1, 1, 1, 2, 3])
        for _ in range(n):
            op = self.ch(ARITH_OPS)
            if op == "//" and self.p(0.8):
                s += " // %s" % self.ch(["3", "4", "-5", "7"])
            else:
                s += " %s %s" % (op, self.int_term(depth - 1, params))
        return s

    def cond(self, depth, params=()):
        k = self.r.randint(0, 11)
        t = lambda: self.int_term(max(depth - 1, 0), params)
        if k <= 4:
            return "%s %s %s" % (self.int_expr(max(depth - 1, 0), params), self.ch(CMP_OPS), t())
        if k == 5: return self.ch(["even? ", "odd? ", "zero? ", "positive? "]) + t()
        if k == 6:
            return "(%s %s %s) %s (%s %s %s)" % (t(), self.ch(CMP_OPS), t(), self.ch(LOGIC_OPS),
                                                 t(), self.ch(CMP_OPS), t())
        if k == 7: return "not %s %s %s" % (t(), self.ch(CMP_OPS), t())
        if k == 8: return "all [%s %s]" % (self.cond(depth - 1, params), self.cond(depth - 1, params))
        if k == 9: return "any [%s %s]" % (self.cond(depth - 1, params), self.cond(depth - 1, params))
        if k == 10: return "do cnd"
        return self.ch(["true", "false", "none", "find bk 3", "empty? bk"])

    def value(self, depth, params=()):
        """Something printable that is not necessarily an integer."""
        k = self.r.randint(0, 16)
        if k <= 5: return self.int_expr(depth, params)
        if k == 6: return "bk"
        if k == 7: return "copy/part bk %s" % self.small(0, 4)
        if k == 8: return "find/last bk %s" % self.small(0, 5)
        if k == 9: return "select bk %s" % self.small(0, 5)
        if k == 10: return "copy/part s %s" % self.small(0, 4)
        if k == 11: return "find/last s %s" % self.ch(['"b"', '"c"', '#"a"', '"x"'])
        if k == 12: return "rejoin [s %s]" % self.int_term(depth, params)
        if k == 13: return "form reduce [%s %s]" % (self.int_term(depth, params), self.int_term(depth, params))
        if k == 14: return "mold cb"
        if k == 15: return "reduce [%s %s]" % (self.cond(depth, params), self.int_expr(depth, params))
        return "o"

    # -- statements ------------------------------------------------------
    def block(self, depth, n=None, params=()):
        if n is None:
            n = self.r.randint(1, 3)
        return "[" + " ".join(self.stmt(depth, params) for _ in range(n)) + "]"

    def stmt(self, depth, params=()):
        self.budget -= 1
        if depth <= 0 or self.budget <= 0:
            return self.simple_stmt(params)
        k = self.r.random()
        if k < 0.24: return self.simple_stmt(params)
        if k < 0.36: return self.cond_stmt(depth, params)
        if k < 0.50: return self.loop_stmt(depth, params)
        if k < 0.56: return self.error_stmt(depth, params)
        if k < 0.64: return self.mutate_stmt(depth, params)
        if k < 0.73: return self.rebind_stmt(depth, params)
        if k < 0.80: return self.shape_stmt(depth, params)
        return self.fast_stmt(depth, params)

    # -- shapes aimed at kernels, plans, forwarding bodies and caches ----
    def arith_term(self):
        r = self.r.random()
        if r < 0.5:
            return self.ch(INT_VARS + self.loop_words)
        if r < 0.8:
            return self.small(-4, 9)
        if r < 0.9:
            return self.ch(["1.5", "-2.25", "0.1", "1e3", "3.0"])
        return self.ch(["9223372036854775807", "-9223372036854775808", "4611686018427387904",
                        "(-1 ** 0.5)", "2147483648", "0"])

    def arith_chain(self):
        s = self.arith_term()
        for _ in range(self.r.randint(0, 3)):
            op = self.ch(["+", "-", "*", "+", "-", "*", "//", "/", "**"] if self.p(0.3) else ["+", "-", "*"])
            s += " %s %s" % (op, self.arith_term())
        if self.p(0.15):
            s = "(" + s + ")" + " %s %s" % (self.ch(["+", "*"]), self.arith_term())
        return s

    def arith_body(self, n=None):
        """A body of plain arithmetic: set-words, variables, literals,
        parens, operator chains and branches with literal blocks."""
        parts = []
        for _ in range(n or self.r.randint(1, 4)):
            k = self.r.randint(0, 9)
            v = self.ch(INT_VARS)
            if k <= 4:
                parts.append("%s: %s" % (v, self.arith_chain()))
            elif k == 5:
                parts.append("if %s %s %s [%s: %s]" % (self.arith_term(), self.ch(CMP_OPS), self.arith_term(),
                                                       v, self.arith_chain()))
            elif k == 6:
                parts.append("%s: either %s %s %s [%s] [%s]" % (v, self.arith_term(), self.ch(CMP_OPS),
                                                              self.arith_term(), self.arith_chain(), self.arith_term()))
            elif k == 7:
                parts.append("unless %s %s %s [%s: %s]" % (self.arith_term(), self.ch(CMP_OPS), self.arith_term(),
                                                           v, self.arith_chain()))
            elif k == 8:
                parts.append("%s: %s %s" % (v, self.ch(["sq", "f1", "negate", "abs"]), self.arith_term()))
            else:
                parts.append("(%s: %s)" % (v, self.arith_chain()))
        return " ".join(parts)

    def type_change(self):
        return self.ch(['1.5', '"s"', 'none', '1x2', '$1', '#"a"', '1:00', '1.2.3', '[1]', 'true',
                        '9223372036854775807', "'w", '0'])

    def fast_stmt(self, depth, params):
        n = self.count()
        k = self.r.randint(0, 40)
        while (k == 37 and "redeclare" in self.avoid) or (k == 40 and "while-op" in self.avoid):
            k = self.r.randint(0, 40)
        if k == 40:
            # the body of a loop stores a number in a word that its
            # condition reads as an operator or conditional
            op, cond = self.ch([("<", "w5 < %s"), ("+", "w5 + 0 < %s"), ("either", "either w5 < %s [true] [false]"),
                                ("if", "none? if w5 >= %s [1]"), ("<", "(w5 < %s)"), ("*", "w5 * 1 < %s")])
            cond = cond % self.small(3, 6)
            loop = self.ch(["while [%s] [w5: w5 + 1 if w5 = %s [%s: %s]]",
                            "until [w5: w5 + 1 if w5 = %s [%s: %s] not %s]"])
            val = self.ch(["0", "7", "none", "[1]"])
            k2 = self.small(1, 3)
            body = loop % ((cond, k2, op, val) if loop.startswith("while") else (k2, op, val, cond))
            return "sv-wop: :%s w5: 0 %s %s: :sv-wop probe w5" % (op, body, op)
        if k >= 28:
            return self.gather_stmt(k - 28, n)
        if k <= 3:
            # pure loop bodies: the kind compiled to threaded code
            loop = self.ch(["loop %s" % n, "repeat i %s" % n, "for i %s %s 1" % (self.small(-2, 1), self.small(1, 5))])
            if loop.startswith(("repeat", "for")):
                self.loop_words.append("i")
            body = self.arith_body()
            if loop.startswith(("repeat", "for")):
                self.loop_words.pop()
            w = "probe %s [%s]" % (loop, body) if self.p(0.4) else "%s [%s]" % (loop, body)
            if self.p(0.4):
                w = "probe try [%s probe reduce [a b c d]]" % w
            return w
        if k == 4:
            # a variable changes type in the middle of a compiled loop
            v = self.ch(INT_VARS)
            self.loop_words.append("i")
            body = self.arith_body()
            self.loop_words.pop()
            return "probe try [repeat i %s [%s if i = %s [%s: %s] %s]] probe reduce [a b c d]" % (
                self.small(2, 5), body, self.small(1, 3), v, self.type_change(), body)
        if k == 5:
            # words of a small function after calls that end normally, by
            # return, and by an error
            return ("fl: func [x /local t] [x t t: x * 2 if x > %s [return t + 1] if x = %s [x / 0] x: x + t t] "
                    "repeat i %s [probe attempt [fl i]  probe reduce [get first second :fl get second second :fl]]" % (
                        self.small(1, 4), self.small(0, 4), self.small(2, 5)))
        if k == 6:
            # forwarding bodies whose target changes
            target = self.ch(["f1", "sq", "negate", "o/m", "h"])
            arg = "" if target == "h" else " x"
            return "fw: func [x] [%s%s] repeat i %s [probe fw i if i = %s [%s: %s]] probe attempt [fw 3]" % (
                target, arg, n, self.small(1, 3), target if target != "o/m" else "o/m",
                self.ch(["func [x y] [x - y]", ":negate", "5", "func [x /r] [either r [0] [x * 100]]",
                         ":add", "func [] [42]", "none", ":sq"]))
        if k == 7:
            return "fw2: func [x y] [f2 x y] loop %s [probe fw2 a b] f2: func [x] [x * 1000] probe fw2 3 4 probe attempt [fw2 5]" % n
        if k == 8:
            # a native becomes an operator while blocks that call it are planned
            name = self.ch(["min", "max", "pick", "skip", "negate", "abs"])
            use = {"min": "min 3 4", "max": "max 3 4", "pick": "pick [7 8 9] 2", "skip": "index? skip [1 2 3] 1",
                   "negate": "negate 5", "abs": "abs -5"}[name]
            return "repeat i %s [probe attempt [reduce [%s 1 %s]] if i = %s [infix \"zz-%s\" :%s]]" % (
                n, use, use, self.small(1, 3), name, name)
        if k == 9:
            return "use [a] [a: %s loop %s [a: a + 1] probe a] probe a" % (self.small(), n)
        if k == 10:
            return "o2: make object! [a: %s f: func [] [a + 1]] loop %s [probe o2/f o2/a: o2/a * 2] probe a" % (self.small(), n)
        if k == 11:
            w = "nw%d" % self.r.randint(1, 3)
            return "repeat i %s [if i = %s [set '%s i] probe value? '%s probe attempt [%s + 1]]" % (
                n, self.small(1, 3), w, w, w)
        if k == 12:
            return "bb: [x + a] bind bb o loop %s [probe do bb] o/x: %s probe do bb a: 1000 probe do bb" % (n, self.small())
        if k == 13:
            return "set [a b] [%s %s] loop %s [probe attempt [a + b] unset 'b] b: 1" % (self.small(), self.small(), n)
        if k == 14:
            return "fs: function [n] [a] [a: n repeat i 3 [a: a + i] a] loop %s [probe fs %s] probe a" % (n, self.small())
        if k == 15:
            return "repeat i %s [probe attempt [bk/:i] if (length? bk) > 0 [bk/1: i * 10]] probe bk" % n
        if k == 16:
            return "lb: [a: a + 1 if a > %s [clear lb]] loop %s lb probe lb probe a" % (self.small(), n)
        if k == 17:
            return "lb: [a: a + 1 if (length? lb) < 30 [insert lb [b: b + 1]]] loop %s lb probe reduce [a b length? lb]" % n
        if k == 18:
            return "lb: [b: b + 1 a: a * 2 remove lb] loop %s [do lb] probe reduce [a b lb]" % n
        if k == 19:
            return ("fr: func [n] [repeat i n [if i = %s [return i * 10]] -1] "
                    "fe: func [] [loop 3 [exit] 5] probe reduce [fr 5 fr 2 fe fr 3]" % self.small(1, 4))
        if k == 20:
            return "a: 0 loop %s [a: a + 1 all [a > %s break] any [a < 0 a = 3]] probe a" % (self.small(3, 8), self.small(1, 5))
        if k == 21:
            return "probe catch [repeat i %s [if i = %s [throw i * 2]] 0] probe catch [loop 2 [probe catch [throw 1] throw 2]]" % (
                n, self.small(1, 4))
        if k == 22:
            return "h: func [x y] [x - y] loop %s [probe attempt [h %s %s]] h: does [c]" % (n, self.arith_term(), self.arith_term())
        if k == 23:
            op, alt = self.ch([("+", "func [a b] [a * b]"), ("+", ":subtract"), ("*", ":min"), ("-", ":add"),
                               ("+", "func [a] [a + 1]"), ("*", "5")])
            return "sv-op: :%s repeat i %s [probe attempt [reduce [1 %s 2 i %s 3]] if i = %s [%s: %s]] %s: :sv-op" % (
                op, n, op, op, self.small(1, 3), op, alt, op)
        if k == 24:
            return "fz: func [] [zg + 1] probe attempt [fz] zg: %s loop 2 [probe fz] zg: 1.5 probe fz" % self.small()
        if k == 25:
            return "repeat i %s [probe reduce [%s]]" % (n, self.arith_body(2).replace(":", ""))
        if k == 26:
            # a function grows a word into its own context by set
            return "fc: func [x] [set 'cw x * 2 cw + x] loop %s [probe fc a] probe cw" % n
        return "foreach [p q] [1 2 3 4 5] [a: a + p probe reduce [p q]] probe reduce [p q]"

    def simple_stmt(self, params=()):
        k = self.r.randint(0, 13)
        d = 2
        if k <= 3: return "%s: %s" % (self.ch(INT_VARS), self.int_expr(d, params))
        if k == 4: return "probe %s" % self.value(d, params)
        if k == 5: return "print [%s %s]" % (self.int_term(d, params), self.value(1, params))
        if k == 6: return "probe %s" % self.int_expr(d, params)
        if k == 7: return "o/x: %s" % self.int_expr(1, params)
        if k == 8: return "if (length? bk) < 12 [append bk %s]" % self.int_term(1, params)
        if k == 9: return "if (length? bk) > 1 [bk/%s: %s]" % (self.ch(["1", "2"]), self.int_term(1, params))
        if k == 10: return "poke bk %s %s" % (self.small(1, 6), self.int_term(1, params))
        if k == 11: return "if (length? s) < 12 [append s %s]" % self.ch(['"x"', '#"y"', self.int_term(1, params)])
        if k == 12: return "probe o/m %s" % self.int_term(1, params)
        return "print mold %s" % self.value(1, params)

    def cond_stmt(self, depth, params):
        c = self.cond(2, params)
        k = self.r.randint(0, 6)
        b = lambda: self.block(depth - 1, params=params)
        if k == 0: return "if %s %s" % (c, b())
        if k == 1: return "either %s %s %s" % (c, b(), b())
        if k == 2: return "unless %s %s" % (c, b())
        if k == 3: return "probe any [%s %s]" % (c, self.int_expr(1, params))
        if k == 4: return "probe all [%s %s]" % (c, self.int_expr(1, params))
        if k == 5:
            return "switch%s %s [%s %s %s %s]%s" % (
                "/default" if self.p(0.5) else "", self.int_term(1, params),
                self.small(0, 3), b(), self.small(0, 3), b(),
                (" " + b()) if False else "")
        return "case%s [%s %s %s %s]" % ("/all" if self.p(0.3) else "", c, b(),
                                        self.cond(1, params), b())

    def loop_stmt(self, depth, params):
        k = self.r.randint(0, 8)
        n = self.count()
        if k == 0:
            return "loop %s %s" % (n, self.block(depth - 1, params=params))
        if k == 1:
            w = self.ch(["i", "j"])
            self.loop_words.append(w)
            body = self.block(depth - 1, params=params)
            self.loop_words.pop()
            return "repeat %s %s %s" % (w, n, body)
        if k == 2:
            w = self.ch(["i", "j"])
            self.loop_words.append(w)
            body = self.block(depth - 1, params=params)
            self.loop_words.pop()
            return "for %s %s %s %s %s" % (w, self.small(-2, 2), self.small(2, 6),
                                         self.ch(["1", "2", "1"]), body)
        if k == 3:
            w = self.fresh_counter()
            body = self.block(depth - 1, params=params)
            return "%s: 0 while [%s < %s] [%s: add %s 1 %s]" % (w, w, n, w, w, body[1:-1])
        if k == 4:
            w = self.fresh_counter()
            body = self.block(depth - 1, params=params)
            return "%s: 0 until [%s %s: add %s 1 (greater? %s %s)]" % (w, body[1:-1], w, w, w, n)
        if k == 5:
            w = self.fresh_counter()
            body = self.block(depth - 1, params=params)
            return "%s: 0 forever [%s: add %s 1 if greater? %s %s [break] %s]" % (
                w, w, w, w, n, body[1:-1])
        if k == 6:
            w = self.ch(["v", "i"])
            self.loop_words.append(w)
            body = self.block(depth - 1, params=params)
            self.loop_words.pop()
            data = self.ch(["[1 2 3]", "copy bk", "[%s %s]" % (self.small(), self.small())])
            return "foreach %s %s %s" % (w, data, body)
        if k == 7:
            # a loop that leaves early from a condition
            body = self.block(depth - 1, params=params)
            return "loop %s [%s if %s [break]]" % (n, body[1:-1], self.cond(1, params))
        # a loop whose body is a word naming a block
        return "lb: %s loop %s lb" % (self.block(depth - 1, params=params), n)

    def error_stmt(self, depth, params):
        k = self.r.randint(0, 9)
        b = lambda: self.block(depth - 1, params=params)
        if k == 0: return "probe try %s" % b()
        if k == 1: return "probe attempt [%s]" % self.int_expr(2, params)
        if k == 2: return "probe error? try %s" % b()
        if k == 3: return "probe catch [%s throw %s]" % (b()[1:-1], self.int_term(1, params))
        if k == 4: return "probe catch [if %s [throw %s] %s]" % (self.cond(1, params), self.int_term(1, params), self.int_expr(1, params))
        if k == 5: return "if error? e: try %s [probe disarm e]" % b()
        if k == 6: return "probe attempt [%s / %s]" % (self.int_term(1, params), self.ch(["0", "a", "(b - b)", "2"]))
        if k == 7: return "probe try [%s]" % self.ch(["1 + \"a\"", "undefined-zz", "bk/99", "o/nofield", "first []", "1 / 0"])
        if k == 8: return "%s" % self.ch(["probe 1 / 0", "probe undefined-zz + 1", "probe o/nofield", "throw 3", "f2 1"]) if self.p(0.25) else "probe 0"
        return "probe attempt %s" % b()

    def mutate_stmt(self, depth, params):
        k = self.r.randint(0, 17)
        if k == 0: return "if (length? cb) < 14 [append cb [%s]]" % self.simple_stmt(params)
        if k == 1: return "poke cb %s %s" % (self.ch(["2", "3", "4"]), self.ch([self.small(), "'b", "'c", "'-", "'*", "'f1", "first [a:]"]))
        if k == 2: return "if (length? cb) > 3 [remove back tail cb]"
        if k == 3: return "if (length? cb) > 4 [clear skip cb 4]"
        if k == 4: return "change next cb %s" % self.ch(["'-", "'+", "[b:]", "'a:"])
        if k == 5: return "poke cnd 3 %s" % self.small(0, 5)
        if k == 6: return "poke cnd 2 '%s" % self.ch(["<", ">", "<=", "="])
        if k == 7: return "loop %s [do cb %s]" % (self.count(), self.mutate_stmt(0, params) if depth > 0 else "poke cb 3 a")
        if k == 8: return "poke second :f1 %s %s" % (self.ch(["1", "2", "3"]), self.ch([self.small(), "'x", "'+", "'*"]))
        if k == 9: return "fb: second :sq poke fb 3 %s" % self.ch(["'x", "2", "'a", "'b"])
        if k == 10:
            # code block that edits itself while running
            return "sb: [a: a + 1 if (length? sb) < 12 [append sb [a: a * 2]]] loop %s [do sb]" % self.count()
        if k == 11:
            return "w9: 0 while cnd [w9: add w9 1 if greater? w9 5 [break] %s]" % self.mutate_stmt(0, params)
        if k == 13:
            # a native handing back functions to a variable the body reads again
            return "fk: reduce [%s :negate :abs] r: 0 repeat i 3 [v: pick fk i r: r + v %s] probe r" % (
                self.small(), self.int_term(1, params))
        if k == 14:
            # the loop's own body changed by a native it calls
            return "sb2: [a: a + 1 poke sb2 4 %s] loop %s sb2 probe a" % (
                self.ch([self.small(), "a // 7 + 1", "a"]), self.count())
        if k == 15:
            # the object a path starts from replaced while the loop runs
            return "po: o repeat i %s [po/x: po/x + i if i = 2 [po: make o [x: 100]]] probe po/x probe o/x" % self.count()
        if k == 16:
            # foreach handing its word functions and numbers in turn
            return "foreach g reduce [%s :negate %s :abs] [a: a + either integer? :g [g] [g %s]] probe a" % (
                self.small(), self.small(), self.int_term(1, params))
        if k == 17:
            # foreach handing its word the block the body changes, among others
            return "fb2: [a: a + 1] foreach blk reduce [copy [] fb2 bk] [if (length? blk) < 9 [append blk %s]] probe fb2" % (
                self.small())
        return "lb2: [a: a + 1] repeat i %s [do lb2 poke lb2 4 i]" % self.count()

    def rebind_stmt(self, depth, params):
        k = self.r.randint(0, 14)
        if k == 0:
            return "if %s [f1: %s]" % (self.cond(1, params), self.ch([self.small(), ":sq", ":negate", "func [x] [x - 1]", "none"]))
        if k == 1:
            return "f1: %s" % self.ch([":sq", "func [x] [x + %s]" % self.small(), ":abs", "100", "func [x /local t] [t: x t * 3]"])
        if k == 2:
            name, others = self.ch(REBINDABLE_SAME_ARITY)
            if not others:
                return "sv-%s: :%s %s: func [c t f] [t] loop %s [probe %s true [1] [2] probe %s false [3] [4]] %s: :sv-%s" % (
                    name, name, name, self.count(), name, name, name, name)
            return "sv-%s: :%s %s: :%s %s %s: :sv-%s" % (
                self.safe(name), name, name, self.ch(others), self.block(depth - 1, params=params)[1:-1],
                name, self.safe(name))
        if k == 3 and "redeclare" not in self.avoid:
            name = self.ch(list(NATIVE_REDECLARATIONS))
            return "%s: native %s" % (name, self.ch(NATIVE_REDECLARATIONS[name]))
        if k == 4:
            return "plus: :add loop %s [a: a plus 1 probe plus a 2] plus: 0 probe plus" % self.count()
        if k == 5:
            return "times: :* probe 3 times 4 times: func [x y] [x * y] probe times 3 4"
        if k == 6:
            return "g: %s" % self.ch(["100", "does [a]", "has [t] [t: b t]", ":h"])
        if k == 7:
            name = self.ch(["if", "either", "any", "all", "unless"])
            alt = {"if": "func [c b] [either c [do b] [none]]",
                   "either": "func [c t f] [if c [do t]]",
                   "any": "func [b] [first reduce b]",
                   "all": "func [b] [last reduce b]",
                   "unless": "func [c b] [if not c [do b]]"}[name]
            return "sv-%s: :%s %s: %s %s %s: :sv-%s" % (name, name, name, alt,
                                                       self.block(depth - 1, params=params)[1:-1], name, name)
        if k == 8:
            return "sq: %s" % self.ch(["func [x] [x + x]", ":negate", "5", ":f1"])
        if k == 9:
            return "o/m: %s" % self.ch(["func [v] [v * x]", "func [v] [v - 1]", "7"])
        if k == 10:
            return "h: %s" % self.ch(["does [d]", "does [c + 1]", "0"])
        if k == 11:
            return "infix \"pl\" :add probe 2 pl 3 pl %s" % self.int_term(1, params)
        if k == 12:
            return "%s: %s" % (self.ch(["+", "-", "*"]), self.ch([":+", ":-", ":*", ":add", ":subtract"]))
        if k == 13:
            return "o: make o [x: %s m: func [v] [v + x + y]]" % self.int_term(1, params)
        self.in_body = True
        body = self.int_expr(1, ("x", "y"))
        self.in_body = False
        return "f2: function [x y] [t] [t: %s t]" % body

    @staticmethod
    def safe(name):
        return {"+": "plus", "-": "minus", "*": "star", "?": "q"}.get(name, name.replace("?", "-q"))

    def shape_stmt(self, depth, params):
        """Fixed shapes known to stress the fast paths, with random holes."""
        n = self.count()
        k = self.r.randint(0, 11)
        while SHAPE_TAGS.get(k) in self.avoid:
            k = self.r.randint(0, 11)
        if k == 0:
            return "zb: reduce ['do :make function! [x] [x]] loop %s [probe type? do zb]" % n
        if k == 1:
            return "if: native [c b extra] loop %s [probe do [if true [10] 5]]" % n
        if k == 2:
            return "any: native [block /x n] loop %s [probe do [any [none 7] /x 3]]" % n
        if k == 3:
            return "g: func [x] [x + 1] w8: 0 while [w8: g w8 w8 < %s] [if w8 > %s [g: 100]] probe w8" % (
                self.small(3, 9), self.small(0, 4))
        if k == 4:
            return "zb: reduce [:add %s %s] loop %s [probe do zb]" % (self.int_term(1, params), self.int_term(1, params), n)
        if k == 5:
            return "zb: reduce [:either %s [1] [2]] loop %s [probe do zb]" % (self.cond(1, params), n)
        if k == 6:
            return "zb: reduce [:f1 %s] loop %s [probe do zb f1: %s]" % (
                self.int_term(1, params), n, self.ch([":sq", "7", ":negate"]))
        if k == 7:
            return "zb: reduce ['do :%s %s] loop %s [probe do zb]" % (
                self.ch(["negate", "abs", "f1", "sq"]), self.int_term(1, params), n)
        if k == 8:
            name = self.ch(list(NATIVE_REDECLARATIONS))
            use = {"if": "if true [10] 5", "either": "either true [1] [2] 3", "any": "any [none 7] /x 3",
                   "all": "all [1 7] /x 3", "unless": "unless false [4] 5", "multiply": "multiply 1 2 3",
                   "negate": "negate 4 5", "pick": "pick bk 2 3", "length?": "length? bk 2",
                   "min": "min 3 4 5"}[name]
            return "sv-%s: :%s %s: native %s loop %s [probe attempt [do [%s]]] %s: :sv-%s" % (
                self.safe(name), name, name, self.ch(NATIVE_REDECLARATIONS[name]), n, use, name, self.safe(name))
        if k == 9:
            return "zb: [x: 1 loop %s [x: x + 1 if x = 2 [poke zb 2 10]] probe x] loop 2 [do zb]" % n
        if k == 10:
            return "zf: func [x] [x * %s] w7: 0 repeat i %s [w7: w7 + zf i if i = 2 [poke second :zf 3 %s]] probe w7" % (
                self.small(1, 5), self.small(2, 5), self.small(1, 5))
        return "zc: [w6 < 3] w6: 0 while zc [w6: add w6 1 if w6 = 2 [poke zc 3 5] if greater? w6 8 [break]] probe w6"

    def gather_stmt(self, k, n):
        """Calls whose arguments are gathered in unusual ways, in blocks run
        again and again while the callee or the block changes."""
        t = lambda: self.int_term(1)
        if k == 0:
            return "dd: :do repeat i %s [probe attempt [dd :sq %s] if i = %s [sq: :negate]]" % (n, t(), self.small(1, 3))
        if k == 1:
            return "zb: reduce [%s :%s %s] loop %s [probe attempt [do zb]]" % (
                self.ch(["'do", ":do"]), self.ch(["sq", "negate", "f1", "add", "make"]), t(), n)
        if k == 2:
            return "loop %s [probe type? make function! [x] [x * 2] %s]" % (n, self.ch(["(1)", "make", "3", ""]))
        if k == 3:
            return "repeat i %s [probe f3 %s /r %s if i = %s [f3: %s]]" % (
                n, t(), t(), self.small(1, 3), self.ch(["func [x] [x * 10]", "func [x /q y] [x]", ":negate", "func [x /r y z] [reduce [x y z]]"]))
        if k == 4:
            return ("q: func ['w :gg nn] [reduce [w type? :gg nn]] repeat i %s [probe q a sq %s if i = %s [q: %s]]" % (
                n, t(), self.small(1, 3), self.ch(["func [w gg nn] [reduce [w gg nn]]", "func [w] [w]", "func [:w] [w]"])))
        if k == 5:
            return "ab: [a: a + 1 (if a > %s [clear ab]) a] loop %s [probe %s ab]" % (self.small(), n, self.ch(["any", "all", "reduce"]))
        if k == 6:
            return "rb: [1 + 2 a] repeat i %s [probe reduce rb poke rb 2 pick [* - + //] i]" % n
        if k == 7:
            return "ab: [none (change ab %s) 5] loop %s [probe %s ab]" % (self.ch(["1", "none", "false", "[7]"]), n, self.ch(["any", "all"]))
        if k == 8:
            return "o2: make object! [x: 50 m: func [v] [v]] repeat i %s [probe attempt [o/m o/x] if i = %s [o: %s]]" % (
                n, self.small(1, 3), self.ch(["o2", "[x 7 m 8]", "make o [x: 3]", "none"]))
        if k == 9:
            name = self.ch(["either", "if", "unless", "any", "all", "negate", "pick", "append", "copy", "reduce"])
            spec = self.ch(["[]", "[a]", "[a b]", "[a b c d]", "[a /r b]"])
            use = {"either": "either true [1] [2]", "if": "if true [5]", "unless": "unless false [6]",
                   "any": "any [none 3]", "all": "all [1 4]", "negate": "negate 4", "pick": "pick [4 5] 2",
                   "append": "append copy [1] 2", "copy": "copy [1 2]", "reduce": "reduce [1 + 1]"}[name]
            return "sv-%s: :%s %s: native %s loop %s [probe attempt [%s]] %s: :sv-%s" % (
                name, name, name, spec, n, use, name, name)
        if k == 10:
            return "mk: func [a /r b] [either r [a + b] [a]] repeat i %s [probe mk i /r i if i = %s [mk: func [a b] [a * b]]]" % (
                n, self.small(1, 3))
        return "op1: :+ repeat i %s [probe attempt [reduce [1 op1 2 op1 i]] if i = %s [op1: %s]]" % (
            n, self.small(1, 3), self.ch([":add", ":-", "func [a b] [a]", ":negate", "0", ":sq"]))

    # -- whole programs --------------------------------------------------
    def prelude(self):
        r = self.r
        self.in_body = True
        lines = [
            "a: %s b: %s c: %s d: %s i: 0 j: 0 v: 0" % (self.small(), self.small(), self.small(), self.small()),
            "bk: copy [%s]" % " ".join(self.small(0, 6) for _ in range(r.randint(0, 5))),
            "cb: [a: a + %s]" % self.small(1, 3),
            "cnd: [a < %s]" % self.small(0, 9),
            's: copy "%s"' % self.ch(["abc", "", "hello", "a b c"]),
            "o: make object! [x: %s y: %s m: func [v] [v + x]]" % (self.small(), self.small()),
            "f1: func [x] [%s]" % self.int_expr(1, ("x",)),
            "f2: function [x y] [t] [t: %s t]" % self.int_expr(1, ("x", "y")),
            "f3: func [x /r y] [either r [x + y] [x]]",
            "g: has [t] [t: %s t]" % self.int_expr(1, ()),
            "h: does [%s]" % self.int_expr(1, ()),
            "rec-sum: func [n] [either lesser? n 1 [0] [n + rec-sum subtract n 1]]",
            "fib: func [n] [either lesser? n 2 [n] [(fib subtract n 1) + (fib subtract n 2)]]",
            "sq: func [x] [x * x]",
        ]
        self.in_body = False
        return lines

    def program(self, n_stmts=None):
        if n_stmts is None:
            n_stmts = self.r.randint(4, 14)
        self.budget = n_stmts * 4
        body = [self.stmt(3) for _ in range(n_stmts)]
        body.append("probe reduce [a b c d length? bk]")
        if self.p(0.1):
            body.append(self.ch(["probe 1 / 0", "probe undefined-zz", "o/nofield", "probe 1 + \"x\""]))
        return "\n".join(self.prelude() + body) + "\n"


# Settings: ways of running one program.  Each gives the full script text.
def wrap(setting, prog):
    inner = prog.strip()
    if setting == "top":
        return inner + "\n"
    if setting == "do":
        return "do [\n" + inner + "\n]\n"
    if setting == "func1":
        return "zz-run: func [] [\n" + inner + "\n]\nzz-run\n"
    if setting == "func50":
        return "zz-run: func [] [\n" + inner + "\n]\nrepeat zz-n 50 [zz-run]\n"
    if setting == "loop3":
        return "loop 3 [\n" + inner + "\n]\n"
    if setting == "repeat3":
        return "repeat zz-n 3 [\n" + inner + "\n]\n"
    raise ValueError(setting)


SETTINGS = ["top", "do", "func1", "func50", "loop3", "repeat3"]


def make_program(seed, index, avoid=()):
    rng = random.Random("%s:%s" % (seed, index))
    return Gen(rng, avoid).program()


if __name__ == "__main__":
    import sys
    seed = sys.argv[1] if len(sys.argv) > 1 else "1"
    for ix in range(int(sys.argv[2]) if len(sys.argv) > 2 else 3):
        print(";; program", ix)
        print(make_program(seed, ix))
