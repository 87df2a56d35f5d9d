/* A library that can be loaded only where the one it needs is found as well. */
#ifdef _WIN32
#define EXPORTED __declspec(dllexport)
#define IMPORTED __declspec(dllimport)
#else
#define EXPORTED __attribute__((visibility("default")))
#define IMPORTED
#endif

IMPORTED int CorvanaTestBase(void);

EXPORTED int CorvanaTestAnswer(void) { return CorvanaTestBase() + 2; }
