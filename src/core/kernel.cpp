#include "core/kernel.h"

#include <cstring>

#include "core/alloc.h"
#include "core/context.h"
#include "core/eval.h"
#include "core/function.h"
#include "core/intrinsic.h"
#include "core/native.h"
#include "core/plan.h"
#include "core/small_call.h"

namespace vanto {

namespace {

// A kernel runs as a list of instructions over one value being worked on
// (the accumulator): loads of cells, operators applying a cell to it,
// stores, jumps for the conditionals, calls.  A paren or a call that is the
// right operand of an operator runs in between, and a call's arguments are
// gathered before it: those values wait on a small stack.  The body of each
// function called is a segment of the same list, run with the function's
// context current.
enum KOp : uint8_t {
    K_LOAD,        // acc = *cell
    K_LOAD_MARK,   // acc = *cell, the term at pos of series evaluated last
    K_PUSH,        // push acc
    K_STORE,       // *cell = acc
    K_MARK,        // the term at pos of series is the one evaluated last
    K_JUMP_FALSE,  // to target when acc is false or none
    K_JUMP_TRUE,
    K_JUMP,
    K_NONE,        // acc = none
    K_END,
    // acc = acc op *cell, *cell being the term at pos of series, which is
    // then the one evaluated last; the same order as the intrinsics they do
    K_ADD, K_SUBTRACT, K_MULTIPLY, K_DIVIDE, K_REMAINDER,
    K_EQUAL, K_NOT_EQUAL, K_LESSER, K_GREATER, K_LESSER_EQUAL, K_GREATER_EQUAL,
    K_POP_OPERATOR,  // acc = popped op acc: the right operand was a paren or a call
    K_CALL,          // acc = func called with the argc values on top of the stack
    K_NATIVE,        // acc = the native func called with the argc values on top of the stack
    K_FORWARD,       // acc = the native func called as a function whose body hands it its arguments
    K_STORE_ANY,     // *cell = acc, a value that may be a function: assigned as the evaluator assigns it
    K_SWITCH,        // to the code of the body of the cases block s that `switch` picks for acc, else to pos
    K_OP_COUNT
};
static_assert(K_GREATER_EQUAL - K_ADD == X_GREATER_EQUAL - X_ADD, "operator instructions follow the intrinsics");

struct KInstr {
    uint8_t op;
    uint8_t intrinsic;     // operators
    uint8_t argc;          // calls
    int32_t pos;           // operand's cell for the trace (-1 for none); jump target; a call's segment
    const Value* cell;     // operand, load or store cell
    FunctionRecord* func;  // operators: the native, called for what the fast path leaves
    Series* s;             // the block of pos
    const int32_t* slots;  // forwarded calls: the slot of the function each native argument reads
};

// A cell whose value the kernel's reading of a word rests on.
enum WatchKind : uint8_t {
    W_NAMES,      // holds exactly this function: an operator or conditional word
    W_VALUE,      // holds no function: a variable, read as it is
    W_NOT_INFIX,  // holds no infix operator: a word the evaluator asks whether it continues an expression
    W_OBJECT,     // holds exactly this object: the head of a path to one of its fields
    W_DATA,       // holds no function and no block of the kernel: a series a native changes
};

struct Watch {
    Value* cell;
    FunctionRecord* func;
    Context* object;  // W_OBJECT: the object's context
    uint8_t kind;
    uint8_t type;  // W_NAMES: the type of the function value
};

// A block as compiled: its data area, length and cells.
struct Snapshot {
    Series* s;
    void* data;
    int32_t tail;
    Value* cells;
};

}  // namespace

struct Kernel {
    KInstr* code;
    uint64_t epoch;
    Context* current;
    Watch* watches;
    int32_t watch_count;
    Snapshot* snapshots;
    int32_t snapshot_count;
    Value** targets;  // the cells its set-words and set-paths write
    int32_t target_count;
    Value** loose_targets;  // those written with values that may be functions
    int32_t loose_target_count;
    int32_t cells;  // in all its blocks: what the check reads
};

namespace {

// Whether a writes none of the cells b reads as an operator, conditional,
// function, path head or series to change -- a number stored there would
// change what b runs -- and no function into any cell b watches.
bool writes_nothing_named(const Kernel* a, const Kernel* b) {
    for (int32_t i = 0; i < b->watch_count; i++) {
        const Watch& w = b->watches[i];
        for (int32_t t = 0; t < a->loose_target_count; t++)
            if (w.cell == a->loose_targets[t]) return false;
        if (w.kind == W_VALUE || w.kind == W_NOT_INFIX) continue;
        for (int32_t t = 0; t < a->target_count; t++)
            if (w.cell == a->targets[t]) return false;
    }
    return true;
}

// Whether the series in s are none of k's blocks.
bool outside_blocks(const Kernel* k, const Series* s) {
    for (int32_t i = 0; i < k->snapshot_count; i++)
        if (k->snapshots[i].s == s) return false;
    return true;
}

// Whether every series a changes is none of b's blocks.
bool changes_nothing_run(const Kernel* a, const Kernel* b) {
    for (int32_t i = 0; i < a->watch_count; i++) {
        const Watch& w = a->watches[i];
        if (w.kind == W_DATA && holds_cells(w.cell->type) && !outside_blocks(b, w.cell->series)) return false;
    }
    return true;
}

// How `switch` finds its body, installed by the control natives.
SwitchBody g_switch_body = nullptr;

bool is_switch(const FunctionRecord* f) {
    static const int row = native_row_index("switch");
    return f->is_native && !f->routine && row >= 0 && f->native_index == row && f->handler == native_handler(row);
}

// ---- running ------------------------------------------------------------------

// Values waiting at once in one segment; compiling gives up beyond.
constexpr int KERNEL_STACK = 16;

// What an operator instruction leaves to the general way: the native, with
// the right term recorded for the trace as the evaluator records it (a
// paren or a call recorded its own last term).
[[gnu::noinline]] void operate(const KInstr* ip, Value& acc, const Value& right) {
    if (ip->pos >= 0) {
        g_eval_series = ip->s;
        g_eval_pos = ip->pos;
    }
    Value args[2] = {acc, right};
    acc = call_function(ip->func, args, 2);
}

// An operator whose right operand ran code (a paren, a call): its fast
// path, else the native; out of line, as the intrinsic is known only here.
[[gnu::noinline]] void operate_after_run(const KInstr* ip, Value& acc, const Value& right) {
    if (!apply_intrinsic(ip->intrinsic, acc, right)) operate(ip, acc, right);
}

// Further turns of a loop run by the code itself: after its end it starts
// again, `counter` (when not null) set to the next turn's number, up to
// `last`.
struct Turns {
    Value* counter = nullptr;
    int64_t turn = 0;
    int64_t last = 0;
};

void run_code(const KInstr* code, int32_t entry, Value* out, Turns* turns = nullptr);

// What a planned call of a small function does (run_small_body), with the
// body the function's segment: the cells saved and put back on every way
// out, the arguments in the first cells, the function's context current.
// A kernel never leaves a return pending, so there is none to take.
[[gnu::noinline]] void call_segment(const KInstr* code, const KInstr* ip, Value* args, Value* out) {
    FunctionRecord* fn = ip->func;
    Context* ctx = fn->context;
    // Compiling marked the context searched, so growing it moves the epoch
    // and fails the kernel's next check; until then, a grown context is
    // called the general way.
    if (ctx->count > FEW_CELLS) return call_function_body(fn, args, fn->arg_count, out);
    check_stack();
    SmallContextRestore restore(ctx);
    restore.enter(fn, args);
    run_code(code, ip->pos, out);
}

// Slots a native called from a kernel may lay out; compiling gives up beyond.
constexpr int KERNEL_NATIVE_SLOTS = 24;

// What the evaluator does once it has gathered a native's arguments with no
// refinement after them: the refinements' slots none, then the call.
[[gnu::noinline]] void call_native(const KInstr* ip, Value* args, Value* out) {
    FunctionRecord* fn = ip->func;
    int total = fn->slot_count;
    // Without refinements the arguments on the stack are the slots.
    if (total == ip->argc) {
        *out = call_function(fn, args, total);
        return;
    }
    Value slots[KERNEL_NATIVE_SLOTS];
    for (int i = 0; i < ip->argc; i++) slots[i] = args[i];
    for (int i = ip->argc; i < total; i++) put_scalar(slots[i], T_NONE, 0);
    *out = call_function(fn, slots, total);
}

// What a call of a function whose body only hands its arguments to a
// native comes to (see forwarded_native): the native called with the slots
// the body reads -- its plain arguments, refinements unused being none --
// the body's last term the one evaluated last.
[[gnu::noinline]] void call_forwarded(const KInstr* ip, const Value* args, Value* out) {
    Value slots[KERNEL_NATIVE_SLOTS];
    const int32_t count = ip->pos;
    for (int32_t i = 0; i < count; i++) {
        if (ip->slots[i] < ip->argc) slots[i] = args[ip->slots[i]];
        else put_scalar(slots[i], T_NONE, 0);
    }
    g_eval_series = ip->s;
    g_eval_pos = count ? ip->s->tail - 1 : 1;
    *out = call_function(ip->func, slots, count);
}

// A set-word assigned a value that may be a function: a function gets the
// name, a declared native its row, as the evaluator's assignment gives them.
[[gnu::noinline]] void store_any(const KInstr* ip, const Value& acc) {
    if (is_callable(acc.type) && ip->s) {
        Value word = series_cells(ip->s)[ip->pos];
        assign_set_word(ip->s, ip->pos, word, acc);
        return;
    }
    *const_cast<Value*>(ip->cell) = acc;
}

// acc = acc op *cell for one operator: the intrinsic's fast path, else the
// native.  Folded into the operator's instruction when optimizing; left a
// call of its own otherwise, or the unoptimized (sanitizer) build's
// run_code would hold a copy of every operator's locals in its frame, one
// frame per call of a function in a kernel.
template <Intrinsic X>
#if defined(__OPTIMIZE__)
[[gnu::always_inline]] inline
#else
[[gnu::noinline]]
#endif
void operator_step(const KInstr* ip, Value& acc) {
    if (!apply_intrinsic(X, acc, *ip->cell)) operate(ip, acc, *ip->cell);
    g_eval_series = ip->s;
    g_eval_pos = ip->pos;
}

void run_code(const KInstr* code, int32_t entry, Value* out, Turns* turns) {
    static const void* const dispatch[K_OP_COUNT] = {
        &&load, &&load_mark, &&push, &&store, &&mark, &&jump_false, &&jump_true, &&jump, &&none, &&end,
        &&add, &&subtract, &&multiply, &&divide, &&remainder,
        &&equal, &&not_equal, &&lesser, &&greater, &&lesser_equal, &&greater_equal,
        &&pop_operator, &&call, &&native, &&forward, &&store_any, &&switch_body,
    };
    const KInstr* ip = code + entry;
    Value acc;
    Value stack[KERNEL_STACK];
    int sp = 0;
#define NEXT goto* dispatch[(++ip)->op]
#define OPERATOR(intrinsic)       \
    operator_step<intrinsic>(ip, acc); \
    NEXT;
    goto* dispatch[ip->op];
load:
    acc = *ip->cell;
    NEXT;
load_mark:
    acc = *ip->cell;
    g_eval_series = ip->s;
    g_eval_pos = ip->pos;
    NEXT;
push:
    stack[sp++] = acc;
    NEXT;
store:
    *const_cast<Value*>(ip->cell) = acc;
    NEXT;
mark:
    g_eval_series = ip->s;
    g_eval_pos = ip->pos;
    NEXT;
jump_false:
    if (!is_truthy(acc)) {
        ip = code + ip->pos;
        goto* dispatch[ip->op];
    }
    NEXT;
jump_true:
    if (is_truthy(acc)) {
        ip = code + ip->pos;
        goto* dispatch[ip->op];
    }
    NEXT;
jump:
    ip = code + ip->pos;
    goto* dispatch[ip->op];
none:
    put_scalar(acc, T_NONE, 0);
    NEXT;
add:
    OPERATOR(X_ADD)
subtract:
    OPERATOR(X_SUBTRACT)
multiply:
    OPERATOR(X_MULTIPLY)
divide:
    OPERATOR(X_DIVIDE)
remainder:
    OPERATOR(X_REMAINDER)
equal:
    OPERATOR(X_EQUAL)
not_equal:
    OPERATOR(X_NOT_EQUAL)
lesser:
    OPERATOR(X_LESSER)
greater:
    OPERATOR(X_GREATER)
lesser_equal:
    OPERATOR(X_LESSER_EQUAL)
greater_equal:
    OPERATOR(X_GREATER_EQUAL)
pop_operator: {
    Value right = acc;
    acc = stack[--sp];
    operate_after_run(ip, acc, right);
    NEXT;
}
call:
    sp -= ip->argc;
    call_segment(code, ip, stack + sp, &acc);
    NEXT;
native:
    sp -= ip->argc;
    call_native(ip, stack + sp, &acc);
    NEXT;
forward:
    sp -= ip->argc;
    call_forwarded(ip, stack + sp, &acc);
    NEXT;
store_any:
    store_any(ip, acc);
    NEXT;
switch_body: {
    int32_t at = g_switch_body(acc, ip->s);
    ip = code + (at < 0 ? ip->pos : ip->slots[at]);
    goto* dispatch[ip->op];
}
end:
    if (turns && turns->turn < turns->last) {
        turns->turn++;
        if (turns->counter) put_scalar(*turns->counter, T_INTEGER, static_cast<uint64_t>(turns->turn));
        ip = code + entry;
        goto* dispatch[ip->op];
    }
    *out = acc;
#undef OPERATOR
#undef NEXT
}

// ---- the natives a kernel calls ------------------------------------------------

// Natives that work on their argument values alone: they run no code of the
// script, bind, define or assign nothing and change no block but the one
// they are given.  A kernel may call them like the evaluator, since they
// leave everything its check looked at as it was.
enum NativeUse : uint8_t {
    N_NONE = 0,
    N_PURE = 1,     // gives no function, whatever its arguments
    N_ANY = 2,      // may give a value it was handed or found: a function too
    N_CHANGES = 4,  // changes the series (or image) of its first argument
};

struct NativeUseRow {
    const char* name;
    uint8_t use;
};

const NativeUseRow KERNEL_NATIVES[] = {
    {"add", N_PURE}, {"subtract", N_PURE}, {"multiply", N_PURE}, {"divide", N_PURE},
    {"remainder", N_PURE}, {"power", N_PURE}, {"negate", N_PURE}, {"absolute", N_PURE},
    {"square-root", N_PURE}, {"exp", N_PURE}, {"log-e", N_PURE}, {"log-10", N_PURE}, {"log-2", N_PURE},
    {"sine", N_PURE}, {"cosine", N_PURE}, {"tangent", N_PURE},
    {"even?", N_PURE}, {"odd?", N_PURE}, {"zero?", N_PURE}, {"positive?", N_PURE}, {"negative?", N_PURE},
    {"minimum", N_ANY}, {"maximum", N_ANY},
    {"equal?", N_PURE}, {"not-equal?", N_PURE}, {"lesser?", N_PURE}, {"greater?", N_PURE},
    {"lesser-or-equal?", N_PURE}, {"greater-or-equal?", N_PURE}, {"same?", N_PURE},
    {"strict-equal?", N_PURE}, {"strict-not-equal?", N_PURE},
    {"not", N_PURE}, {"and~", N_PURE}, {"or~", N_PURE}, {"xor~", N_PURE},
    {"type?", N_PURE}, {"integer?", N_PURE}, {"decimal?", N_PURE}, {"number?", N_PURE}, {"string?", N_PURE},
    {"block?", N_PURE}, {"word?", N_PURE}, {"object?", N_PURE}, {"none?", N_PURE}, {"logic?", N_PURE},
    {"char?", N_PURE}, {"pair?", N_PURE}, {"tuple?", N_PURE}, {"series?", N_PURE}, {"any-string?", N_PURE},
    {"any-block?", N_PURE}, {"function?", N_PURE}, {"any-function?", N_PURE},
    {"length?", N_PURE}, {"index?", N_PURE}, {"head?", N_PURE}, {"tail?", N_PURE}, {"empty?", N_PURE},
    {"first", N_ANY}, {"second", N_ANY}, {"third", N_ANY}, {"fourth", N_ANY}, {"fifth", N_ANY},
    {"last", N_ANY}, {"pick", N_ANY},
    {"head", N_PURE}, {"tail", N_PURE}, {"next", N_PURE}, {"back", N_PURE}, {"skip", N_PURE}, {"at", N_PURE},
    {"find", N_PURE}, {"select", N_ANY}, {"copy", N_ANY},
    {"poke", N_ANY | N_CHANGES}, {"append", N_PURE | N_CHANGES},
};

// The use of each row of the native table, worked out once.
const uint8_t* native_uses() {
    static const uint8_t* uses = [] {
        auto* table = new uint8_t[NATIVE_ROW_COUNT]();
        for (const NativeUseRow& row : KERNEL_NATIVES) {
            int index = native_row_index(row.name);
            if (index >= 0) table[index] = row.use;
        }
        return table;
    }();
    return uses;
}

// How a kernel may call f: N_NONE when not at all.
uint8_t native_use(const FunctionRecord* f) {
    if (!f->is_native || f->routine || !f->handler || f->native_index < 0 || f->native_index >= NATIVE_ROW_COUNT)
        return N_NONE;
    return native_uses()[f->native_index];
}

// ---- checking -----------------------------------------------------------------

// The cells of a word that the kernel relies on: its spelling and binding
// (its lookup cache may change); every other cell whole.
bool same_cell(const Value& now, const Value& then) {
    if (now.type != then.type) return false;
    if (is_any_word(then.type)) return now.word.sym == then.word.sym && now.word.binding == then.word.binding;
    return std::memcmp(&now, &then, sizeof(Value)) == 0;
}

bool watch_holds(const Kernel* k, const Watch& w) {
    const Value& v = *w.cell;
    switch (w.kind) {
        case W_NAMES: return v.type == w.type && v.func == w.func;
        case W_VALUE: return !is_callable(v.type);
        case W_OBJECT: return v.type == T_OBJECT && v.context == w.object;
        case W_DATA: return !is_callable(v.type) && (!holds_cells(v.type) || outside_blocks(k, v.series));
        default: return !(v.type == T_NATIVE && v.func->infix);
    }
}

bool kernel_holds(const Kernel* k) {
    if (k->epoch != g_lookup_epoch || k->current != g_current || g_set_trace) return false;
    for (int32_t i = 0; i < k->snapshot_count; i++) {
        const Snapshot& snap = k->snapshots[i];
        if (snap.s->data != snap.data || snap.s->tail != snap.tail) return false;
        const Value* cells = series_cells(snap.s);
        for (int32_t j = 0; j < snap.tail; j++)
            if (!same_cell(cells[j], snap.cells[j])) return false;
    }
    for (int32_t i = 0; i < k->watch_count; i++)
        if (!watch_holds(k, k->watches[i])) return false;
    return true;
}

// ---- compiling ----------------------------------------------------------------

// Deeper nesting, longer blocks and chains, calls with more arguments are
// left to the plans.
constexpr int MAX_KERNEL_DEPTH = 8;
constexpr int32_t MAX_KERNEL_CELLS = 256;
constexpr int MAX_KERNEL_ARGS = 4;
constexpr int MAX_CHAIN_STEPS = 32;

// Compiles a block and everything it runs, or gives up (null) at the first
// thing that is not plain arithmetic as the words resolve now.
class KernelCompiler {
public:
    Kernel* compile(Series* s) {
        uint64_t epoch = g_lookup_epoch;
        current_ = g_current;
        if (!block(s, 0)) return nullptr;
        emit(K_END);
        // The bodies of the functions called, each a segment run in its
        // function's context (calls found in them add more).
        for (std::size_t i = 0; i < functions_.size(); i++) {
            FunctionRecord* fn = functions_[i].fn;
            current_ = fn->context;
            sp_ = 0;
            functions_[i].entry = here();
            if (!block(fn->body.series, 0)) return nullptr;
            emit(K_END);
        }
        current_ = g_current;
        for (std::size_t i = 0; i < code_.size(); i++)
            if (code_[i].op == K_CALL) code_[i].pos = functions_[code_[i].pos].entry;
        Kernel* k = mem_new<Kernel>();
        k->code = code_.copy_out();
        k->epoch = epoch;
        k->current = current_;
        k->watch_count = static_cast<int32_t>(watches_.size());
        k->watches = watches_.copy_out();
        k->snapshot_count = static_cast<int32_t>(snapshots_.size());
        k->snapshots = snapshots_.copy_out();
        k->target_count = static_cast<int32_t>(targets_.size());
        k->targets = targets_.copy_out();
        // Only a native that may hand back a function can make a value that
        // is one; without such a call every assignment is of a plain value.
        if (!gives_any_)
            for (std::size_t i = 0; i < code_.size(); i++)
                if (code_[i].op == K_STORE_ANY) code_[i].op = K_STORE;
        k->loose_target_count = gives_any_ ? static_cast<int32_t>(loose_targets_.size()) : 0;
        k->loose_targets = loose_targets_.copy_out();
        k->cells = cells_;
        // A set-word assigning to a cell that names an operator, conditional
        // or function of the kernel would change what it runs while it runs.
        if (!writes_nothing_named(k, k)) return nullptr;
        // A series a native changes must be none of the kernel's blocks,
        // which are all known only now.
        for (int32_t i = 0; i < k->watch_count; i++)
            if (k->watches[i].kind == W_DATA && !watch_holds(k, k->watches[i])) return nullptr;
        // Compiling looked words up; the answers hold for that epoch only.
        return epoch == g_lookup_epoch ? k : nullptr;
    }

private:
    int32_t emit(KOp op, const Value* cell = nullptr, int32_t pos = -1, Series* s = nullptr) {
        KInstr instr{};
        instr.op = op;
        instr.cell = cell;
        instr.pos = pos;
        instr.s = s;
        code_.push_back(instr);
        return static_cast<int32_t>(code_.size()) - 1;
    }
    int32_t here() const { return static_cast<int32_t>(code_.size()); }

