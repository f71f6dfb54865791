// A small module the stack walker's tests load and unload. It is built twice under two names
// of one length (SYMBOL_MODULE_NAME), so that both builds have the same size and layout: one
// unloaded, the other often lands at its address, with its own names at the same places.
// Its table gives more distinct addresses, each named, than the walker keeps names.

#define SYMBOL_MODULE_JOIN2(a, b) a##b
#define SYMBOL_MODULE_JOIN(a, b) SYMBOL_MODULE_JOIN2(a, b)

extern "C" __attribute__((visibility("default"), noinline)) int SYMBOL_MODULE_NAME(int x) { return x * 3 + 1; }

extern "C" __attribute__((visibility("default"))) const unsigned char SYMBOL_MODULE_JOIN(SYMBOL_MODULE_NAME,
                                                                                         _table)[80 * 1024] = {1};
