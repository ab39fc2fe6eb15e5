// Ports: open, close, and insert into a port (`wait` on a port is the
// event loops' wait, which keeps windows responsive meanwhile).
//
// A port is an ordinary object with a `__port` field holding true.  Two
// kinds do something: a sound port plays sound objects in the background,
// and an SMTP port keeps one mail connection open across inserts.  Any
// other spec gives a plain object that is not a port.
//
// The SMTP connection is a socket descriptor kept in the port's `__sock`
// field, where a script can see and change it.  So the descriptors the mail
// client opened are also remembered here, and a `__sock` that is not one of
// them counts as no connection: a script that writes 1 into the field gets
// a fresh connection, not mail written to its standard output.
#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "core/function.h"
#include "core/native.h"
#include "core/native_registry.h"
#include "core/series.h"
#include "core/symbol.h"
#include "io/local_path.h"
#include "io/mail_clients.h"
#include "io/sound.h"

namespace vanto {

namespace {

Value* field(const Value& obj, const char* name) {
    return obj.type == T_OBJECT ? context_find(obj.context, intern(name)) : nullptr;
}

bool field_true(const Value& obj, const char* name) {
    const Value* v = field(obj, name);
    return v && v->type == T_LOGIC && v->logic;
}

void set_field(const Value& obj, const char* name, const Value& v) { context_set(obj.context, intern(name), v); }

bool is_port_object(const Value& v) { return field_true(v, "__port"); }
bool is_smtp_port(const Value& v) { return field_true(v, "__smtp"); }

Value new_object(std::initializer_list<std::pair<const char*, Value>> fields) {
    Context* ctx = context_new(g_current, static_cast<int>(fields.size()));
    for (const auto& [name, v] : fields) context_append(ctx, intern(name), v);
    return make_object(ctx);
}

// ---- open -------------------------------------------------------------------

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); i++)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

bool word_is(const Value& v, const char* name) { return is_any_word(v.type) && same_word(v.word.sym, intern(name)); }

// The value after `name:` in a spec block, or null.
const Value* spec_entry(const Value& spec, const char* name) {
    const Series* s = spec.series;
    for (int32_t i = std::max(spec.index, 0); i + 1 < s->tail; i++) {
        const Value& v = series_cells(s)[i];
        if (v.type == T_SET_WORD && same_word(v.word.sym, intern(name))) return &series_cells(s)[i + 1];
    }
    return nullptr;
}

// A system setting reached by walking words from the global `system`
// object; null when a step is missing or not an object.
const Value* system_setting(std::initializer_list<const char*> path) {
    Value* at = context_find(g_global, intern("system"));
    for (const char* step : path) {
        if (!at || at->type != T_OBJECT) return nullptr;
        at = context_find(at->context, intern(step));
    }
    return at;
}

// The text a host, user or password entry stands for; empty for values
// that name none.  A tuple is taken as the dotted address it looks like.
std::string entry_text(const Value* v) {
    if (!v) return {};
    if (is_any_string(v->type)) return std::string(value_text(*v));
    if (v->type == T_WORD || v->type == T_LIT_WORD) return symbol_text(v->word.sym);
    if (v->type == T_TUPLE) {
        std::string out;
        for (int i = 0; i < v->tuple_len; i++) {
            if (i) out += '.';
            out += std::to_string(v->tuple[i]);
        }
        return out;
    }
    return {};
}

Value text_or_none(const std::string& text) { return text.empty() ? make_none() : make_string(text.data(), text.size()); }