    // The stack depth the instructions emitted so far leave, kept within
    // the room run_code has.
    bool stack_moves(int by) {
        sp_ += by;
        return sp_ <= KERNEL_STACK;
    }
    bool push() {
        emit(K_PUSH);
        return stack_moves(1);
    }

    // The block's expressions in order; the value of the last is the block's.
    bool block(Series* s, int depth) {
        if (depth > MAX_KERNEL_DEPTH || s->tail == 0) return false;
        if (!snapshot(s)) return false;
        // A copy: compiling nested blocks adds to the list.
        Snapshot snap = snapshots_[snapshots_.size() - 1];
        // Every word of the block may be asked whether it is an infix
        // operator continuing the expression before it.
        for (int32_t i = 0; i < s->tail; i++) {
            Value& cell = series_cells(s)[i];
            if (cell.type != T_WORD) continue;
            Value* found = word_resolve(cell, current_);
            if (found && found->type == T_NATIVE && found->func->infix) continue;  // an operator: watched as one
            if (found) watch(found, W_NOT_INFIX);
        }
        int32_t pos = 0;
        while (pos < s->tail)
            if (!expression(snap, pos, depth)) return false;
        return true;
    }

    // The cells of a block or path as compiled, for the check to compare.
    bool snapshot(Series* s) {
        cells_ += s->tail;
        if (cells_ > MAX_KERNEL_CELLS) return false;
        Snapshot snap{s, s->data, s->tail, static_cast<Value*>(mem_alloc(sizeof(Value) * s->tail))};
        std::memcpy(static_cast<void*>(snap.cells), series_cells(s), sizeof(Value) * s->tail);
        snapshots_.push_back(snap);
        return true;
    }

