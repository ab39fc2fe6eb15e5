#include "text/mold.h"
#include "core/series.h"
namespace vanto {
void mold_into(Series* out, const Value& v, bool mold) { series_append_text(out, "?"); }
Value mold_value(const Value& v) { Value s = make_string(""); mold_into(s.series, v, true); return s; }
Value form_value(const Value& v) { Value s = make_string(""); mold_into(s.series, v, false); return s; }
const char* form_to_text(const Value& v) { return series_chars(form_value(v).series); }
}
