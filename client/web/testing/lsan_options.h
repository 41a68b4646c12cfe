// For test binaries that load Web/Webkit.so with dlopen, as the client does.
//
// WebKit's libraries then arrive after start-up, with thread-local storage of
// their own. In the sanitizer build (clang 14, glibc 2.36) LeakSanitizer's
// end-of-process scan crashes while it walks the threads' dynamic TLS vectors
// ("Tracer caught signal 11"), after every test has passed. Scanning TLS as a
// root is turned off for these binaries (the environment's LSAN_OPTIONS still
// apply on top); the dynamic loader's own TLS bookkeeping is suppressed in
// scripts/lsan.supp. Leak checking itself stays on.
#pragma once

extern "C" const char* __lsan_default_options() {
  return "use_tls=0";
}