    // The cell a word reads: from its binding, or from the current context.
    Value* variable_cell(Value& word) {
        return word_resolve(word, word.word.binding ? word.word.binding : current_);
    }

    // The function an operator word at pos names (operators are looked up
    // from the current context, whatever the word's binding).
    FunctionRecord* operator_at(const Snapshot& snap, int32_t pos) {
        if (pos >= snap.tail) return nullptr;
        Value& cell = series_cells(snap.s)[pos];
        if (cell.type != T_WORD) return nullptr;
        Value* found = word_resolve(cell, current_);
        if (!found || found->type != T_NATIVE || !found->func->infix) return nullptr;
        return found->func;
    }

    // A term: the cell its value is read from (a variable's, or the
    // kernel's copy of a literal, which the check keeps equal to the
    // block's), or null with true for a paren or a call, whose code is
    // emitted here and leaves its value in the accumulator -- after saving
    // the accumulator on the stack when the term is an operator's right
    // operand (`saving`).
    bool term(const Snapshot& snap, int32_t& pos, int depth, const Value** read, bool saving = false) {
        Value& cell = series_cells(snap.s)[pos];
        *read = nullptr;
        loose_ = false;
        switch (cell.type) {
            case T_WORD: {
                Value* found = variable_cell(cell);
                if (!found) return false;
                if (is_callable(found->type)) {
                    if (saving && !push()) return false;
                    return call(snap, pos, depth, found);
                }
                watch(found, W_VALUE);
                *read = found;
                break;
            }
            case T_PATH:
                if (!(*read = object_field(cell))) return false;
                break;
            case T_PAREN:
                if (saving && !push()) return false;
                if (depth >= MAX_KERNEL_DEPTH || !block(cell.series, depth + 1)) return false;
                break;
            case T_SET_WORD: case T_GET_WORD: case T_LIT_WORD: case T_REFINEMENT:
            case T_SET_PATH: case T_GET_PATH: case T_LIT_PATH:
            case T_FUNCTION: case T_NATIVE: case T_ROUTINE: case T_OP:
                return false;
            default:
                *read = snap.cells + pos;
                break;
        }
        pos++;
        return true;
    }

