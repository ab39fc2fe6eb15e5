// alert, local-request-file and request-file.
//
// The natives read and write their parameter blocks here; the dialogs
// themselves are the toolkit's (see fltk_dialogs.cpp), so everything but
// the dialog runs, and is tested, without a display.
#include <string>
#include <vector>

#include "core/native.h"
#include "core/native_registry.h"
#include "core/series.h"
#include "view/window_list.h"

namespace vanto::view {

namespace {

constexpr std::size_t TITLE_MAX = 255;
constexpr std::size_t PATH_MAX_CHARS = 259;
constexpr std::size_t FILE_NAME_MAX = 16639;
constexpr std::size_t FILTER_NAME_MAX = 127;
constexpr std::size_t FILTER_PATTERN_MAX = 255;
// The original filter list lived in a 4096-byte buffer: no further filter
// was added once 3839 bytes were written.
constexpr std::size_t FILTER_TEXT_LIMIT = 3839;

std::string cut(std::string s, std::size_t max) {
    if (s.size() > max) s.resize(max);
    return s;
}

int64_t values_after_index(const Value& b) { return b.type == T_BLOCK ? b.series->tail - b.index : 0; }

// Value at 1-based position `pos` of the block, or none.
Value block_at(const Value& b, int64_t pos) {
    if (values_after_index(b) < pos) return make_none();
    return series_cells(b.series)[b.index + pos - 1];
}

void set_block_at(const Value& b, int64_t pos, const Value& v) { series_cells(b.series)[b.index + pos - 1] = v; }

// Keeps the alert depth raised while a message box runs, even when the
// toolkit raises an error.
struct AlertDepth {
    AlertDepth() { alert_depth++; }
    ~AlertDepth() { alert_depth--; }
};

void native_alert(Value* result, Value* args, int) {
    *result = make_none();
    std::string message = face_text(args[0]);
    const ViewToolkit& tk = toolkit();
    AlertDepth depth;
    tk.alert(message.c_str());
}

FileRequest request_from_parms(const Value& parms) {
    FileRequest r;
    r.title = cut(face_text(block_at(parms, 1)), TITLE_MAX);
    r.directory = cut(face_text(block_at(parms, 3)), PATH_MAX_CHARS);
    Value files = block_at(parms, 4);
    if (values_after_index(files) > 0) r.file = cut(face_text(block_at(files, 1)), FILE_NAME_MAX);
    Value names = block_at(parms, 5), patterns = block_at(parms, 6);
    int64_t n = std::min(values_after_index(names), values_after_index(patterns));
    std::size_t written = 0;
    for (int64_t i = 1; i <= n && written <= FILTER_TEXT_LIMIT; i++) {
        std::string name = cut(face_text(block_at(names, i)), FILTER_NAME_MAX);
        std::string pattern = cut(face_text(block_at(patterns, i)), FILTER_PATTERN_MAX);
        // "name (pattern)", NUL, pattern, NUL: what the old buffer held.
        // The chooser shows the pattern beside the name itself.
        written += name.size() + pattern.size() + 3 + 1 + pattern.size() + 1;
        r.filters.emplace_back(name, pattern);
    }
    if (r.filters.empty()) r.filters.emplace_back("All Files", "*.*");
    r.multiple = !is_truthy(block_at(parms, 7));
    r.save = is_truthy(block_at(parms, 8));
    return r;
}

std::string directory_of(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return "./";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Runs the chooser for a parameter block and writes the choice back into
// it; false when the block is too short or the user cancelled.
bool request_files(const Value& parms) {
    if (values_after_index(parms) < 4) return false;
    FileRequest request = request_from_parms(parms);
    std::vector<std::string> chosen;
    if (!toolkit().choose_files(request, chosen) || chosen.empty()) return false;
    Value files = make_block(static_cast<int>(chosen.size()));
    for (const std::string& path : chosen) series_append_cell(files.series, make_file(path.c_str()));
    set_block_at(parms, 3, make_file(cut(directory_of(chosen.front()), PATH_MAX_CHARS).c_str()));
    set_block_at(parms, 4, files);
    return true;
}

void native_local_request_file(Value* result, Value* args, int) { *result = make_logic(request_files(args[0])); }

// Argument slots: /title title-line /file name /filter filt /keep /only
// /path /save.
enum { TITLE_F, TITLE, FILE_F, NAME, FILTER_F, FILT, KEEP_F, ONLY_F, PATH_F, SAVE_F, REQUEST_FILE_SLOTS };

void native_request_file(Value* result, Value* args, int count) {
    *result = make_none();
    Value none = make_none();
    auto arg = [&](int slot) -> const Value& { return slot < count ? args[slot] : none; };
    bool only = is_truthy(arg(ONLY_F));

    Value title = is_truthy(arg(TITLE_F)) && arg(TITLE).type == T_STRING ? arg(TITLE) : make_string("Select a File:");
    Value files = make_block();
    if (is_truthy(arg(FILE_F))) {
        if (arg(NAME).type == T_FILE) series_append_cell(files.series, arg(NAME));
        else if (arg(NAME).type == T_BLOCK) files = arg(NAME);
    }
    Value names = make_block();
    series_append_cell(names.series, make_string("All Files"));
    Value pattern = make_string("*.*");
    if (is_truthy(arg(FILTER_F))) {
        const Value& filt = arg(FILT);
        if (filt.type == T_STRING) pattern = filt;
        else if (values_after_index(filt) > 0) pattern = block_at(filt, 1);
    }
    Value patterns = make_block();
    series_append_cell(patterns.series, pattern);

    Value parms = make_block(8);
    for (const Value& v : {title, make_string("Select"), make_file("."), files, names, patterns,
                           only ? make_logic(true) : make_none(),
                           is_truthy(arg(SAVE_F)) ? make_logic(true) : make_none()})
        series_append_cell(parms.series, v);
    if (!request_files(parms)) return;
    Value chosen = block_at(parms, 4);
    *result = only ? block_at(chosen, 1) : chosen;
}

const NativeBinding DIALOG_NATIVES[] = {
    {"alert", native_alert},
    {"local-request-file", native_local_request_file},
    {"request-file", native_request_file},
};

}  // namespace

void register_dialog_natives() { register_natives(DIALOG_NATIVES); }

}  // namespace vanto::view
