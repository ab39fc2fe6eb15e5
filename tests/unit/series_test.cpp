#include <gtest/gtest.h>
#include "core/series.h"
using namespace vanto;
TEST(Series, GrowsByDoubling) {
    Series* s = series_make(SER_CELLS, 1);
    for (int i = 0; i < 5; i++) series_append_cell(s, make_integer(i));
    EXPECT_EQ(s->capacity, 8);
}