    // The field cell a path of two words (`p/x`, `p/x:`) reads or writes
    // when its head names an object holding that field and the field holds
    // no function (which the path would call); null otherwise.  The kernel
    // then rests on the head naming the same object, the field holding no
    // function, and the path's own cells.
    Value* object_field(Value& path) {
        Series* p = path.series;
        if (p->tail != 2) return nullptr;
        Value& head = series_cells(p)[0];
        Value& field_word = series_cells(p)[1];
        if (head.type != T_WORD || field_word.type != T_WORD) return nullptr;
        Value* object = variable_cell(head);
        if (!object || object->type != T_OBJECT) return nullptr;
        Value* field = context_find_word(field_word, object->context);
        if (!field || is_callable(field->type) || !snapshot(p)) return nullptr;
        // Growing the object moves the epoch, and with it its cells.
        object->context->searched = true;
        watch(object, W_OBJECT);
        watch(field, W_VALUE);
        return field;
    }

    // A function a kernel can call: a script's own, with plain evaluated
    // arguments and no refinements, a small context and a block body that
    // does not just hand its arguments to a native (known from its first
    // call).
    static bool kernel_callable(const FunctionRecord* f) {
        if (f->is_native || f->routine || f->refinement_count || f->arg_count > MAX_KERNEL_ARGS) return false;
        for (int i = 0; i < f->arg_count; i++)
            if (f->args[i].kind != ARG_EVALUATED) return false;
        return f->context && f->context->count <= FEW_CELLS && f->forwarding_known && !f->forwarding &&
               f->body.type == T_BLOCK;
    }

