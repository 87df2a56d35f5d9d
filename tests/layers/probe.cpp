// Compiled in one layer's include setting, with the header that the test names.
#include PROBED_HEADER