Value open_smtp_port(const Value& spec, const Value& scheme) {
    const Value* host_entry = spec_entry(spec, "host");
    std::string host = entry_text(host_entry);
    if (!host_entry || (host.empty() && !is_any_string(host_entry->type))) {
        host = entry_text(system_setting({"schemes", "default", "host"}));
        if (host.empty()) host = entry_text(system_setting({"network", "smtp"}));
    }
    int64_t port = 25;
    const Value* port_entry = spec_entry(spec, "port-id");
    const Value* port_setting = system_setting({"schemes", "esmtp", "port-id"});
    if (port_entry && port_entry->type == T_INTEGER) port = port_entry->integer;
    else if (port_setting && port_setting->type == T_INTEGER) port = port_setting->integer;
    const Value* user_entry = spec_entry(spec, "user");
    const Value* pass_entry = spec_entry(spec, "pass");
    std::string user = entry_text(user_entry ? user_entry : system_setting({"schemes", "esmtp", "user"}));
    std::string pass = entry_text(pass_entry ? pass_entry : system_setting({"schemes", "esmtp", "pass"}));
    Value scheme_word = make_word_sym(T_WORD, scheme.word.sym);
    return new_object({{"scheme", scheme_word},
                       {"host", text_or_none(host)},
                       {"port-id", make_integer(port)},
                       {"user", text_or_none(user)},
                       {"pass", text_or_none(pass)},
                       {"data", make_none()},
                       {"state", make_none()},
                       {"__port", make_logic(true)},
                       {"__smtp", make_logic(true)},
                       {"__sock", make_integer(-1)}});
}

void native_open(Value* result, Value* args, int) {
    const Value& spec = args[0];
    if (spec.type == T_URL && starts_with_nocase(value_text(spec), "sound://")) {
        *result = new_object({{"scheme", make_word(T_WORD, "sound")},
                              {"host", make_none()},
                              {"port-id", make_none()},
                              {"user", make_none()},
                              {"pass", make_none()},
                              {"target", make_none()},
                              {"path", make_none()},
                              {"url", spec},
                              {"data", make_none()},
                              {"state", make_none()},
                              {"size", make_none()},
                              {"status", make_none()},
                              {"__port", make_logic(true)},
                              {"locals", make_none()}});
        return;
    }
    if (spec.type == T_BLOCK) {
        const Value* scheme = spec_entry(spec, "scheme");
        if (scheme && (scheme->type == T_WORD || scheme->type == T_LIT_WORD) &&
            (word_is(*scheme, "smtp") || word_is(*scheme, "esmtp"))) {
            *result = open_smtp_port(spec, *scheme);
            return;
        }
    }
    *result = new_object({{"feel", make_none()}, {"spec", make_none()}, {"state", make_none()}, {"data", make_none()}});
}

// ---- SMTP ports -------------------------------------------------------------

// Descriptors opened by smtp_connect and not closed yet.
std::vector<int> g_smtp_sockets;

int port_socket(const Value& port) {
    const Value* v = field(port, "__sock");
    if (!v || v->type != T_INTEGER) return -1;
    bool ours = std::find(g_smtp_sockets.begin(), g_smtp_sockets.end(), v->integer) != g_smtp_sockets.end();
    return ours ? static_cast<int>(v->integer) : -1;
}

void end_connection(const Value& port) {
    int sock = port_socket(port);
    if (sock >= 0) {
        smtp_quit(sock);
        g_smtp_sockets.erase(std::find(g_smtp_sockets.begin(), g_smtp_sockets.end(), sock));
    }
    set_field(port, "__sock", make_integer(-1));
}

std::string field_text(const Value& port, const char* name) { return entry_text(field(port, name)); }

// A sender or message: the text of a string-like value from its position,
// or a word's spelling.
std::string message_part(const Value& v) {
    if (is_any_string(v.type)) return std::string(value_text(v));
    if (is_any_word(v.type)) return symbol_text(v.word.sym);
    return {};
}

std::vector<std::string> recipients_of(const Value& v) {
    std::vector<std::string> out;
    if (v.type == T_BLOCK) {
        const Series* s = v.series;
        for (int32_t i = std::max(v.index, 0); i < s->tail && out.size() < 128; i++) {
            const Value& r = series_cells(s)[i];
            if (r.type == T_STRING || r.type == T_FILE || r.type == T_URL || r.type == T_EMAIL)
                out.emplace_back(value_text(r));
        }
    } else if (v.type == T_EMAIL || v.type == T_STRING) {
        out.emplace_back(value_text(v));
    }
    return out;
}

[[noreturn]] void cannot_open(const Value& port) {
    std::string host = field_text(port, "host");
    raise_error("cannot-open", host.c_str());
}