    // A call of a function from the word at pos: its arguments, each an
    // expression, onto the stack, then the call of its segment.
    bool call(const Snapshot& snap, int32_t& pos, int depth, Value* found) {
        FunctionRecord* fn = found->func;
        if (fn->is_native || (fn->forwarding_known && fn->forwarding)) return native_call(snap, pos, depth, found);
        loose_ = true;  // what the body ends with
        if (depth >= MAX_KERNEL_DEPTH || !kernel_callable(fn)) return false;
        watch(found, W_NAMES, fn);
        fn->context->searched = true;
        pos++;
        for (int i = 0; i < fn->arg_count; i++) {
            // A missing argument is the evaluator's to report.
            if (pos >= snap.tail || !expression(snap, pos, depth + 1, /*argument=*/true)) return false;
            if (!push()) return false;
        }
        int32_t segment = -1;
        for (std::size_t i = 0; i < functions_.size() && segment < 0; i++)
            if (functions_[i].fn == fn) segment = static_cast<int32_t>(i);
        if (segment < 0) {
            segment = static_cast<int32_t>(functions_.size());
            functions_.push_back(Segment{fn, -1});
        }
        int32_t at = emit(K_CALL, nullptr, segment);
        code_[at].func = fn;
        code_[at].argc = static_cast<uint8_t>(fn->arg_count);
        stack_moves(-fn->arg_count);
        return true;
    }

