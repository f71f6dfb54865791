// Default options of the address sanitizer for the engine's tests (read only by sanitized
// builds). The leak checker's thread tracer can crash at exit on the dynamic TLS that the GL
// driver's loader leaves behind (a bogus range, depending on the process's layout); without
// following __tls_get_addr it never reads that range. The driver's own blocks are suppressed
// anyway, and the engine keeps nothing in dynamic TLS.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
