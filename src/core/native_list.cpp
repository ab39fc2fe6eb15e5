// The order every start-up registers the subsystems' natives in.  Apart
// from the native table so that a program that only looks rows up does not
// link every subsystem's handlers.
#include "core/native_registry.h"

namespace vanto {

void register_all_natives() {
    register_function_natives();
    register_exit_natives();
    register_console_natives();
    register_output_natives();
    register_script_natives();
    register_typecheck_natives();
    register_compare_natives();
    register_arith_natives();
    register_math_natives();
    register_bitset_natives();
    register_convert_natives();
    register_date_natives();
    register_navigate_natives();
    register_modify_natives();
    register_search_natives();
    register_codec_natives();
    register_control_natives();
    register_binding_natives();
    register_parse_natives();
    register_file_natives();
    register_process_natives();
    register_colour_natives();
    register_draw_natives();
    register_port_natives();
    register_view_event_natives();
    register_view_window_natives();
}

}  // namespace vanto