    // A call of a native a kernel may call, with plain arguments and no
    // refinement after them: its arguments onto the stack, then the call.
    // A native that changes a series must be given it in a variable the
    // kernel does not assign, holding no block the kernel runs.
    //
    // A function whose body only hands its arguments to such a native (the
    // library's `append`) is called as that native, its refinements unused.
    bool native_call(const Snapshot& snap, int32_t& pos, int depth, Value* found) {
        FunctionRecord* fn = found->func;
        FunctionRecord* native = fn;
        const int32_t* slots = nullptr;
        int32_t forwarded = 0;
        if (!fn->is_native && !forwarding(fn, &native, &slots, &forwarded)) return false;
        uint8_t use = native_use(native);
        if (!use || depth >= MAX_KERNEL_DEPTH || fn->arg_count > MAX_KERNEL_ARGS ||
            native->slot_count > KERNEL_NATIVE_SLOTS)
            return false;
        for (int i = 0; i < fn->arg_count; i++)
            if (fn->args[i].kind != ARG_EVALUATED) return false;
        // The argument holding the series the native changes: its first.
        int changed = !(use & N_CHANGES) ? -1 : slots ? slots[0] : 0;
        if (changed >= fn->arg_count) return false;
        watch(found, W_NAMES, fn);
        // Without arguments the word is the term evaluated last.
        if (fn->arg_count == 0) emit(K_MARK, nullptr, pos, snap.s);
        pos++;
        for (int i = 0; i < fn->arg_count; i++) {
            if (pos >= snap.tail) return false;
            if (i == changed && !changed_series(snap, pos)) return false;
            if (!expression(snap, pos, depth + 1, /*argument=*/true) || !push()) return false;
        }
        if (pos < snap.tail && snap.cells[pos].type == T_REFINEMENT) return false;
        int32_t at = emit(slots ? K_FORWARD : K_NATIVE, nullptr, forwarded, slots ? fn->body.series : nullptr);
        code_[at].func = native;
        code_[at].argc = static_cast<uint8_t>(fn->arg_count);
        code_[at].slots = slots;
        stack_moves(-fn->arg_count);
        loose_ = !(use & N_PURE);
        if (loose_) gives_any_ = true;
        return true;
    }

    // The native a function's body hands its arguments to, as long as the
    // body's cells stay as they are and its `do` names the same native.
    bool forwarding(FunctionRecord* fn, FunctionRecord** native, const int32_t** slots, int32_t* count) {
        if (fn->routine || !forwarded_native(fn, native, slots, count) || !snapshot(fn->body.series)) return false;
        Value& done = series_cells(fn->body.series)[0];
        Value* cell = word_resolve(done, done.word.binding ? done.word.binding : fn->context);
        if (!cell || cell->type != T_NATIVE) return false;
        watch(cell, W_NAMES, cell->func);
        return true;
    }

    // The series argument of a native that changes it: a variable alone.
    bool changed_series(const Snapshot& snap, int32_t pos) {
        Value& cell = series_cells(snap.s)[pos];
        if (cell.type != T_WORD || operator_at(snap, pos + 1)) return false;
        Value* found = variable_cell(cell);
        if (!found || is_callable(found->type)) return false;
        watch(found, W_DATA);
        return true;
    }

