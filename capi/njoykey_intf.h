// TNJoyKeyHandsetIntf: binds the handset driver library at run time by name. Without the
// library, or with one that lacks any of its eight entries, nothing is bound and every
// wrapper answers false.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "capi/njoykey_abi.h"
#include "foundation/component.h"
#include "platform/base/shared_library.h"

namespace korvane {

class TNJoyKeyHandsetIntf : public TComponentEx {
  public:
    // The longest text the library may write into a version or product buffer.
    static constexpr std::int32_t kTextBufferSize = 200;

    explicit TNJoyKeyHandsetIntf(TComponent* owner = nullptr);
    ~TNJoyKeyHandsetIntf() override;

    // Binds the library; `error` receives the loader's text when it cannot be loaded or
    // names the missing entry. True while the library is bound.
    bool LoadDLL(std::string& error);
    void UnloadDLL();
    bool IsLoaded() const { return library_.loaded(); }

    bool GetDevCount(std::int32_t& count);
    bool GetDLLVersion(std::string& text);
    bool CloseJoyDevice();
    bool GetDevName(std::int32_t index, std::string& text);
    bool GetDLLProductName(std::string& text);
    bool InitNJoyKey(const std::string& initString);
    bool OpenJoyDevice(std::int32_t index);
    bool RegisterCallback(NJoyKeyCallback callback);

    std::string LibraryName = "libnjoykey.so";

  private:
    struct TEntries {
        NJoyKeyGetDevCount GetDevCount = nullptr;
        NJoyKeyGetDLLVersion GetDLLVersion = nullptr;
        NJoyKeyCloseJoyDevice CloseJoyDevice = nullptr;
        NJoyKeyGetDevName GetDevName = nullptr;
        NJoyKeyGetDLLProductName GetDLLProductName = nullptr;
        NJoyKeyInitNJoyKey InitNJoyKey = nullptr;
        NJoyKeyOpenJoyDevice OpenJoyDevice = nullptr;
        NJoyKeyRegisterCallback RegisterCallback = nullptr;
    };
    // Calls `fill` with a zeroed buffer and takes at most its size, to the first zero, so a
    // library that does not terminate its text cannot make us read past the buffer.
    template <typename Fill>
    static bool readText(std::string& text, Fill fill);

    platform::SharedLibrary library_;
    TEntries entries_;
};

}  // namespace korvane
