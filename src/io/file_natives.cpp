// File, directory and environment natives.
//
// Every name goes through local_path(), so relative names resolve against
// the script's directory.  Operating-system failures give none or are
// ignored, as a script expects of these natives; the errors raised are
// "cannot-open" for a directory named like a file and "invalid-arg" for an
// environment name or value the system cannot hold.
//
// On this platform the language's path form and the system's are the same
// "/"-separated text: to-local-file and to-vanto-file change only the
// datatype, and no drive letters are read or written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/error.h"
#include "core/function.h"
#include "core/native.h"
#include "core/native_registry.h"
#include "core/series.h"
#include "io/file_access.h"
#include "io/local_path.h"
#include "io/native_library.h"
#include "io/url_access.h"
#include "text/mold.h"

namespace vanto {

namespace {

// Refinements are looked up by name in the record the native was called
// through, so a library declaration with more refinements lays out the
// same natives differently and still works.
int used_slot(const Value* args, int count, const char* name) {
    int slot = g_current_native ? refinement_slot(g_current_native, name) : -1;
    return slot >= 0 && slot < count && is_truthy(args[slot]) ? slot : -1;
}

bool used(const Value* args, int count, const char* name) { return used_slot(args, count, name) >= 0; }

// The size of /part when it is an integer (a negative one counts as 0);
// -1 when /part is absent or not an integer.
int64_t part_limit(const Value* args, int count) {
    int slot = used_slot(args, count, "part");
    if (slot < 0 || slot + 1 >= count || args[slot + 1].type != T_INTEGER) return -1;
    return args[slot + 1].integer < 0 ? 0 : args[slot + 1].integer;
}

Value file_value(std::string_view text) { return make_text(T_FILE, text.data(), text.size()); }

bool is_file_or_string(const Value& v) { return v.type == T_FILE || v.type == T_STRING; }

// ---- read and write ---------------------------------------------------------

void native_read(Value* result, Value* args, int count) {
    const Value& source = args[0];
    *result = make_none();
    if (source.type == T_URL) {
        *result = read_url(source, used(args, count, "binary"), used(args, count, "lines"));
        return;
    }
    std::string path = local_path(source);
    if (list_if_directory(path, result)) return;
    bool binary = used(args, count, "binary");
    Series* s = read_file(path, part_limit(args, count), binary ? SER_BYTES : SER_TEXT);
    if (!s) return;
    if (binary)
        *result = make_series_value(T_BINARY, s);
    else if (used(args, count, "lines"))
        *result = split_lines(s);
    else
        *result = make_series_value(T_STRING, s);
}

// The bytes write puts in a file.  New text is made in *keep, which must
// outlive the view.
std::string_view written_bytes(const Value& v, bool lines, int64_t part, Value* keep) {
    if (lines) {
        *keep = make_string("", 0);
        Series* out = keep->series;
        if (v.type == T_BLOCK) {
            for (int32_t i = v.index < 0 ? 0 : v.index; i < v.series->tail; i++) {
                mold_into(out, series_cells(v.series)[i], false);
                series_append_byte(out, '\n');
            }
        } else {
            mold_into(out, v, false);
            series_append_byte(out, '\n');
        }
        return value_text(*keep);
    }
    std::string_view bytes;
    if (v.type == T_STRING) {
        bytes = value_text(v);
    } else if (v.type == T_BINARY) {
        // A binary is written whole, whatever its position.
        bytes = {series_chars(v.series), static_cast<std::size_t>(v.series->tail)};
    } else {
        *keep = mold_value(v);
        return value_text(*keep);
    }
    if (part >= 0 && static_cast<uint64_t>(part) < bytes.size()) bytes = bytes.substr(0, static_cast<std::size_t>(part));
    return bytes;
}

void native_write(Value* result, Value* args, int count) {
    const Value& destination = args[0];
    *result = make_none();
    Value keep = make_none();
    if (destination.type == T_URL) {
        *result = write_url(destination, written_bytes(args[1], false, -1, &keep), used(args, count, "append"));
        return;
    }
    std::string path = local_path(destination);
    if (path.empty()) return;
    std::string_view bytes =
        written_bytes(args[1], used(args, count, "lines"), part_limit(args, count), &keep);
    std::FILE* f = std::fopen(path.c_str(), used(args, count, "append") ? "ab" : "wb");
    if (!f) return;
    bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // A full disk shows up at the write or at the close; either way the
    // file is not what was asked for, so the caller hears of it.
    if (std::fclose(f) != 0) written = false;
    if (written) *result = destination;
}

// ---- file status ------------------------------------------------------------

bool status(const Value& v, struct stat* st) {
    std::string path = local_path(v);
    return !path.empty() && stat(path.c_str(), st) == 0;
}

void native_exists_p(Value* result, Value* args, int) {
    struct stat st;
    *result = make_logic(status(args[0], &st));
}

void native_size_p(Value* result, Value* args, int) {
    struct stat st;
    *result = status(args[0], &st) ? make_integer(static_cast<int64_t>(st.st_size)) : make_none();
}

void native_dir_p(Value* result, Value* args, int) {
    if (args[0].type == T_URL) {
        *result = make_logic(url_is_directory(args[0]));
        return;
    }
    struct stat st;
    *result = make_logic(status(args[0], &st) && S_ISDIR(st.st_mode));
}

// ---- changing the file system -----------------------------------------------

void native_make_dir(Value* result, Value* args, int count) {
    *result = args[0];
    std::string path = local_path(args[0]);
    if (path.empty()) return;
    // /deep makes each missing parent first; existing ones fail harmlessly.
    if (count > 1 && is_truthy(args[1]) && is_file_or_string(args[0])) {
        for (std::size_t i = 1; i < path.size(); i++)
            if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0777);
    }
    mkdir(path.c_str(), 0777);
}

// Moves a file without replacing one already at the new name: a rename that
// could silently destroy another file is refused instead.
void move_no_replace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno != EINVAL && errno != ENOSYS) return;
    // The file system cannot do it atomically.
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) return;
    std::rename(from.c_str(), to.c_str());
}