    // A term and the operators after it, left to right.
    bool chain(const Snapshot& snap, int32_t& pos, int depth) {
        const Value* read;
        int32_t last = pos;
        if (!term(snap, pos, depth, &read)) return false;
        // A term alone is loaded and marked at once; each operator marks
        // the term it applies, the last of them the one evaluated last.
        if (read && !operator_at(snap, pos)) {
            emit(K_LOAD_MARK, read, last, snap.s);
            return true;
        }
        if (read) emit(K_LOAD, read);
        for (int steps = 0; FunctionRecord* op = operator_at(snap, pos); steps++) {
            Intrinsic intrinsic = intrinsic_of(op);
            if (intrinsic == X_NONE || intrinsic >= X_IF || steps == MAX_CHAIN_STEPS) return false;
            watch(word_resolve(series_cells(snap.s)[pos], current_), W_NAMES, op);
            if (++pos >= snap.tail) return false;  // the evaluator reports the missing operand
            last = pos;
            if (!term(snap, pos, depth, &read, /*saving=*/true)) return false;
            int32_t at;
            if (read) {
                at = emit(static_cast<KOp>(K_ADD + (intrinsic - X_ADD)), read, last, snap.s);
            } else {
                at = emit(K_POP_OPERATOR);
                stack_moves(-1);
            }
            code_[at].intrinsic = static_cast<uint8_t>(intrinsic);
            code_[at].func = op;
            loose_ = false;
        }
        return true;
    }

    bool conditional(const Snapshot& snap, int32_t& pos, int depth, Value* found, Intrinsic intrinsic) {
        watch(found, W_NAMES, found->func);
        if (++pos >= snap.tail) return false;
        if (!expression(snap, pos, depth, /*argument=*/true, /*condition=*/true)) return false;
        int count = intrinsic == X_EITHER ? 2 : 1;
        int32_t branches = pos;
        if (pos + count > snap.tail) return false;
        for (int i = 0; i < count; i++)
            if (snap.cells[pos + i].type != T_BLOCK) return false;
        pos += count;
        // After the last branch: a refinement would be the native's own, an
        // operator would take the conditional's value.  The branch blocks
        // are gathered as arguments, the last one recorded last.
        if (pos < snap.tail && (snap.cells[pos].type == T_REFINEMENT || operator_at(snap, pos))) return false;
        emit(K_MARK, nullptr, pos - 1, snap.s);
        int32_t skip = emit(intrinsic == X_UNLESS ? K_JUMP_TRUE : K_JUMP_FALSE);
        if (!block(snap.cells[branches].series, depth + 1)) return false;
        int32_t over = emit(K_JUMP);
        code_[skip].pos = here();
        if (intrinsic == X_EITHER) {
            if (!block(snap.cells[branches + 1].series, depth + 1)) return false;
        } else {
            emit(K_NONE);
        }
        code_[over].pos = here();
        loose_ = true;  // what a branch ends with
        return true;
    }

    // `switch` on a value with a literal block of cases and no refinement:
    // the value, then a jump to the code of the body the cases pick (every
    // block that follows a case is compiled), or to none.
    bool switch_call(const Snapshot& snap, int32_t& pos, int depth, Value* found) {
        if (!g_switch_body || depth >= MAX_KERNEL_DEPTH) return false;
        watch(found, W_NAMES, found->func);
        if (++pos >= snap.tail || !expression(snap, pos, depth + 1, /*argument=*/true)) return false;
        if (pos >= snap.tail || snap.cells[pos].type != T_BLOCK) return false;
        Series* cases = snap.cells[pos].series;
        int32_t cases_at = pos++;
        // A refinement would be the native's own, an operator would take the
        // cases block; it is gathered as it stands and recorded last.
        if (pos < snap.tail && (snap.cells[pos].type == T_REFINEMENT || operator_at(snap, pos))) return false;
        if (!snapshot(cases)) return false;
        emit(K_MARK, nullptr, cases_at, snap.s);
        int32_t at = emit(K_SWITCH, nullptr, -1, cases);
        auto* bodies = static_cast<int32_t*>(mem_alloc_atomic(sizeof(int32_t) * static_cast<std::size_t>(cases->tail)));
        CollectedList<int32_t> ends;
        for (int32_t i = 0; i < cases->tail; i++) {
            bodies[i] = -1;
            const Value& body = series_cells(cases)[i];
            if (i == 0 || !is_any_block(body.type) || is_any_block(series_cells(cases)[i - 1].type)) continue;
            bodies[i] = here();
            if (!block(body.series, depth + 1)) return false;
            ends.push_back(emit(K_JUMP));
        }
        code_[at].pos = here();
        code_[at].slots = bodies;
        emit(K_NONE);
        for (std::size_t i = 0; i < ends.size(); i++) code_[ends[i]].pos = here();
        loose_ = true;  // what a body ends with
        return true;
    }

    // An expression; `argument` when it is the argument of a conditional or
    // a call, `condition` when it is a conditional's.
    bool expression(const Snapshot& snap, int32_t& pos, int depth, bool argument = false, bool condition = false) {
        Value& cell = series_cells(snap.s)[pos];
        if (argument && literal_argument(snap, pos)) {
            // Taken as it stands, as the evaluator gathers it, and recorded
            // as the term evaluated.
            const Value* read;
            int32_t at = pos;
            if (!term(snap, pos, depth, &read)) return false;
            emit(K_LOAD_MARK, read, at, snap.s);
            return true;
        }
        if (cell.type == T_SET_WORD) {
            // The cell the assignment writes: a bound word's own context
            // (which, marked searched, moves the epoch if it ever grows and
            // moves its cells), else where the word resolves.
            Context* bound = cell.word.binding;
            int32_t pos_of_word = pos;
            Value* target = bound ? context_find(bound, cell.word.sym) : word_resolve(cell, current_);
            if (bound) bound->searched = true;
            if (!target || depth >= MAX_KERNEL_DEPTH || ++pos >= snap.tail ||
                !expression(snap, pos, depth + 1, /*argument=*/false, condition))
                return false;
            store(target, pos_of_word, snap.s);
            return true;
        }
        if (cell.type == T_SET_PATH) {
            Value* field = object_field(cell);
            if (!field || depth >= MAX_KERNEL_DEPTH || ++pos >= snap.tail ||
                !expression(snap, pos, depth + 1, /*argument=*/false, condition))
                return false;
            store(field, -1, nullptr);
            return true;
        }
        if (cell.type == T_WORD) {
            Value* found = variable_cell(cell);
            if (found && is_callable(found->type)) {
                Intrinsic intrinsic = intrinsic_of(found->func);
                if (intrinsic == X_IF || intrinsic == X_EITHER || intrinsic == X_UNLESS)
                    return !condition && conditional(snap, pos, depth, found, intrinsic);
                if (is_switch(found->func)) return !condition && switch_call(snap, pos, depth, found);
                // Any other function is a call, the first term of a chain.
            }
        }
        return chain(snap, pos, depth);
    }

