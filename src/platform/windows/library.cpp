#include "platform/library.h"

#include <mutex>
#include <string_view>

#include "platform/code_page.h"

#include "platform/types.h"

namespace corvana::platform {

std::string Library::FileName(std::string_view name) { return std::string(name).append(".dll"); }

Library Library::Load(const std::string& path) {
  Library library;
  library.handle_.reset(LoadLibraryA(path.c_str()));
  if (!library) library.error_ = static_cast<int>(GetLastError());
  return library;
}

Library Library::LoadFromFolder(const std::string& folder, const std::string& fileName) {
  // The search folder belongs to the whole process. Emptying it afterwards, where null would bring
  // back the default, also keeps the current directory out of the search.
  static std::mutex searchFolderMutex;
  const std::lock_guard guard(searchFolderMutex);
  SetDllDirectoryA(folder.c_str());
  Library library = Load(fileName);
  SetDllDirectoryA("");
  return library;
}

Library::Entry Library::FindEntry(const char* name) const {
  if (!handle_) return nullptr;
  return reinterpret_cast<Entry>(GetProcAddress(static_cast<HMODULE>(handle_.get()), name));
}

void Library::Unloader::operator()(void* handle) const {
  FreeLibrary(static_cast<HMODULE>(handle));
}

std::string ModuleString(unsigned id) {
  HMODULE module = nullptr;
  if (GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&ModuleString), &module) == 0) {
    return {};
  }
  // With a length of 0 the call points at the resource's text itself, which has no NUL.
  const wchar_t* text = nullptr;
  const int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || text == nullptr) return {};
  const std::u16string_view wide(reinterpret_cast<const char16_t*>(text),
                                 static_cast<size_t>(length));
  return FromWide(wide, CodePage::ThreadAnsi).value_or(std::string());
}

}  // namespace corvana::platform