void native_rename(Value* result, Value* args, int) {
    *result = args[0];
    if (args[0].type != T_FILE || args[1].type != T_FILE) return;
    std::string from = local_path(args[0]);
    std::string to = local_path(args[1]);
    if (!from.empty() && !to.empty()) move_no_replace(from, to);
}

void native_delete(Value* result, Value* args, int) {
    *result = args[0];
    if (args[0].type != T_FILE) return;
    // unlink, unlike remove, leaves directories alone.
    std::string path = local_path(args[0]);
    if (!path.empty()) unlink(path.c_str());
}

// ---- path texts -------------------------------------------------------------

void native_clean_path(Value* result, Value* args, int) {
    *result = args[0];
    if (!is_file_or_string(args[0])) return;
    std::string clean;
    if (absolute_path(value_text(args[0]), &clean)) *result = file_value(clean);
}

void native_split_path(Value* result, Value* args, int) {
    *result = make_block(2);
    if (!is_file_or_string(args[0])) return;
    std::string_view text = value_text(args[0]);
    std::size_t slash = text.rfind('/');
    Value dir, file;
    if (slash == std::string_view::npos) {
        dir = file_value("./");
        file = file_value(text);
    } else {
        dir = file_value(text.substr(0, slash + 1 < LOCAL_PATH_LIMIT ? slash + 1 : LOCAL_PATH_LIMIT));
        file = file_value(text.substr(slash + 1));
    }
    series_append_cell(result->series, dir);
    series_append_cell(result->series, file);
}

void native_dirize(Value* result, Value* args, int) {
    const Value& v = args[0];
    *result = v;
    if (!is_file_or_string(v) && v.type != T_URL) return;
    constexpr std::size_t LIMIT = 4090;
    std::string text(value_text(v).substr(0, LIMIT));
    if (text.empty() || text.back() != '/') text += '/';
    *result = make_text(static_cast<Type>(v.type), text.data(), text.size());
}

void native_suffix_p(Value* result, Value* args, int) {
    const Value& v = args[0];
    *result = make_none();
    if (!is_file_or_string(v) && v.type != T_URL) return;
    std::string_view text = value_text(v);
    for (std::size_t i = text.size(); i-- > 0;) {
        if (text[i] == '/') return;
        if (text[i] == '.') {
            *result = file_value(text.substr(i));
            return;
        }
    }
}

// The system's path form is the file! form here, so only the datatype changes.
void convert_path(Value* result, const Value& v, Type to) {
    *result = v;
    if (!is_file_or_string(v)) return;
    std::string_view text = value_text(v);
    *result = make_text(to, text.data(), text.size());
}

void native_to_local_file(Value* result, Value* args, int) { convert_path(result, args[0], T_STRING); }
void native_to_vanto_file(Value* result, Value* args, int) { convert_path(result, args[0], T_FILE); }

// ---- environment ------------------------------------------------------------

// The formed text of v whole: a 0 byte inside stays, where the C text would
// end at it and name another variable.
std::string formed_text(const Value& v) { return std::string(value_text(form_value(v))); }

// What the environment can hold as a name: not empty, no "=" (it separates
// name and value) and no 0 byte (it ends the entry).
bool env_name_ok(const std::string& name) {
    return !name.empty() && name.find('=') == std::string::npos && name.find('\0') == std::string::npos;
}

// A name no variable can have is not set.
void native_get_env(Value* result, Value* args, int) {
    std::string name = formed_text(args[0]);
    const char* value = env_name_ok(name) ? std::getenv(name.c_str()) : nullptr;
    *result = value ? make_string(value) : make_none();
}

// A name or value the environment cannot hold is refused rather than cut
// at a 0 byte, which would set another variable or a shorter value.
void native_set_env(Value* result, Value* args, int) {
    std::string name = formed_text(args[0]);
    std::string value = formed_text(args[1]);
    if (!env_name_ok(name)) raise_error("invalid-arg", "set-env", "name");
    if (value.find('\0') != std::string::npos) raise_error("invalid-arg", "set-env", "value");
    setenv(name.c_str(), value.c_str(), 1);
    *result = make_none();
}

void native_list_env(Value* result, Value*, int) { *result = make_block(1); }

// ---- fixed answers ----------------------------------------------------------

void native_false(Value* result, Value*, int) { *result = make_logic(false); }

// Only a library holds anything to free.
void native_free(Value* result, Value* args, int) {
    if (args[0].type == T_LIBRARY) free_native_library(args[0]);
    *result = make_none();
}

const NativeBinding FILE_NATIVES[] = {
    {"read", native_read},
    {"write", native_write},
    {"exists?", native_exists_p},
    {"size?", native_size_p},
    {"dir?", native_dir_p},
    {"make-dir", native_make_dir},
    {"rename", native_rename},
    {"delete", native_delete},
    {"clean-path", native_clean_path},
    {"split-path", native_split_path},
    {"dirize", native_dirize},
    {"suffix?", native_suffix_p},
    {"to-local-file", native_to_local_file},
    {"to-vanto-file", native_to_vanto_file},
    {"get-env", native_get_env},
    {"set-env", native_set_env},
    {"list-env", native_list_env},
    {"connected?", native_false},
    {"input?", native_false},
    {"free", native_free},
};

}  // namespace

void register_file_natives() { register_natives(FILE_NATIVES); }

}  // namespace vanto
