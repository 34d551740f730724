#include "drawing/view_rows.hpp"
