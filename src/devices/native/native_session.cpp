#include "devices/native/native_session.h"

#include "foundation/text/paths.h"

namespace corvana {
namespace {

platform::Library LoadSessionLibrary() {
  const std::string fileName = platform::Library::FileName("Kelvaro");
  if (const auto folder = GetHostExeFolder()) {
    if (platform::Library library = platform::Library::Load(JoinPath(*folder, fileName))) {
      return library;
    }
  }
  return platform::Library::Load(fileName);
}

}  // namespace

std::shared_ptr<CNativeSession> CNativeSession::Open(const NativeSessionRequest& request) {
  platform::Library library = LoadSessionLibrary();
  NetSessionInitEx init = nullptr;
  if (!library || !library.Find("NETSESSION_InitEx", init)) return nullptr;
  NativeSession* session =
      init(request.host.c_str(), request.port, request.channel,
           request.address.empty() ? nullptr : request.address.c_str(), request.user.c_str(),
           request.password.c_str(), static_cast<uint8_t>(request.mode));
  if (!session) return nullptr;
  return std::make_shared<CNativeSession>(std::move(library), *session);
}

}  // namespace corvana
