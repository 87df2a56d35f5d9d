#include "api/corvana_app.h"

namespace corvana {

bool CCorvanaApp::InitInstance() { return true; }

CCorvanaApp& TheApp() {
  static CCorvanaApp app;
  return app;
}

}  // namespace corvana
