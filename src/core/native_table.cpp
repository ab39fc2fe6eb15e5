// The rows of the native table.
//
// A native is identified by its row: records store the row index, and a name
// that occurs twice (bitset?) resolves to its first row.  The order of the
// rows is therefore fixed.
//
// Each spec text is parsed like a function spec and lays out the argument
// slots the handler receives: plain arguments first, then for every
// refinement its flag slot followed by its own arguments.  Handlers read their
// arguments by slot, so the order of the words here is part of each handler's
// contract.  Natives that the boot library declares again with `native [...]`
// or `action [...]` run with that declaration's spec, which must keep the
// same order; the rows that start-up registers again after the library
// (round, forall, forskip, with, apply, the file natives, alert, unview,
// request-file) run with the spec written here.
//
// Quoted arguments are written 'word, raw ones :word.
#include <iterator>

#include "core/native.h"

namespace vanto {

const NativeRow NATIVE_ROWS[] = {
    // Output
    {"print", "value"},
    {"prin", "value"},
    {"probe", "value"},

    // Arithmetic and math
    {"add", "value1 value2"},
    {"subtract", "value1 value2"},
    {"multiply", "value1 value2"},
    {"divide", "value1 value2"},
    {"remainder", "value1 value2"},
    {"power", "number exponent"},
    {"negate", "value"},
    {"absolute", "value"},
    {"minimum", "value1 value2"},
    {"maximum", "value1 value2"},
    {"round", "n /even /down /half-down /floor /ceiling /half-ceiling /to scale"},
    {"square-root", "value"},
    {"exp", "power"},
    {"log-e", "value"},
    {"log-10", "value"},
    {"log-2", "value"},
    {"sine", "angle"},
    {"cosine", "angle"},
    {"tangent", "angle"},
    {"random", "value /seed /secure /only"},
    {"random/seed", "value"},

    // Number tests
    {"even?", "value"},
    {"odd?", "value"},
    {"zero?", "value"},
    {"positive?", "value"},
    {"negative?", "value"},

    // Comparison
    {"equal?", "value1 value2"},
    {"not-equal?", "value1 value2"},
    {"lesser?", "value1 value2"},
    {"greater?", "value1 value2"},
    {"lesser-or-equal?", "value1 value2"},
    {"greater-or-equal?", "value1 value2"},
    {"same?", "value1 value2"},
    {"strict-equal?", "value1 value2"},
    {"strict-not-equal?", "value1 value2"},

    // Logic
    {"not", "value"},
    {"and~", "value1 value2"},
    {"or~", "value1 value2"},
    {"xor~", "value1 value2"},

    // Series access and navigation
    {"first", "value"},
    {"second", "value"},
    {"third", "value"},
    {"fourth", "value"},
    {"fifth", "value"},
    {"last", "value"},
    {"length?", "value"},
    {"pick", "value index"},
    {"poke", "value index new-value"},
    {"head", "series"},
    {"tail", "series"},
    {"next", "series"},
    {"back", "series"},
    {"skip", "series offset"},
    {"at", "series index"},
    {"index?", "series /xy"},
    {"head?", "series"},
    {"tail?", "series"},

    // Series modification, searching and text building
    {"append", "series value"},
    {"insert", "series value /part range /only /dup count"},
    {"remove", "series /part range"},
    {"clear", "series"},
    {"copy", "value /part range /deep"},
    {"reverse", "value /part range"},
    {"find", "series value /part range /only /case /any /with wild /skip size /match /tail /last /reverse"},
    {"select", "series value /part range /only /case /any /with wild /skip size"},
    {"sort", "series /case /skip size /compare comparator /part length /all /reverse"},
    {"unique", "set /case /skip size"},
    {"uppercase", "string /part range"},
    {"lowercase", "string /part range"},
    {"empty?", "series"},
    {"trim", "series /head /tail /auto /lines /all /with str"},
    {"split", "series delimiter"},
    {"join", "block"},
    {"replace", "series search replace"},

    // Binary encodings
    {"enbase", "value /base base-value"},
    {"debase", "value /base base-value"},

    // Conversions
    {"to-integer", "value"},
    {"to-decimal", "value"},
    {"to-string", "value"},
    {"to-block", "value"},
    {"to-binary", "value"},
    {"to-char", "value"},
    {"to-logic", "value"},
    {"to-word", "value"},
    {"to-lit-word", "value"},
    {"to-set-word", "value"},
    {"to-get-word", "value"},
    {"to-refinement", "value"},
    {"to-file", "value"},
    {"to-tuple", "value"},
    {"to-pair", "value"},
    {"to-hex", "value"},

    // Text metrics, drawing and file requesters
    {"size-text", "face"},
    {"draw", "image commands"},
    {"local-request-file", "parms"},
    {"request-file", "/title title-line /file name /filter filt /keep /only /path /save"},

    // More conversions
    {"to-hash", "value"},
    {"to-list", "value"},
    {"to-map", "value"},
    {"to-typeset", "value"},
    {"to-path", "value"},
    {"to-set-path", "value"},
    {"to-get-path", "value"},
    {"to-lit-path", "value"},
    {"to-datatype", "value"},
    {"to-date", "value"},
    {"to-time", "value"},
    {"to-money", "value"},
    {"to-email", "value"},
    {"to-url", "value"},
    {"to-tag", "value"},
    {"to-issue", "value"},
    {"to-object", "value"},
    {"to-paren", "value"},
    {"to-bitset", "value"},

    // Type tests
    {"type?", "value"},
    {"integer?", "value"},
    {"decimal?", "value"},
    {"number?", "value"},
    {"string?", "value"},
    {"block?", "value"},
    {"word?", "value"},
    {"object?", "value"},
    {"function?", "value"},
    {"none?", "value"},
    {"logic?", "value"},
    {"char?", "value"},
    {"pair?", "value"},
    {"tuple?", "value"},
    {"binary?", "value"},
    {"file?", "value"},
    {"error?", "value"},
    {"datatype?", "value"},
    {"native?", "value"},
    {"op?", "value"},
    {"any-string?", "value"},
    {"any-block?", "value"},
    {"any-function?", "value"},
    {"series?", "value"},
    {"image?", "value"},
    {"set-word?", "value"},
    {"get-word?", "value"},
    {"lit-word?", "value"},
    {"refinement?", "value"},
    {"url?", "value"},
    {"email?", "value"},
    {"path?", "value"},
    {"set-path?", "value"},
    {"get-path?", "value"},
    {"lit-path?", "value"},
    {"issue?", "value"},
    {"tag?", "value"},
    {"time?", "value"},
    {"date?", "value"},
    {"money?", "value"},
    {"vector?", "value"},
    {"bitset?", "value"},
    {"unset?", "value"},
    {"hash?", "value"},
    {"list?", "value"},
    {"symbol?", "value"},
    {"any-word?", "value"},
    {"any-path?", "value"},
    {"event?", "value"},
    {"port?", "value"},
    {"value?", "'word"},

    // Control flow
    {"any", "block"},
    {"all", "block"},
    {"do", "value"},
    {"if", "condition then-block /else else-block"},
    {"either", "condition true-block false-block"},
    {"unless", "condition block"},
    {"while", "cond-block body-block"},
    {"until", "block"},
    {"loop", "count block"},
    {"repeat", "'word value body"},
    {"foreach", "'word data body"},
    {"forall", "'word body"},
    {"forskip", "'word skip-num body"},
    {"for", "'word start end bump body"},
    {"forever", "block"},
    {"reduce", "value /only words"},
    {"compose", "value /deep /only"},

    // Errors and the console
    {"attempt", "block"},
    {"try", "block"},
    {"disarm", "error"},
    {"comment", "block"},
    {"quit", "value"},
    {"halt", ""},

    // Function makers
    {"func", "spec body"},
    {"native", "spec"},
    {"action", "spec"},
    {"op", "spec"},
    {"routine", "spec"},
    {"does", "body"},

    // Construction and words
    {"make", "type spec"},
    {"get", "word /any"},
    {"set", "word value /any /pad"},
    {"in", "object word"},
    {"bind", "words known-word /copy"},

    // Loading, molding and saving
    {"load", "value /header /all /type kind /trap /library"},
    {"mold", "value /only"},
    {"form", "value"},
    {"save", "where value /header header-data /bmp /png /all"},

    // Files and directories
    {"read", "source /binary /lines /part size"},
    {"write", "destination value /append /lines /part size"},
    {"exists?", "file"},
    {"size?", "file"},
    {"dir?", "target"},
    {"make-dir", "path /deep"},
    {"clean-path", "target"},
    {"split-path", "target"},
    {"dirize", "path"},
    {"suffix?", "path"},
    {"apply", "func block /only"},
    {"rename", "old new"},
    {"delete", "file"},

    // Time, text building, throws and the collector
    {"now", "/year /month /day /time /zone /date /weekday /yearday /precise"},
    {"reform", "block"},
    {"rejoin", "block"},
    {"throw", "value"},
    {"error", "value"},
    {"stats", ""},
    {"recycle", ""},
    {"wait", "value"},

    // Windows and faces
    {"view", "spec /no-wait"},
    {"unview", "/all /only face"},
    {"do-events", ""},
    {"get-face", "face"},
    {"set-face", "face value"},
    {"alert", "message"},
    {"help", "'word"},
    {"layout", "spec"},
    {"stylize", "spec"},

    // Further ordinals and series natives
    {"sixth", "value"},
    {"seventh", "value"},
    {"eighth", "value"},
    {"ninth", "value"},
    {"tenth", "value"},
    {"complement", "value"},
    {"change", "series value /part range /only /dup count"},
    {"as-string", "string"},
    {"as-binary", "string"},
    {"unbind", "words /deep"},
    {"bound?", "words"},
    {"dehex", "value"},
    {"union", "set1 set2 /case /skip size"},
    {"intersect", "set1 set2 /case /skip size"},
    {"difference", "set1 set2 /case /skip size"},
    {"exclude", "set1 set2 /case /skip size"},
    {"minimum-of", "series"},
    {"maximum-of", "series"},
    {"new-line", "position value /all /skip size"},
    {"new-line?", "position"},
    {"shift", "value bits /left /logical"},
    {"arccosine", "number"},
    {"arcsine", "number"},
    {"arctangent", "number"},
    {"entab", "string /size number"},
    {"detab", "string /size number"},

    // Host environment
    {"to-local-file", "path"},
    {"to-vanto-file", "path"},
    {"script?", "value"},
    {"input?", ""},
    {"connected?", ""},
    {"get-env", "name"},
    {"set-env", "name value"},
    {"list-env", ""},
    {"checksum", "data /tcp /secure /hash size /method word /key key-value"},

    // Non-local exits and more control flow
    {"break", "/return value"},
    {"return", "value"},
    {"exit", ""},
    {"catch", "block"},
    {"case", "block /all"},
    {"switch", "value cases /default case /all"},
    {"else", ""},
    {"remove-each", "'word data body"},
    {"use", "words body"},
    {"unset", "word"},
    {"charset", "chars"},
    {"bitset?", "value"},
    {"parse", "input rules /all /case"},
    {"infix", "op 'function"},
    {"to", "type spec"},
    {"construct", "spec"},
    {"with", "prototype spec"},
    {"compress", "data"},
    {"decompress", "data"},
    {"path", "value selector"},
    {"alias", "word name"},

    // Security stand-ins, ports, processes and host services
    {"secure", "'level"},
    {"protect", "value"},
    {"unprotect", "value"},
    {"free", "value"},
    {"trace", "mode"},
    {"open", "spec /binary /string /direct /seek /new /read /write /no-wait /lines /with /allow /mode /custom /skip"},
    {"close", "port"},
    {"read-io", "port buffer length"},
    {"write-io", "port buffer length"},
    {"update", "port"},
    {"query", "target"},
    {"access-os", "field"},
    {"browse", "value"},
    {"launch", "value /reboot /uninstall /link url /quit /secure-cmd /as-is /install"},
    {"run", "file /as suffix"},
    {"set-browser-path", "path"},
    {"do-browser", "code"},
    {"get-modes", "target modes"},
    {"set-modes", "target modes"},
    {"create-link", "source dest"},
    {"encloak", "data key /with"},
    {"decloak", "data key /with"},

    // Collecting
    {"collect", "body /into output /only"},
    {"keep", "value /only"},

    // View system, text metrics and colour
    {"init-view-system", ""},
    {"show", "face"},
    {"hide", "face /show"},
    {"textinfo", "face line-info line"},
    {"caret-to-offset", "face offset"},
    {"offset-to-caret", "face offset"},
    {"rgb-to-hsv", "rgb"},
    {"hsv-to-rgb", "hsv"},

    // Reflection
    {"words-of", "value"},
    {"values-of", "value"},
    {"body-of", "value"},
    {"spec-of", "value"},
};

const int NATIVE_ROW_COUNT = static_cast<int>(std::size(NATIVE_ROWS));

// Row indexes are stored in records and compared across the code base; a row
// added or lost by accident would shift every native after it.
static_assert(std::size(NATIVE_ROWS) == 329, "the native table has 329 rows");

}  // namespace vanto
