/* What the answering library needs from a library beside it. */
#ifdef _WIN32
#define EXPORTED __declspec(dllexport)
#else
#define EXPORTED __attribute__((visibility("default")))
#endif

EXPORTED int CorvanaTestBase(void) { return 40; }