    // The assignment of the value just computed: a value that may be a
    // function is assigned as the evaluator assigns it, and its cell must be
    // none the kernel reads (checked once all is compiled).
    void store(Value* target, int32_t word_pos, Series* s) {
        targets_.push_back(target);
        if (!loose_) {
            emit(K_STORE, target);
            return;
        }
        loose_targets_.push_back(target);
        emit(K_STORE_ANY, target, word_pos, s);
    }

    // A literal argument with no word after it, which could be an operator:
    // what the evaluator takes as it stands, without evaluating it.
    static bool literal_argument(const Snapshot& snap, int32_t pos) {
        return is_inert(snap.cells[pos].type) && (pos + 1 >= snap.tail || snap.cells[pos + 1].type != T_WORD);
    }

    void watch(Value* cell, WatchKind kind, FunctionRecord* func = nullptr) {
        for (std::size_t i = 0; i < watches_.size(); i++)
            if (watches_[i].cell == cell && watches_[i].kind == kind) return;
        Context* object = kind == W_OBJECT ? cell->context : nullptr;
        watches_.push_back(Watch{cell, func, object, kind, cell->type});
    }

    struct Segment {
        FunctionRecord* fn;
        int32_t entry;
    };

    Context* current_ = nullptr;
    int32_t cells_ = 0;
    int sp_ = 0;
    bool loose_ = false;      // the value just compiled may be a function
    bool gives_any_ = false;  // a native called may give a function
    CollectedList<Value*> loose_targets_;
    CollectedList<Segment> functions_;
    CollectedList<KInstr> code_;
    CollectedList<Watch> watches_;
    CollectedList<Snapshot> snapshots_;
    CollectedList<Value*> targets_;
};

// Compilations a plan may ask for before its block is left to the plan for
// good: a block run from several contexts in turn would otherwise be
// compiled again at every loop.
constexpr int32_t MAX_KERNEL_COMPILES = 8;

}  // namespace

Kernel* kernel_ready(Series* s, int32_t max_cells) {
    Plan* plan = s->plan;
    if (!plan || plan->tail != s->tail || plan->kernel_compiles > MAX_KERNEL_COMPILES || g_set_trace) return nullptr;
    if (plan->kernel && plan->kernel->cells > max_cells) return nullptr;
    if (plan->kernel && kernel_holds(plan->kernel)) return plan->kernel;
    plan->kernel_compiles++;
    plan->kernel = KernelCompiler().compile(s);
    // A block that is not plain arithmetic stays so for as long as its plan.
    if (!plan->kernel) plan->kernel_compiles = MAX_KERNEL_COMPILES + 1;
    return plan->kernel && plan->kernel->cells <= max_cells ? plan->kernel : nullptr;
}

void set_switch_body(SwitchBody find) { g_switch_body = find; }

bool kernel_allows(const Kernel* k, const Value* cell) {
    for (int32_t i = 0; i < k->watch_count; i++)
        if (k->watches[i].cell == cell && !watch_holds(k, k->watches[i])) return false;
    return true;
}

KernelDemand kernel_demand(const Kernel* k, const Value* cell) {
    bool watched = false, read = false;
    for (int32_t i = 0; i < k->watch_count; i++) {
        const Watch& w = k->watches[i];
        if (w.cell != cell) continue;
        // Holding no function, a variable also holds no infix operator.
        if (w.kind != W_VALUE && w.kind != W_NOT_INFIX) return DEMAND_CHECK;
        watched = true;
        read = read || w.kind == W_VALUE;
    }
    return !watched ? DEMAND_NONE : read ? DEMAND_NO_FUNCTION : DEMAND_CHECK;
}

bool kernels_agree(const Kernel* a, const Kernel* b) {
    return writes_nothing_named(a, b) && writes_nothing_named(b, a) && changes_nothing_run(a, b) &&
           changes_nothing_run(b, a);
}

void run_kernel(const Kernel* k, Value* out) { run_code(k->code, 0, out); }

void run_kernel_turns(const Kernel* k, Value* counter, int64_t first, int64_t last, Value* out) {
    if (counter) put_scalar(*counter, T_INTEGER, static_cast<uint64_t>(first));
    Turns turns{counter, first, last};
    run_code(k->code, 0, out, &turns);
}

// A function's kernel is checked at every call made from outside kernels,
// all of it whichever branch runs: past this size the check would cost more
// than the plan it replaces.
constexpr int32_t MAX_CALL_CHECK_CELLS = 64;

void run_function_body(Series* body, Value* out) {
    if (Kernel* k = kernel_ready(body, MAX_CALL_CHECK_CELLS)) run_kernel(k, out);
    else run_block_into(body, out);
}

}  // namespace vanto
