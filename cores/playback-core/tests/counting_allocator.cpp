// The sync-core tests' replacement of the global allocation functions.
#include "../../sync-core/tests/counting_allocator.cpp"