Value insert_mail(const Value& port, const Value& message) {
    if (message.type != T_BLOCK || message.series->tail - std::max(message.index, 0) < 3)
        raise_error("invalid-arg", "smtp message");
    int sock = port_socket(port);
    if (sock < 0) {
        const Value* port_id = field(port, "port-id");
        int port_number = port_id && port_id->type == T_INTEGER && port_id->integer > 0 &&
                                  port_id->integer <= 65535
                              ? static_cast<int>(port_id->integer)
                              : -1;
        sock = smtp_connect(field_text(port, "host"), port_number, field_text(port, "user"),
                            field_text(port, "pass"));
        if (sock < 0) {
            set_field(port, "__sock", make_integer(-1));
            cannot_open(port);
        }
        g_smtp_sockets.push_back(sock);
        set_field(port, "__sock", make_integer(sock));
    }
    const Value* parts = series_cells(message.series) + std::max(message.index, 0);
    if (!smtp_send(sock, message_part(parts[0]), recipients_of(parts[1]), message_part(parts[2]))) {
        end_connection(port);
        cannot_open(port);
    }
    return message;
}

// ---- sound ports ------------------------------------------------------------

int64_t int_field(const Value& obj, const char* name, int64_t fallback) {
    const Value* v = field(obj, name);
    return v && v->type == T_INTEGER ? v->integer : fallback;
}

Value insert_sound(const Value& port, const Value& v) {
    Value sound = v;
    if (v.type == T_BINARY) {
        std::string_view bytes = value_text(v);
        WavInfo wav;
        if (!parse_wav(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &wav)) return port;
        sound = make_sound_object(wav);
    }
    const Value* type = field(sound, "type");
    const Value* data = field(sound, "data");
    if (!type || !word_is(*type, "sound") || !data || data->type != T_BINARY) return port;
    int64_t channels = int_field(sound, "channels", 1);
    int64_t bits = int_field(sound, "bits", 16);
    int64_t rate = int_field(sound, "rate", 0);
    std::string_view samples = value_text(*data);
    // A frame of under one byte (bits below 8) or a negative field has no
    // duration rather than a division by zero or a negative wait.
    int64_t per_second = channels > 0 && rate > 0 && bits >= 8 ? channels * rate * (bits / 8) : 0;
    int64_t duration = per_second > 0 ? static_cast<int64_t>(samples.size()) * 1000 / per_second : 0;
    set_field(port, "data", *data);
    set_field(port, "state", make_integer(duration));
    if (!samples.empty() && per_second > 0)
        sound_play(rate, static_cast<int>(channels), static_cast<int>(bits),
                   reinterpret_cast<const uint8_t*>(samples.data()), samples.size());
    return port;
}

// ---- insert, close ----------------------------------------------------------

// insert belongs to the series natives; a port is the one target handled
// here, and everything else goes to the handler registered before this one.
NativeHandler g_series_insert = nullptr;

void native_insert_port(Value* result, Value* args, int count) {
    const Value& target = args[0];
    if (target.type == T_OBJECT && (is_smtp_port(target) || is_port_object(target))) {
        *result = is_smtp_port(target) ? insert_mail(target, args[1]) : insert_sound(target, args[1]);
        return;
    }
    if (g_series_insert) g_series_insert(result, args, count);
    else *result = target;
}

void native_close(Value* result, Value* args, int) {
    const Value& port = args[0];
    *result = make_none();
    if (!is_port_object(port) && !is_smtp_port(port)) return;
    if (is_smtp_port(port)) {
        const Value* sock = field(port, "__sock");
        if (sock && sock->type == T_INTEGER && sock->integer >= 0) end_connection(port);
        return;
    }
    sound_stop();
    set_field(port, "state", make_none());
}

const NativeBinding PORT_NATIVES[] = {
    {"open", native_open},
    {"close", native_close},
    {"insert", native_insert_port},
};

}  // namespace

void register_port_natives() {
    g_series_insert = native_handler(native_row_index("insert"));
    register_natives(PORT_NATIVES);
}

}  // namespace vanto
