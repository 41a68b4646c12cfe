// The web-view windows with the real web engine against the demo store.
#include <gtest/gtest.h>
